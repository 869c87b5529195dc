#include "platform/core/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ardun {
namespace {

// Every piece of a job runs exactly once, whatever the number of threads, and many small
// jobs in a row (the pool's daily work: one per physics step) lose nothing between them.
TEST(WorkerPool, EveryPieceOfEveryJobRunsOnce) {
    for (int threads : {0, 1, 3}) {
        WorkerPool pool(threads);
        std::vector<int> runs(97);
        for (int job = 0; job < 2000; ++job) {
            const int count = 1 + job % 97;
            pool.run(count, [&](int i) { ++runs[i]; });
        }
        long total = 0;
        for (int r : runs) total += r;
        long expected = 0;
        for (int job = 0; job < 2000; ++job) expected += 1 + job % 97;
        EXPECT_EQ(total, expected) << threads << " threads";
        EXPECT_EQ(runs[0], 2000) << threads << " threads";
    }
}

// A task offered and settled at once (before any thread could take it up) is never called
// later by a slow thread; one that was taken up is settled only after it returned.
TEST(WorkerPool, SettledTasksAreNeverCalledAfterwards) {
    WorkerPool pool(3);
    std::atomic<int> inside{0}, calls{0};
    struct Ctx {
        std::atomic<int>* inside;
        std::atomic<int>* calls;
    } ctx{&inside, &calls};
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(pool.offer(
            [](void* c) {
                auto* x = static_cast<Ctx*>(c);
                x->inside->fetch_add(1);
                x->calls->fetch_add(1);
                x->inside->fetch_sub(1);
            },
            &ctx));
        pool.settle();
        ASSERT_EQ(inside.load(), 0) << "a thread was still in a settled task";
    }
    const int settledCalls = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), settledCalls);
}

// While one caller's task is out, a second job runs on its caller alone rather than waiting
// or mixing with the first.
TEST(WorkerPool, ABusyPoolRunsJobsOnTheCaller) {
    WorkerPool pool(2);
    ASSERT_TRUE(pool.offer([](void*) {}, nullptr));
    EXPECT_FALSE(pool.offer([](void*) {}, nullptr));
    const auto self = std::this_thread::get_id();
    bool allHere = true;
    pool.run(50, [&](int) { allHere = allHere && std::this_thread::get_id() == self; });
    EXPECT_TRUE(allHere);
    pool.settle();
}

// Spare work: each piece at most once, none still running or started once the caller is
// done, and with no threads (or a busy pool) nothing at all.
TEST(WorkerPool, SparePiecesRunAtMostOnceAndNotAfterTheCallerIsDone) {
    for (int threads : {0, 3}) {
        WorkerPool pool(threads);
        std::vector<std::atomic<int>> runs(500);
        std::atomic<int> total{0};
        {
            WorkerPool::Spare spare(pool, 500, [&](int i) {
                runs[i].fetch_add(1);
                total.fetch_add(1);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int done = total.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(total.load(), done) << threads << " threads";
        for (auto& r : runs) EXPECT_LE(r.load(), 1);
        if (threads == 0) {
            EXPECT_EQ(done, 0);
        }
    }
}

}  // namespace
}  // namespace ardun
