// The race's outcome as the player sees it: the banner that tells at once how the race was
// decided ("FINISHED — 1st", "TIME UP", "WRECKED", "BOSS DOWN", ...) and the results that the
// end screens show: each car's place, name and race time (or none: did not finish) and the
// player's best lap. One per race scene; the last race's results outlive the scene.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types.hpp"

namespace ardun {

class Car;
namespace ui {
class Text;
}  // namespace ui

struct RaceResultRow {
    int position = 0;
    std::string name;
    float time = -1;  // seconds from the start; -1: did not finish
    bool player = false;
};

struct RaceResultTable {
    std::vector<RaceResultRow> rows;
    float bestLap = -1;   // the player's best lap in seconds; -1: none completed
    std::string decided;  // the banner's words
};

class RaceResults : public Component {
  public:
    // Laps a car drives to finish (a lap race's full distance).
    int Laps = 2;
    // Once a rival has finished while the player races on, a counting-down race clock is cut
    // to this many seconds (0: never): a race that is lost ends soon after the winner is
    // home, instead of leaving a far-behind player to be lapped until the time limit.
    float closeAfterWinnerSeconds = 0;
    Ref<SceneObject> Banner;  // shown when the race is decided
    Ref<ui::Text> BannerText;

    using Row = RaceResultRow;
    using Table = RaceResultTable;
    // The last race's results, kept for the end screens.
    static inline Table last;

    static void describe(TypeBuilder<RaceResults>& t);

    void Start() override;
    void Update() override;

    // Called by the first rule that decides the race; later calls change nothing.
    static void decide(const std::string& words);
    // "1st", "2nd", "3rd", "4th", ... "11th", "12th", "13th", "21st".
    static std::string ordinal(int position);
    // "1:23.4"; "DNF" for a negative time.
    static std::string timeText(float seconds);

  private:
    struct Track {
        Ref<Car> car;
        int laps = 0;
        float lastLapAt = 0;
        float finishedAt = -1;
    };
    void show(const std::string& words);
    void gather();
    void refresh(float now);
    void closeIfWon(double levelTime);

    std::vector<Track> cars_;
    double startedAt_ = -1;  // game time of the start (the player released at Go)
    bool decided_ = false;
    bool closing_ = false;  // the clock has been cut after a rival finished
};

}  // namespace ardun
