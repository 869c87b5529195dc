// The cross-promotion splash, the first scene of the app. It downloads the maker's feed
// (the setting "FeedUrl" unless the scene names one), shows one button per entry the feed
// switches on as each entry's picture arrives, and shows the close button four seconds
// after an entry appears. Closing, any failed download, the first entry the feed switches
// off, and a feed that cannot be read all move on to the scene at build index 1.
//
// While nothing is shown yet (the feed or the first picture still on its way), the back key
// or the pad's B goes on at once: a slow network never holds the player on the splash.
//
// The feed: every "app" element under an "apps" element ("//apps/app"), in document order;
// of each, the first three child nodes by position, their text verbatim: the link, the
// picture address and the show flag (exactly "1" shows the entry).
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

namespace ui {
struct Sprite;
}  // namespace ui

class XMLMenu : public Component {
  public:
    std::string _link;         // the feed's address; empty: the setting "FeedUrl"
    std::string _promoButton;  // prefab of one entry: a button carrying a PromoApp
    Ref<Transform> _parent;    // where entry buttons are placed
    Ref<SceneObject> _menuadd;
    Ref<SceneObject> _closemenuadbutton;

    static void describe(TypeBuilder<XMLMenu>& t);

    void Start() override;
    void Update() override;
    Routine ProcessXML(std::string text);
    Routine CallClosebutton();
    void closemenuad();

  private:
    Routine StartUp();
    // Goes on to the scene at build index 1 (once).
    void moveOn();
    void showEntry(const ui::Sprite& sprite, const std::string& link);

    bool leaving_ = false;
};

}  // namespace ardun
