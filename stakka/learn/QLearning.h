// Tabular Q-learning over (board code, piece, placement): the next decision is valued by its best
// entry, whatever the learner then plays.
#pragma once

#include "stakka/learn/ActionValueLearner.h"

namespace stakka {

class QLearning final : public ActionValueLearner {
  public:
    // The table must outlive the learner.
    QLearning(const TransitionTable& transitionTable, int width, const LearnerSettings& settings,
              std::uint64_t generatorSeed)
        : ActionValueLearner(transitionTable, width, settings, generatorSeed) {}

  protected:
    double nextValue(std::uint32_t code, int piece, double exploreChance) const override;
};

}  // namespace stakka
