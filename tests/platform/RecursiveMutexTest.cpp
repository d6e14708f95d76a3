// Tests of the recursive mutex, run under ThreadSanitizer: re-entry by the holding thread, and
// exclusion of every other thread until the last level is released.
#include <gtest/gtest.h>

#include <atomic>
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
    std::atomic<int> taken{0};  // rounds the waiter had it
    mutex.lock();
    std::thread waiter([&] {
        for (int round = 1; round <= ROUNDS; ++round) {
            std::lock_guard hold(mutex);
            ++taken;
        }
    });
    // Each time the waiter waits, the holder releases and asks again at once: the waiter has had
    // its turn by the time the holder is back (it may have had more, had the holder been slow to
    // ask).
    while (taken.load() < ROUNDS) {
        while (mutex.waiting() == 0 && taken.load() < ROUNDS) std::this_thread::yield();
        if (taken.load() == ROUNDS) break;
        const int before = taken.load();
        mutex.unlock();
        mutex.lock();
        EXPECT_GT(taken.load(), before);
    }
    mutex.unlock();
    waiter.join();
}

}  // namespace
}  // namespace stakka
