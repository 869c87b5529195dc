// The game's heap on large memory pages. A race touches some 40 MB within its first frames
// (the track's meshes, their column grids and trees, the sounds), and on small pages that is
// thousands of page faults; on a virtual machine each costs a few microseconds, together a
// tenth of a headless race. On 2 MB pages it is a few dozen.
#pragma once

namespace ardun {

// To be called first thing in main, before any threads start: from then on every thread
// allocates from the one heap, whose first `reserveMiB` are marked for large pages (where
// the system lets a program ask for them; elsewhere nothing changes).
void useLargePagesForTheHeap(int reserveMiB = 96);

}  // namespace ardun
