// The race's heads-up display and pause menu: health, boss health, position, lap, speed and
// the race clock; ranks the race cars every frame and raises the time-out flag.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class Car;
namespace ui {
class Text;
}  // namespace ui

class RaceMAnager : public Component {
  public:
    std::vector<Ref<SceneObject>> carObjects;
    std::vector<Ref<Car>> allCars;
    std::vector<Ref<Car>> carOrder;
    Ref<SceneObject> cr1;
    Ref<ui::Text> PlayerPosText;
    Ref<ui::Text> LapsText;
    Ref<ui::Text> SpeedText;
    Ref<ui::Text> TimeLimit;
    float countDownSeconds = 0;
    float restSeconds = 0;
    int displaySeconds = 0;
    int displayMinutes = 0;
    int roundedRestSeconds = 0;
    std::string text;
    bool PlusTime = false;
    bool MinusTime = false;
    Ref<SceneObject> PauseObj;
    bool HasAi = false;
    Ref<SceneObject> Health;
    Ref<SceneObject> AiHealth;
    bool BossLevel = false;
    Ref<SceneObject> Vehicle1;
    Ref<SceneObject> Vehicle2;
    Ref<SceneObject> Vehicle3;
    Ref<SceneObject> Vehicle4;
    Ref<SceneObject> Vehicle5;
    Ref<SceneObject> StartObj;
    Ref<SceneObject> Finishobj;
    Ref<SceneObject> Startmanager;

    static void describe(TypeBuilder<RaceMAnager>& t);

    void Start() override;
    void Update() override;
    void OnGUI() override;

    void MakeStartOBjFalse();
    void PauseFunction(const std::string& ButtonClick);
    void ControlAiCAr2();
    void ControlAiCAr3();
    void ControlAiCAr4();

    // The clock text for a number of whole seconds: "{0:00}:{1:00}" of minutes and seconds.
    static std::string clockText(int minutes, int seconds);

  private:
    void releaseCar(size_t index);
    // The pause panel or the objective panel is up.
    bool modalShowing() const;
    void showControls(bool shown);
    void rankCars();

    std::vector<float> distances_;  // this frame's GetDistance of every car in allCars
    // The clock text last formatted and the minutes and seconds it shows.
    std::string clock_;
    int clockMinutes_ = 0;
    int clockSeconds_ = 0;
    bool clockValid_ = false;
};

}  // namespace ardun
