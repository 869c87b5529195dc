// On the level-complete and level-failed screens: the last race's results, one line per car
// (place, name, race time or "DNF"), the player's line marked, and the player's best lap.
// Screens reached without a race show neither.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types.hpp"

namespace ardun {

namespace ui {
class Text;
}  // namespace ui

class ResultsTable : public Component {
  public:
    Ref<ui::Text> Decided;  // how the race was decided
    Ref<ui::Text> Places;   // "1st", "2nd", ... one a line
    Ref<ui::Text> Names;
    Ref<ui::Text> Times;
    Ref<ui::Text> BestLap;

    static void describe(TypeBuilder<ResultsTable>& t);

    void Start() override;
};

}  // namespace ardun
