// A few threads that share out the pieces of a job with the thread that asks for it. Made
// for many small jobs in a row (one per physics step, tens of microseconds each): between
// jobs the threads spin a little while, then sleep until the next job.
//
// Jobs must not depend on which thread runs a piece or in what order: the answer of a job is
// the same with no extra threads at all.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace ardun {

class WorkerPool {
  public:
    // `threads` extra threads besides the caller; 0 runs every job on the caller alone.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process-wide pool: ARDUN_THREADS extra threads when set (0 to 15), else one fewer
    // than the cores this process may run on, at most 3.
    static WorkerPool& shared();

    int threads() const { return int(workers_.size()); }
    // For the calls below that take `threads`: every thread of the pool.
    static constexpr int kAll = 1 << 30;

    using Task = void (*)(void* ctx);

    // Offers task(ctx) to `threads` of the pool's threads (all of them at most) and returns at
    // once; each thread that takes the offer up calls the task once. False, with nothing
    // offered, when that is no threads or the pool is busy with another caller's task. An
    // offered task must be settled.
    bool offer(Task task, void* ctx, int threads = kAll);
    // Waits until every thread that took the task up has returned from it; those that had not
    // taken it up by now never will. Whatever work the task shares out is the caller's to
    // finish before or after.
    void settle();

    // Calls fn(i) once for every i in [0, count), on this thread and up to `threads` of the
    // pool's, and returns when all calls are done. While the pool is busy (or from inside fn)
    // the calls all run on this thread.
    template <class F>
    void run(int count, F&& fn, int threads = kAll) {
        if (count <= 0) return;
        using Fn = std::remove_reference_t<F>;
        struct Job {
            Fn* fn;
            int count;
            std::atomic<int> next{0}, done{0};
            void claim() {
                for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                    (*fn)(i);
                    done.fetch_add(1, std::memory_order_release);
                }
            }
        } job{&fn, count};
        if (count == 1 || !offer([](void* j) { static_cast<Job*>(j)->claim(); }, &job, threads)) {
            for (int i = 0; i < count; ++i) fn(i);
            return;
        }
        job.claim();
        for (Backoff b; job.done.load(std::memory_order_acquire) < count;) b.wait();
        settle();
    }

    // Work up to `threads` of the pool's threads may do while the caller gets on with its own:
    // fn(i) for the i in [0, count), each taken by one thread, until the caller is done (the
    // destructor), which waits for the pieces in hand. Pieces nobody took by then are not done,
    // so this is for work that is otherwise done when first needed. With the pool busy nothing
    // is done.
    template <class F>
    class Spare {
      public:
        Spare(WorkerPool& pool, int count, F fn, int threads = kAll)
            : pool_(pool), fn_(std::move(fn)), count_(count) {
            offered_ = count > 0 &&
                       pool_.offer([](void* s) { static_cast<Spare*>(s)->claim(); }, this, threads);
        }
        ~Spare() {
            if (!offered_) return;
            stop_.store(true);
            pool_.settle();
        }
        Spare(const Spare&) = delete;
        Spare& operator=(const Spare&) = delete;

      private:
        void claim() {
            while (!stop_.load()) {
                const int i = next_.fetch_add(1);
                if (i >= count_) return;
                fn_(i);
            }
        }
        WorkerPool& pool_;
        F fn_;
        int count_;
        std::atomic<int> next_{0};
        std::atomic<bool> stop_{false};
        bool offered_ = false;
    };

    // Waiting for another thread: a short spin, then giving the core away between looks, so
    // that a waiter never keeps the awaited thread off a busy machine's cores.
    class Backoff {
      public:
        void wait();

      private:
        int spins_ = 0;
    };

  private:
    struct Worker;

    // The task in hand: written before it is offered, unchanged until it is settled.
    Task task_ = nullptr;
    void* ctx_ = nullptr;
    std::uint32_t job_ = 0;
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::vector<std::unique_ptr<Worker>> workers_;
    int offeredTo_ = 0;  // the threads the task in hand went to
};

}  // namespace ardun
