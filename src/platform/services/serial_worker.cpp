/*
 * Jobs wait in one queue under a mutex; a detached thread, started by the first post, runs them
 * with the mutex released, so a job may itself post another.
 */
#include "platform/services/serial_worker.hpp"

#include <thread>

namespace ardun {

void SerialWorker::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++unfinished_;
    if (!started_) {
        started_ = true;
        std::thread([this] { loop(); }).detach();
    }
    wake_.notify_all();
}

bool SerialWorker::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return unfinished_ == 0; });
}

void SerialWorker::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        std::lock_guard lock(mutex_);
        // Counted down only after the job has run, so waitUntilIdle also waits for the one in
        // progress.
        if (--unfinished_ == 0) idle_.notify_all();
    }
}

}  // namespace ardun
