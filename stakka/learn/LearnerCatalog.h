// The table learners by name: each one built for a run's settings on a transition table, the
// shape of its table, and its greedy policy from a saved table. The built player itself is no
// table learner (it plays on the engine); its twin, player-table, is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stakka/agent/SeedTraining.h"
#include "stakka/agent/TrainingRun.h"
#include "stakka/analysis/Policy.h"
#include "stakka/analysis/TransitionTable.h"
#include "stakka/learn/TableLearner.h"

namespace stakka {

class LearnerCatalog {
  public:
    // The learner of the settings (settings.learner.learner, a table learner), its generator
    // seeded from the run's "player" stream. The table must be of the settings' width and outlive
    // the learner. Throws std::invalid_argument for the built player.
    static std::unique_ptr<TableLearner> make(const TrainingRun::Settings& settings,
                                              const TransitionTable& table);
    // One seed's run of a table learner (TableTrainingRun).
    static std::unique_ptr<SeedTraining> makeRun(const TrainingRun::Settings& settings,
                                                 const TransitionTable& table);
    // The shape of the learner's table on a well of that width: (4^W x 5 x 4 x W) for the
    // player's twin (its table as one row, the player's own file), (4^W,) for the afterstate
    // learners, (4^W, 5, 4, W) for the action-value learners.
    static std::vector<std::int64_t> tableShape(LearnerSettings::Learner learner, int width);
    // Why a table of this shape and these values cannot be the learner's on the well, as one
    // line; none when it can.
    static std::optional<std::string> tableProblem(const TrainingRun::Settings& settings,
                                                   std::span<const std::int64_t> shape,
                                                   std::span<const double> values);
    // The greedy policy of a saved table of the learner, ties broken as it breaks them. Throws
    // std::invalid_argument with tableProblem's line.
    static Policy greedyPolicy(const TrainingRun::Settings& settings, const TransitionTable& table,
                               std::span<const double> values);
};

}  // namespace stakka
