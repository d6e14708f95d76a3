// The slow paths of the recursive mutex: Linux's futex on the word of the ticket being served.
#include "stakka/platform/RecursiveMutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace stakka {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word is the atomic's own");

std::uint32_t* word(std::atomic<std::uint32_t>& atomic) {
    return reinterpret_cast<std::uint32_t*>(&atomic);
}

}  // namespace

void RecursiveMutex::waitForTurn(std::uint32_t ticket) {
    for (std::uint32_t now = serving.load(std::memory_order_seq_cst); now != ticket;
         now = serving.load(std::memory_order_seq_cst)) {
        // Sleeps only while the word still holds now: a release in between returns at once.
        ::syscall(SYS_futex, word(serving), FUTEX_WAIT_PRIVATE, now, nullptr, nullptr, 0);
    }
}

void RecursiveMutex::wakeWaiters() {
    ::syscall(SYS_futex, word(serving), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace stakka
