// One seed's training script as the sweep sees it, whichever learner plays it: the built player on
// the engine (TrainingRun) or a learner on the game's transition table (stakka/learn/). It plays
// its phases on the calling thread, reports every finished game, can be stopped from another
// thread, and holds one table of learned values that can be replaced before it plays and saved
// after.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "stakka/agent/GameRecord.h"

namespace stakka {

class SeedTraining {
  public:
    // Called for every finished game on the thread that plays; it must not call back into the run.
    using GameListener = std::function<void(const GameRecord&)>;

    SeedTraining() = default;
    SeedTraining(const SeedTraining&) = delete;
    SeedTraining& operator=(const SeedTraining&) = delete;
    virtual ~SeedTraining() = default;

    // Plays the script (exploring, greedy and evaluation games) and returns the records of the
    // games it finished; after interrupt() it returns soon, an unfinished game not recorded. Call
    // it once.
    virtual std::vector<GameRecord> play(const GameListener& listener) = 0;
    // Asks a running (or future) play() to stop. Safe from any thread, not from a signal handler.
    virtual void interrupt() = 0;

    // The learned values, in the order the table file holds them; not while play() runs.
    virtual std::span<const double> values() const = 0;
    // Replaces them before play(); false, and nothing changed, for a table of another length.
    virtual bool setValues(std::span<const double> values) = 0;
    // The file name of a saved table in a seed's folder ("table.bin", "table.npy") and the bytes
    // that file holds.
    virtual std::string tableName() const = 0;
    virtual std::string encodedTable() const = 0;
};

}  // namespace stakka
