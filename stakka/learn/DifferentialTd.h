// Average-cost (differential) afterstate TD(lambda): the value of a board is its rows to come
// relative to the gain, the long-run rows per landing that the learner tracks from its own TD
// errors (gain += gainStep x error), with no discount: the criterion the game is scored by.
#pragma once

#include "stakka/learn/AfterstateLearner.h"

namespace stakka {

class DifferentialTd final : public AfterstateLearner {
  public:
    // The table must outlive the learner.
    DifferentialTd(const TransitionTable& transitionTable, const LearnerSettings& settings,
                   std::uint64_t generatorSeed)
        : AfterstateLearner(transitionTable, settings, generatorSeed, 1.0, true) {}
};

}  // namespace stakka
