// Tests of the recursive mutex, run under ThreadSanitizer: re-entry by the holding thread, and
// exclusion of every other thread until the last level is released.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "stakka/platform/RecursiveMutex.h"

namespace stakka {
namespace {

void waitFor(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

TEST(RecursiveMutexTest, HoldingThreadReentersAndReleasesOnLastUnlock) {
    RecursiveMutex mutex;
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_TRUE(mutex.heldByThisThread());
    mutex.unlock();
    mutex.unlock();
    EXPECT_TRUE(mutex.heldByThisThread());
    mutex.unlock();
    EXPECT_FALSE(mutex.heldByThisThread());
    // Released for real: another thread can take it now.
    bool taken = false;
    std::thread other([&] {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(RecursiveMutexTest, OtherThreadWaitsUntilEveryLevelIsReleased) {
    RecursiveMutex mutex;
    std::atomic<bool> holderReady{false};
    std::atomic<bool> release{false};
    std::atomic<bool> acquired{false};
    std::thread holder([&] {
        mutex.lock();
        mutex.lock();
        holderReady = true;
        waitFor(release);
        mutex.unlock();
        EXPECT_FALSE(acquired.load());  // still held one level deep
        mutex.unlock();
    });
    waitFor(holderReady);
    EXPECT_FALSE(mutex.try_lock());
    EXPECT_FALSE(mutex.heldByThisThread());
    release = true;
    mutex.lock();
    acquired = true;
    mutex.unlock();
    holder.join();
}

TEST(RecursiveMutexTest, NestedSectionsOfTwoThreadsExcludeEachOther) {
    RecursiveMutex mutex;
    long counter = 0;  // plain on purpose: the sanitizer reports any access outside the lock
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            std::lock_guard outer(mutex);
            std::lock_guard inner(mutex);
            ++counter;
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(counter, 40000);
}

// A thread that releases the mutex and at once asks for it again gets it only after the thread
// that was waiting: the mutex is handed over in order, so back-to-back holders (saves and loads
// of the value table on one thread) cannot starve another (the training on another).
TEST(RecursiveMutexTest, AWaitingThreadGetsTheMutexBeforeItsHolderTakesItAgain) {
    RecursiveMutex mutex;
    constexpr int ROUNDS = 20;
    std::atomic<int> asking{0};  // the round in which the waiter asked for the mutex
    std::atomic<int> taken{0};   // rounds the waiter had it
    int won = 0;                 // rounds the waiter had its turn first
    mutex.lock();
    std::thread waiter([&] {
        for (int round = 1; round <= ROUNDS; ++round) {
            asking = round;
            std::lock_guard hold(mutex);
            ++taken;
        }
    });
    for (int round = 1; round <= ROUNDS; ++round) {
        while (asking.load() != round) std::this_thread::yield();
        // Long enough for the waiter to be asleep on the mutex, not merely on its way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mutex.unlock();
        mutex.lock();  // back to back: the waiter must have had its turn in between
        if (taken.load() == round) {
            ++won;
        } else {
            // An unfair mutex let its holder in again: let the waiter through and go on.
            mutex.unlock();
            while (taken.load() != round) std::this_thread::yield();
            mutex.lock();
        }
    }
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(won, ROUNDS);
}

}  // namespace
}  // namespace stakka
