// Tests of the thread base, run under ThreadSanitizer: what matters is the order of events and the
// flags, so no assertion depends on how long anything took.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "stakka/platform/Thread.h"

namespace stakka {
namespace {

using namespace std::chrono_literals;

// Long enough that a sleep which is not cut short hangs the test instead of passing it.
constexpr auto FOREVER = std::chrono::milliseconds(std::chrono::hours(1));

void waitFor(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

// A thread whose body sleeps once; sleepFor is also usable from the test's own thread.
class Sleeper : public Thread {
  public:
    explicit Sleeper(std::chrono::milliseconds length) : time(length) {}
    ~Sleeper() override { stopAndJoin(); }
    void run() override {
        result = sleepFor(time);
        done = true;
    }
    using Thread::sleepFor;

    const std::chrono::milliseconds time;
    std::atomic<bool> result{false};
    std::atomic<bool> done{false};
};

TEST(ThreadTest, SecondStartThrowsLogicError) {
    Sleeper thread(0ms);
    EXPECT_FALSE(thread.isStarted());
    thread.start();
    EXPECT_TRUE(thread.isStarted());
    EXPECT_THROW(thread.start(), std::logic_error);
    thread.join();
    EXPECT_TRUE(thread.done.load());
}

TEST(ThreadTest, SleepRunsItsFullTimeWhenNotInterrupted) {
    Sleeper thread(20ms);
    thread.start();
    thread.join();
    EXPECT_TRUE(thread.result.load());
}

TEST(ThreadTest, InterruptEndsTheSleepEarlyAndIsConsumedByIt) {
    Sleeper thread(FOREVER);
    thread.start();
    thread.interrupt();  // before or during the sleep: either way the sleep ends at once
    thread.join();
    EXPECT_FALSE(thread.result.load());
    // The wake-up was used up: the next sleep runs its full time.
    EXPECT_TRUE(thread.sleepFor(1ms));
}

// A worker in the shape of the player: run() loops until a stop is requested, either spinning or
// sleeping between rounds, and the destructor stops and joins it.
class Looper : public Thread {
  public:
    Looper(bool sleepsBetweenRounds, std::atomic<bool>& finishedFlag)
        : sleeps(sleepsBetweenRounds), finished(finishedFlag) {}
    ~Looper() override { stopAndJoin(); }
    void run() override {
        while (!stopRequested()) {
            ++rounds;
            running = true;
            if (sleeps) sleepFor(FOREVER);
        }
        finished = true;
    }

    const bool sleeps;
    std::atomic<bool>& finished;
    std::atomic<long> rounds{0};
    std::atomic<bool> running{false};
};

TEST(ThreadTest, DestructionStopsAndJoinsALoopingRun) {
    for (const bool sleeps : {false, true}) {
        std::atomic<bool> finished{false};
        auto looper = std::make_unique<Looper>(sleeps, finished);
        looper->start();
        waitFor(looper->running);
        looper.reset();
        EXPECT_TRUE(finished.load()) << (sleeps ? "sleeping" : "spinning");
    }
}

TEST(ThreadTest, DestroyingAThreadThatNeverStartedReturns) {
    std::atomic<bool> finished{false};
    { Looper looper(true, finished); }
    EXPECT_FALSE(finished.load());
}

// A worker that lowers its own priority from inside run().
class SelfPrioritising : public Thread {
  public:
    ~SelfPrioritising() override { stopAndJoin(); }
    void run() override {
        setPriority(MINPRIORITY);
        seen = getPriority();
    }
    std::atomic<int> seen{0};
};

TEST(ThreadTest, PriorityIsClampedAndCanBeSetFromTheThreadItself) {
    SelfPrioritising thread;
    thread.setPriority(42);
    EXPECT_EQ(thread.getPriority(), Thread::MAXPRIORITY);
    thread.setPriority(-3);
    EXPECT_EQ(thread.getPriority(), Thread::MINPRIORITY);
    thread.setPriority(Thread::NORMPRIORITY);
    thread.start();
    thread.join();
    EXPECT_EQ(thread.seen.load(), Thread::MINPRIORITY);
}

}  // namespace
}  // namespace stakka
