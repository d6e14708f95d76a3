// The Python module's thread pool: every chunk of every job runs exactly once, whichever thread
// takes it, a job's writes are visible to the caller when run returns, a caller that sleeps while
// a long chunk runs is woken, an exception reaches the caller and leaves the pool usable, a worker
// on the caller's processor leaves the job to the caller, and a pool is destroyed cleanly with its
// workers asleep or spinning.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "stakka/vector/StepPool.h"

namespace stakka {
namespace {

TEST(StepPoolTest, EveryChunkOfEveryJobRunsOnceAndItsWritesReachTheCaller) {
    for (const int threads : {1, 2, 4}) {
        StepPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        // Plain ints: each job writes every slot from whichever thread claims it, and the next
        // job writes them again from others, so a missing hand-over is a data race.
        std::vector<int> runs(300, 0);
        for (int job = 0; job < 400; ++job) {
            const int chunks = 1 + (job * 37) % 300;
            pool.run(chunks, [&](int chunk) { ++runs[static_cast<std::size_t>(chunk)]; });
            for (int chunk = 0; chunk < chunks; ++chunk)
                ASSERT_EQ(runs[static_cast<std::size_t>(chunk)], 1) << threads << " " << job;
            std::fill(runs.begin(), runs.end(), 0);
        }
    }
}

TEST(StepPoolTest, JobsAfterAPauseWakeTheSleepingWorkers) {
    StepPool pool(3);
    std::atomic<int> total{0};
    for (int job = 0; job < 3; ++job) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // long past the spinning
        pool.run(12, [&](int) { total.fetch_add(1, std::memory_order_relaxed); });
    }
    EXPECT_EQ(total.load(), 36);
}

TEST(StepPoolTest, ChunksLongerThanTheSpinningWakeTheSleepingCaller) {
    StepPool pool(3);
    for (int job = 0; job < 4; ++job) {
        std::vector<int> runs(6, 0);
        pool.run(6, [&](int chunk) {
            if (chunk % 3 == 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++runs[static_cast<std::size_t>(chunk)];
        });
        for (const int count : runs) ASSERT_EQ(count, 1) << job;
    }
}

TEST(StepPoolTest, AnExceptionReachesTheCallerAfterTheOtherChunksFinished) {
    StepPool pool(4);
    std::vector<int> runs(64, 0);
    EXPECT_THROW(pool.run(64,
                          [&](int chunk) {
                              ++runs[static_cast<std::size_t>(chunk)];
                              if (chunk == 17) throw std::runtime_error("chunk 17");
                          }),
                 std::runtime_error);
    for (const int count : runs) EXPECT_EQ(count, 1);
    std::atomic<int> after{0};
    pool.run(8, [&](int) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 8);
}

TEST(StepPoolTest, AJobLeavesOutTheThreadsItCannotUseAndAThreadPutAsideCostsOne) {
    StepPool pool(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> onWorkers{0};
    pool.run(
        64, [&](int) { onWorkers.fetch_add(std::this_thread::get_id() != caller); }, 1);
    EXPECT_EQ(onWorkers.load(), 0) << "a job for one thread runs on the caller alone";
    EXPECT_EQ(pool.threadLimit(), 1) << "and the jobs after it start from as many threads";

    StepPool shared(4);
    // A worker that holds its chunk far longer than the caller's share takes, as one the system
    // has put aside does: the next job goes without a thread, and every chunk still runs once.
    // The caller gives the workers up to 100 ms to wake and take a chunk (else it would take
    // every chunk itself); one that does holds it for 300 ms, far longer than the caller's share.
    // On a machine too busy to wake a worker in time the job is run again.
    std::vector<int> runs(8, 0);
    std::atomic<bool> workerHeld{false};
    int jobs = 0;
    while (!workerHeld.load() && jobs < 20) {
        shared.run(8, [&](int chunk) {
            if (std::this_thread::get_id() != caller) {
                workerHeld.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            } else {
                for (int waited = 0; waited < 100 && !workerHeld.load(); ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++runs[static_cast<std::size_t>(chunk)];
        });
        ++jobs;
    }
    ASSERT_TRUE(workerHeld.load()) << "no worker took a chunk in " << jobs << " jobs";
    for (const int count : runs) EXPECT_EQ(count, jobs);
    EXPECT_LT(shared.threadLimit(), 4);
}

#if defined(__linux__)
// Where the caller's processor is the only one, a woken worker takes it from the caller (the
// system favours a thread it has just woken) and would run the job that the caller was sharing
// out, while the caller waits to wake the next: a worker on the caller's processor gives it back
// first, so there the caller runs the chunks.
TEST(StepPoolTest, WorkersOnTheCallersProcessorLeaveTheJobToTheCaller) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) GTEST_SKIP() << "cannot set the affinity";
    const std::thread::id caller = std::this_thread::get_id();
    int onWorkers = 0;
    int chunks = 0;
    // Fresh pools, whose first job wakes every worker whatever their last jobs taught them.
    for (int round = 0; round < 20; ++round) {
        StepPool pool(4);  // the workers share the caller's processor
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // until they sleep
        std::atomic<int> workers{0};
        pool.run(64, [&](int) {
            workers.fetch_add(std::this_thread::get_id() != caller, std::memory_order_relaxed);
        });
        onWorkers += workers.load();
        chunks += 64;
    }
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_LT(onWorkers, chunks / 4) << onWorkers << " of " << chunks << " chunks on workers";
}
#endif

TEST(StepPoolTest, EmptyAndOversizedJobs) {
    StepPool pool(2);
    bool ran = false;
    pool.run(0, [&](int) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_THROW(pool.run(70000, [&](int) { ran = true; }), std::invalid_argument);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace stakka
