// The thread base on std::thread; on Linux the priority levels map onto per-thread nice values.
#include "stakka/platform/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace stakka {

Thread::~Thread() { stopAndJoin(); }

void Thread::start() {
    if (started.exchange(true)) throw std::logic_error("thread already started");
    // The new thread may call setPriority() or stopAndJoin(), which read `worker`; holding the
    // signal mutex until `worker` is assigned, and taking it first thing on the new thread, makes
    // the assignment visible there before run() starts.
    std::lock_guard publishing(signalMutex);
    worker = std::thread([this] {
        { std::lock_guard published(signalMutex); }
        applyPriority();
        run();
    });
}

void Thread::join() {
    if (worker.joinable()) worker.join();
}

void Thread::setPriority(int level) {
    priority.store(std::clamp(level, MINPRIORITY, MAXPRIORITY));
    if (worker.get_id() == std::this_thread::get_id()) applyPriority();
}

void Thread::applyPriority() const {
    const int level = priority.load();
    const int niceValue =
        level < NORMPRIORITY ? (NORMPRIORITY - level) * 19 / (NORMPRIORITY - MINPRIORITY) : 0;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // Best effort: a scheduler that refuses leaves the thread at its inherited priority.
    (void)::setpriority(PRIO_PROCESS, tid, niceValue);
}

void Thread::interrupt() {
    {
        std::lock_guard hold(signalMutex);
        interrupted = true;
    }
    signal.notify_all();
}

bool Thread::sleepFor(std::chrono::milliseconds time) {
    std::unique_lock hold(signalMutex);
    const bool woken = signal.wait_for(hold, time, [&] { return interrupted || stopping.load(); });
    interrupted = false;
    return !woken;
}

void Thread::wake() {
    { std::lock_guard hold(signalMutex); }
    signal.notify_all();
}

void Thread::stopAndJoin() {
    {
        std::lock_guard hold(signalMutex);
        stopping.store(true);
    }
    signal.notify_all();
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

}  // namespace stakka
