// SIGINT and SIGTERM caught while an object of this class lives, so that a long command stops
// cleanly: the handler only stores the signal's number, and the command's own thread looks at
// received() at its next tick. A second signal of the same kind finds the default action again
// and ends the process at once. Interrupted system calls are restarted, so that no write of a
// file is cut short by the signal. One object at a time.
#pragma once

#include <csignal>

namespace stakka {

class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked the command to stop, 0 while none has; it stays set after this
    // object is gone, until the next one is made.
    static int received();

  private:
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
};

}  // namespace stakka
