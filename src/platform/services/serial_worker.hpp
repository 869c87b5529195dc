// Work that must leave the main thread but keep its order (programs to run, a store to
// write): one thread of its own runs the jobs one after another, in the order they came.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace ardun {

class SerialWorker {
  public:
    // The thread starts with the first job. A worker is never destroyed while its thread
    // lives, so make them for the whole run (a function-local `new`).
    void post(std::function<void()> job);
    // Waits until every job posted so far has run, or `limit` passes; false on the limit.
    bool waitUntilIdle(std::chrono::milliseconds limit);

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    int unfinished_ = 0;
    bool started_ = false;
};

}  // namespace ardun
