// The loading screen: a bar and a percentage fill up over about five and a half seconds,
// then the scene named in the class-wide `LevelToLoad` opens ("Menu" when nobody set one).
#pragma once

#include <optional>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

class Loading : public Component {
  public:
    static constexpr float kStep = 0.045f;  // progress added per call of FillPercentage

    Ref<SceneObject> FillingObj;  // carries the bar Image whose fill shows the progress
    float Temp = 0;               // progress 0..1
    float Temp1 = 0;              // the last percentage shown
    Ref<ui::Text> PercentText;
    bool TempBool = false;  // true until the scene change has been scheduled

    // The scene to open next; unset until the first caller sets it, never cleared.
    static std::optional<std::string> LevelToLoad;

    void Start() override;
    void Update() override;
    void FillPercentage();
    void CallNextpage();

    static void describe(TypeBuilder<Loading>& t);
};

}  // namespace ardun
