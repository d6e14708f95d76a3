// A thin thread base: an object whose run() executes on a thread of its own once start() is called.
// Besides starting and joining it offers what a polling worker needs: a stop request for orderly
// destruction, a wake-up signal for idle waits, an interruptible sleep and a scheduling priority.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace stakka {

class Thread {
  public:
    // Priority levels run from MINPRIORITY to MAXPRIORITY with NORMPRIORITY as normal.
    static constexpr int MINPRIORITY = 1;
    static constexpr int NORMPRIORITY = 5;
    static constexpr int MAXPRIORITY = 10;

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // A derived class whose run() uses its own members must call stopAndJoin() in its destructor.
    virtual ~Thread();

    // The body of the thread. It should return once stopRequested() is true.
    virtual void run() = 0;

    // Starts the thread, which calls run(). A second call throws std::logic_error.
    void start();
    bool isStarted() const { return started.load(); }

    // Waits until run() has returned. Without a stop request that is never for a run() that loops
    // forever, which is how a program keeps its worker alive after main has done its work.
    void join();

    // Sets the level at which the thread is scheduled, clamped to 1..10. On Linux the levels below
    // normal map onto nice values, level 1 being nice 19 (the lowest) and level 5 nice 0; levels
    // above normal keep nice 0, since raising a priority needs privileges the program does not ask
    // for. A level set before start() is applied by the new thread as its first act.
    void setPriority(int level);
    int getPriority() const { return priority.load(); }

    // Wakes sleepFor() early; the wake-up is consumed by the sleep that it ends.
    void interrupt();

  protected:
    // Sleeps the calling thread for the given time. Returns false, early and quietly, when
    // interrupt() or a stop request ends the sleep.
    bool sleepFor(std::chrono::milliseconds time);

    // Blocks the calling thread until ready() holds, a stop is requested or the timeout passes.
    // Whoever makes ready() true calls wake(), so the timeout is only a safety net.
    template <typename Ready>
    void waitUntil(Ready ready, std::chrono::milliseconds timeout) {
        std::unique_lock hold(signalMutex);
        signal.wait_for(hold, timeout, [&] { return stopping.load() || ready(); });
    }
    void wake();

    bool stopRequested() const { return stopping.load(std::memory_order_relaxed); }
    // Asks run() to return, wakes it and joins it. Safe to call more than once.
    void stopAndJoin();

  private:
    void applyPriority() const;

    std::thread worker;
    std::atomic<bool> started{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> priority{NORMPRIORITY};
    std::mutex signalMutex;
    std::condition_variable signal;
    bool interrupted = false;  // guarded by signalMutex
};

}  // namespace stakka
