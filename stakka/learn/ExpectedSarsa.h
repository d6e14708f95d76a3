// Tabular expected SARSA over (board code, piece, placement): the next decision is valued by the
// mean of its entries under the learner's own choice in the current game: the greedy entry (the
// first of the least) with the chance of not exploring, each candidate's with the exploring
// chance shared evenly.
#pragma once

#include "stakka/learn/ActionValueLearner.h"

namespace stakka {

class ExpectedSarsa final : public ActionValueLearner {
  public:
    // The table must outlive the learner.
    ExpectedSarsa(const TransitionTable& transitionTable, int width,
                  const LearnerSettings& settings, std::uint64_t generatorSeed)
        : ActionValueLearner(transitionTable, width, settings, generatorSeed) {}

  protected:
    double nextValue(std::uint32_t code, int piece, double exploreChance) const override;
};

}  // namespace stakka
