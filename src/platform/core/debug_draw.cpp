/*
 * Collects lines in one list shared by all callers and swaps it with the finished list when a
 * frame ends, so references from current() and lastFrame() stay valid while their contents change.
 */
#include "platform/core/debug_draw.hpp"

namespace ardun::debugdraw {
namespace {
struct State {
    std::vector<Line> building, finished;
    bool enabled = false;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

void ray(Vec3 start, Vec3 vector, Colour color) {
    state().building.push_back({start, vector, color});
}
void line(Vec3 from, Vec3 to, Colour color) { ray(from, to - from, color); }
const std::vector<Line>& current() { return state().building; }
const std::vector<Line>& lastFrame() { return state().finished; }
void endFrame() {
    State& s = state();
    s.finished.swap(s.building);
    // Drops the older frame's lines but keeps their storage for reuse.
    s.building.clear();
}
void setEnabled(bool on) { state().enabled = on; }
bool enabled() { return state().enabled; }

}  // namespace ardun::debugdraw
