// A recursive mutex whose re-entry by the holding thread costs a compare and an increment.
// The first acquisition goes through std::mutex; the owner is kept in an atomic so that the
// re-entry test is race free.
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

namespace stakka {

class RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner.load(std::memory_order_relaxed) == self) {
            ++depth;
            return;
        }
        inner.lock();
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
    }

    bool try_lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner.load(std::memory_order_relaxed) == self) {
            ++depth;
            return true;
        }
        if (!inner.try_lock()) return false;
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
        return true;
    }

    void unlock() {
        assert(heldByThisThread() && "unlock of a RecursiveMutex this thread does not hold");
        if (--depth == 0) {
            owner.store(std::thread::id(), std::memory_order_relaxed);
            inner.unlock();
        }
    }

    bool heldByThisThread() const {
        return owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex inner;
    std::atomic<std::thread::id> owner{};
    unsigned depth = 0;  // touched only by the owner
};

}  // namespace stakka
