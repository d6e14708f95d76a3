// Discounted afterstate TD(lambda): the value of a board is the discounted rows to come, and a
// choice weighs the rows a landing removes against the discounted value of the board it leaves.
#pragma once

#include "stakka/learn/AfterstateLearner.h"

namespace stakka {

class AfterstateTd final : public AfterstateLearner {
  public:
    // The table must outlive the learner.
    AfterstateTd(const TransitionTable& transitionTable, const LearnerSettings& settings,
                 std::uint64_t generatorSeed)
        : AfterstateLearner(transitionTable, settings, generatorSeed, settings.discount, false) {}
};

}  // namespace stakka
