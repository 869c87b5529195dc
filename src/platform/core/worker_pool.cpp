#include "platform/core/worker_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARDUN_PAUSE() _mm_pause()
#else
#define ARDUN_PAUSE() std::this_thread::yield()
#endif

namespace ardun {

namespace {
// A worker's state: the job it was last offered (upper bits) and where it is with it.
enum Phase : std::uint32_t { kOffered = 1, kRunning = 2, kFinished = 3, kStop = 0 };
constexpr std::uint32_t state(std::uint32_t job, Phase p) { return job << 2 | p; }
// How long a thread waits for the next job before it sleeps: a race's physics steps come
// well within this of each other, and waking a sleeping thread takes about as long as a step.
constexpr auto kSpinTime = std::chrono::microseconds(200);
}  // namespace

struct WorkerPool::Worker {
    alignas(64) std::atomic<std::uint32_t> state{ardun::state(0, kFinished)};
    std::atomic<bool> sleeping{false};
    std::thread thread;
};

WorkerPool::WorkerPool(int threads) {
    threads = std::clamp(threads, 0, 15);
    for (int i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>());
    for (auto& wp : workers_) {
        Worker* w = wp.get();
        w->thread = std::thread([this, w] {
            // Not a load: the pool may already be stopping before this thread first runs.
            std::uint32_t seen = ardun::state(0, kFinished);
            for (;;) {
                std::uint32_t s = w->state.load(std::memory_order_acquire);
                if (s == seen) {
                    const auto until = std::chrono::steady_clock::now() + kSpinTime;
                    for (int spin = 1; s == seen; ++spin) {
                        ARDUN_PAUSE();
                        s = w->state.load(std::memory_order_acquire);
                        if (spin % 64 == 0) {
                            if (std::chrono::steady_clock::now() > until) break;
                            std::this_thread::yield();
                        }
                    }
                }
                if (s == seen) {
                    w->sleeping.store(true);
                    w->state.wait(seen);
                    w->sleeping.store(false);
                    continue;
                }
                seen = s;
                if ((s & 3) == kStop) return;
                if ((s & 3) != kOffered) continue;
                // The caller may have taken the offer back, having finished the job alone, or the
                // pool may be stopping: then the state moved on, and is looked at again.
                const std::uint32_t job = s >> 2;
                if (!w->state.compare_exchange_strong(s, ardun::state(job, kRunning))) continue;
                task_(ctx_);
                seen = ardun::state(job, kFinished);
                w->state.store(seen, std::memory_order_release);
            }
        });
    }
}

WorkerPool::~WorkerPool() {
    for (auto& w : workers_) {
        w->state.store(state(job_ + 1, kStop));
        w->state.notify_one();
    }
    for (auto& w : workers_) w->thread.join();
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool([] {
        if (const char* env = std::getenv("ARDUN_THREADS")) {
            char* end = nullptr;
            const long n = std::strtol(env, &end, 10);
            if (end != env && *end == 0 && n >= 0) return int(std::min(n, 15L));
        }
        // The cores this process may run on, which a container or taskset may have narrowed.
        int cores = int(std::thread::hardware_concurrency());
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
        return std::clamp(cores - 1, 0, 3);
    }());
    return pool;
}

void WorkerPool::Backoff::wait() {
    if (++spins_ < 1000) {  // about 25 microseconds
        ARDUN_PAUSE();
        return;
    }
    std::this_thread::yield();
}

bool WorkerPool::offer(Task task, void* ctx, int threads) {
    threads = std::clamp(threads, 0, this->threads());
    if (threads == 0 || busy_.test_and_set(std::memory_order_acquire)) return false;
    task_ = task;
    ctx_ = ctx;
    job_ = (job_ + 1) & 0x3fffffff;
    const std::uint32_t offered = state(job_, kOffered);
    offeredTo_ = threads;
    for (int i = 0; i < offeredTo_; ++i) {
        Worker& w = *workers_[i];
        w.state.store(offered);
        if (w.sleeping.load()) w.state.notify_one();
    }
    return true;
}

void WorkerPool::settle() {
    // Threads that took the task up may still be in it; those that never did get the offer
    // taken back, so none of them calls it later.
    const std::uint32_t offered = state(job_, kOffered), finished = state(job_, kFinished);
    for (int i = 0; i < offeredTo_; ++i) {
        Worker& w = *workers_[i];
        std::uint32_t s = offered;
        if (w.state.compare_exchange_strong(s, finished)) continue;
        for (Backoff b; w.state.load(std::memory_order_acquire) != finished;) b.wait();
    }
    busy_.clear(std::memory_order_release);
}

}  // namespace ardun
