// A recursive mutex whose re-entry by the holding thread costs a compare and an increment.
// The first acquisition goes through std::mutex; the owner is kept in an atomic so that the
// re-entry test is race free. A thread is known by the address of a thread-local byte, which
// costs one instruction to find, where std::this_thread::get_id() is a library call.
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>

namespace stakka {

namespace detail {
inline const void* currentThreadMark() {
    static thread_local const char mark = 0;
    return &mark;
}
}  // namespace detail

class RecursiveMutex {
  public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() {
        const void* self = detail::currentThreadMark();
        if (owner.load(std::memory_order_relaxed) == self) {
            ++depth;
            return;
        }
        inner.lock();
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
    }

    bool try_lock() {
        const void* self = detail::currentThreadMark();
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
            owner.store(nullptr, std::memory_order_relaxed);
            inner.unlock();
        }
    }

    bool heldByThisThread() const {
        return owner.load(std::memory_order_relaxed) == detail::currentThreadMark();
    }

  private:
    std::mutex inner;
    std::atomic<const void*> owner{nullptr};
    unsigned depth = 0;  // touched only by the owner
};

}  // namespace stakka
