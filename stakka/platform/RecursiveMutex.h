// A recursive mutex whose re-entry by the holding thread costs a compare and an increment, and
// which hands itself over fairly: threads get it in the order they asked for it (a ticket lock),
// so a thread that takes and releases it back to back (saves and loads of the value table, say)
// can never keep another waiting. A waiting thread sleeps on a futex until its turn; a release
// makes the system call only when a later ticket is out. The owner is kept in an atomic so that the
// re-entry test is race free. A thread is known by the address of a thread-local byte, which costs
// one instruction to find, where std::this_thread::get_id() is a library call.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>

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
        // seq_cst, as the release's test for waiters is: either it sees this ticket or this thread
        // sees its turn come.
        const std::uint32_t ticket = next.fetch_add(1, std::memory_order_seq_cst);
        if (serving.load(std::memory_order_seq_cst) != ticket) waitForTurn(ticket);
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
    }

    bool try_lock() {
        const void* self = detail::currentThreadMark();
        if (owner.load(std::memory_order_relaxed) == self) {
            ++depth;
            return true;
        }
        // Free only when no ticket is out beyond the one being served.
        std::uint32_t ticket = serving.load(std::memory_order_seq_cst);
        if (!next.compare_exchange_strong(ticket, ticket + 1, std::memory_order_seq_cst,
                                          std::memory_order_relaxed))
            return false;
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
        return true;
    }

    void unlock() {
        assert(heldByThisThread() && "unlock of a RecursiveMutex this thread does not hold");
        if (--depth == 0) {
            owner.store(nullptr, std::memory_order_relaxed);
            const std::uint32_t turn = serving.fetch_add(1, std::memory_order_seq_cst) + 1;
            // Someone holds a later ticket: it may be asleep.
            if (next.load(std::memory_order_seq_cst) != turn) wakeWaiters();
        }
    }

    // While this thread holds the mutex: how many other threads wait for it.
    std::uint32_t waiting() const {
        return next.load(std::memory_order_seq_cst) - serving.load(std::memory_order_seq_cst) - 1;
    }

    bool heldByThisThread() const {
        return owner.load(std::memory_order_relaxed) == detail::currentThreadMark();
    }

  private:
    // Sleeps until serving reaches ticket (a futex on serving's word).
    void waitForTurn(std::uint32_t ticket);
    // Wakes every thread asleep in waitForTurn.
    void wakeWaiters();

    std::atomic<std::uint32_t> next{0};     // the ticket the next thread to ask takes
    std::atomic<std::uint32_t> serving{0};  // the ticket that holds the mutex, or is let in
    std::atomic<const void*> owner{nullptr};
    unsigned depth = 0;  // touched only by the owner
};

}  // namespace stakka
