/*
 * Copies the static RaceResults::last into the text fields once, at Start, so later changes to the
 * results do not show. Places, names and times are built as separate columns.
 */
#include "race/results_table.hpp"

#include "platform/ui/text.hpp"
#include "race/race_results.hpp"
#include "race/ref_helpers.hpp"

namespace ardun {

namespace {}  // namespace

void ResultsTable::describe(TypeBuilder<ResultsTable>& t) {
    t.field("Decided", &ResultsTable::Decided)
        .field("Places", &ResultsTable::Places)
        .field("Names", &ResultsTable::Names)
        .field("Times", &ResultsTable::Times)
        .field("BestLap", &ResultsTable::BestLap);
}

void ResultsTable::Start() {
    const RaceResults::Table& r = RaceResults::last;
    std::string places, names, times;
    // Each row adds exactly one line to each column, which keeps a car's entries level across the
    // three texts. A player in second place reads "> 2nd".
    for (const auto& row : r.rows) {
        const char* mark = row.player ? "> " : "";
        places += mark + RaceResults::ordinal(row.position) + "\n";
        names += row.name + "\n";
        times += RaceResults::timeText(row.time) + "\n";
    }
    setText(Decided, r.decided);
    setText(Places, places);
    setText(Names, names);
    setText(Times, times);
    setText(BestLap, r.bestLap >= 0 ? "Best lap " + RaceResults::timeText(r.bestLap) : "");
}

}  // namespace ardun
