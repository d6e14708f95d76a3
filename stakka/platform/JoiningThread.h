// A thread that joins when it is destroyed, for workers that must be finished on every way out of
// a scope (an exception included). The standard's std::jthread does this too, but libc++ 14, one
// of the libraries the project builds with, does not have it; this one has no stop token.
#pragma once

#include <thread>
#include <utility>

namespace stakka {

class JoiningThread {
  public:
    // Starts a thread running the callable with the arguments, as std::thread does.
    template <class Function, class... Arguments>
    explicit JoiningThread(Function&& function, Arguments&&... arguments)
        : thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...) {}
    JoiningThread(JoiningThread&&) noexcept = default;
    JoiningThread& operator=(JoiningThread&& other) noexcept {
        if (this != &other) {
            join();
            thread = std::move(other.thread);
        }
        return *this;
    }
    JoiningThread(const JoiningThread&) = delete;
    JoiningThread& operator=(const JoiningThread&) = delete;
    ~JoiningThread() { join(); }

    // Waits for the thread to end; does nothing when it has ended and been joined already.
    void join() {
        if (thread.joinable()) thread.join();
    }

  private:
    std::thread thread;
};

}  // namespace stakka
