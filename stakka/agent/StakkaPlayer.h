// The player contract: what the program's entry point and any other caller may ask of a learning
// player. A player is also runnable: run() is the body of its own thread, started by start().
#pragma once

#include <string>

namespace stakka {

class StakkaPlayer {
  public:
    StakkaPlayer() = default;
    StakkaPlayer(const StakkaPlayer&) = delete;
    StakkaPlayer& operator=(const StakkaPlayer&) = delete;
    virtual ~StakkaPlayer() = default;

    // The body of the player's thread: decides whenever the player is active and its game is not
    // over, and idles otherwise.
    virtual void run() = 0;

    // Flips whether the player's own thread plays.
    virtual void toggleActive() = 0;
    // Asks a running train() to stop after the decision under way.
    virtual void interruptTraining() = 0;
    // Flips the diagnostic console output of the decision step.
    virtual void toggleDebug() = 0;
    // Refills the value table with random values in [0, 1), discarding everything learned.
    virtual void flushPlayer() = 0;
    virtual void toggleObservablePace() = 0;
    virtual void setObservablePace() = 0;
    // Flips random exploration of the greedy choice.
    virtual void toggleExploring() = 0;
    // Flips the learning update.
    virtual void toggleLearning() = 0;
    // Ends the current game: logs its score, restarts the real game, resets the per-game state.
    virtual void revive() = 0;
    // One decision step on the real game: rate every placement, choose, play, learn.
    virtual void respond() = 0;
    // Replaces the value table from the named file; a failed load reports one line and keeps the
    // table.
    virtual void load(const std::string& name) = 0;
    // Writes the value table to the named file; a failure reports one line.
    virtual void save(const std::string& name) = 0;
    // Appends a finished game's score to the score log.
    virtual void log(int score) = 0;
    // Plays the given number of whole games on the caller's thread while the player's own thread
    // is held idle.
    virtual void train(int games) = 0;
    // Starts the player's own thread.
    virtual void start() = 0;
    // Prints every learned value that differs from the starting value on one line.
    virtual void printMind() = 0;
    // Writes a table of selected values to "debugMemory.log" (only for a well 4 columns wide).
    virtual void dumpValues() = 0;
};

}  // namespace stakka
