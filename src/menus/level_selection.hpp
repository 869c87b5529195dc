// The level selection: sixteen levels on four planet pages of four, level buttons in the 3D
// scene tapped through a 2D ray cast, locks on the levels not yet unlocked, arrows that turn
// the page (the screen darkens, the camera jumps 22 units, the buttons slide in) and, with
// the keyboard or a pad, a focus that moves over the unlocked levels and turns the page at
// the edges. Lives on the main camera, which the page layout moves.
#pragma once

#include <string>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/focus.hpp"

namespace ardun {

class LevelSelection : public Component {
  public:
    static constexpr int kLevelCount = 16;
    static constexpr float kPageWidth = 22;  // camera x per page

    int CountForPlanet = 1;
    Ref<SceneObject> BlackImage;           // screen-space overlay darkening a page turn
    std::vector<Ref<SceneObject>> Levels;  // index 0 = level 1
    Ref<SceneObject> LeftBtn;
    Ref<SceneObject> RightBtn;
    std::vector<Ref<SceneObject>> LockTex;  // index 0 = level 1
    float buildTexPageWidth = 1280;
    float buildTexPageHeight = 800;

    std::string OnFieldsRead() override;
    void Start() override;
    void Update() override;
    // "Right", "Left", "BackBtn"; any other name does nothing.
    void LevelSelFunction(const std::string& ButtonClick);
    void CamMoveFunction();
    void MakeMainCamTrue1();
    void GuiTextureSizer(SceneObject* guitextureName, float textureWidth, float textureHeight);

    // Selects level n as a tap on its button does: only an unlocked level whose button is
    // active; true when it went ahead.
    bool chooseLevel(int n);
    int unlockedLevels() const;

    static void describe(TypeBuilder<LevelSelection>& t);

  private:
    void slide(int index, float x, float duration, bool local);
    void turnPage();
    void handleTap();
    void setUpFocus();
    std::vector<ui::FocusItem> levelItems() const;
    bool focusMove(ui::FocusMove move);
    SceneObject* levelButton(int n) const;

    std::vector<Colour> accents_;  // per planet, for the level buttons' faces
    Ref<ui::FocusGroup> focus_;
    Vec2 sizedFor_{0, 0};
};

}  // namespace ardun
