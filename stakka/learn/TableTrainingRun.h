// One seed's training script played by a table learner on the game's transition table: the same
// script as the built player's TrainingRun (exploring games, greedy games, evaluation games of
// 10000 landings each, games numbered through the phases), the same pieces for the same seed
// (the piece set's own draws from the run's "pieces" stream, the piece a finished game leaves
// unplayed thrown away as the engine's restart does), and the learner's generator seeded from the
// run's "player" stream. Each game starts from the empty well. Finished games go to the listener
// and, in the trainer's format, to the settings' score log.
#pragma once

#include <atomic>
#include <memory>

#include "stakka/agent/SeedTraining.h"
#include "stakka/agent/TrainingRun.h"
#include "stakka/learn/TableLearner.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

class TableTrainingRun final : public SeedTraining {
  public:
    // The table must outlive the run and be of the settings' width. Settings that do not fit a
    // table learner (TrainingRun::Settings::problem) throw std::invalid_argument.
    TableTrainingRun(const TrainingRun::Settings& settings, const TransitionTable& table,
                     std::unique_ptr<TableLearner> learner);

    std::vector<GameRecord> play(const GameListener& listener) override;
    void interrupt() override { stopRequested = true; }
    std::span<const double> values() const override { return learner->values(); }
    bool setValues(std::span<const double> values) override { return learner->setValues(values); }
    // table.bin in the player's format for its twin, table.npy (NpyFile) for the others.
    std::string tableName() const override;
    std::string encodedTable() const override;

    TableLearner& tableLearner() { return *learner; }
    // The score of one game of the learner in its current phase, from the empty well; the pieces
    // come on from the run's stream.
    int playGame();

  private:
    // The header block and the line of a finished game, as the trainer writes them.
    std::string logText(int number, int score) const;

    const TrainingRun::Settings settings;
    const TransitionTable& transitions;
    const std::unique_ptr<TableLearner> learner;
    TableLearner::Pieces pieces;
    bool headerMissed = false;
    std::atomic<bool> stopRequested{false};
};

}  // namespace stakka
