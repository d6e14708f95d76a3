// What the two afterstate learners share: one value per board code (the board after a landing,
// which is also the board of the next decision), in rows to come, lower being better. A choice
// takes the candidate of the least rows + scale x value(code it leaves), the first on ties (scale
// is the discount, or 1 for the average-cost learner), or while exploring, with the game's
// chance, a uniformly random one. The board's value then moves towards a target minus the gain
// (which stays 0 for the discounted learner) by TD(lambda) with accumulating traces over the
// boards of the game so far (cut where a trace's weight falls below TRACECUT, and at MAXTRACE
// boards). The target is, by the backup setting:
// - greedy: the least rows + scale x value over the candidates of the piece that came, the choice
//   the learner would make without exploring, whatever it then plays; an exploring choice that is
//   not that one cuts the trace (as Watkins's Q(lambda) does), so exploring teaches nothing of
//   the exploring policy;
// - played: the rows the played candidate removed + scale x the value of the board it left, once
//   it has landed (on-policy TD, exploring choices included).
#pragma once

#include <cstdint>
#include <vector>

#include "stakka/agent/LearnerSettings.h"
#include "stakka/learn/StepSize.h"
#include "stakka/learn/TableLearner.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

class AfterstateLearner : public TableLearner {
  public:
    static constexpr double TRACECUT = 1e-4;
    static constexpr std::size_t MAXTRACE = 256;

    void startGame(bool exploring, double exploreChance, bool learning) override;
    int choose(std::uint32_t code, int piece, std::span<const Placement> candidates) final;
    void learn(int rows, std::uint32_t next, int nextPiece) final;
    void endGame(int rows, std::uint32_t next) final;
    Policy greedyPolicy() const override;
    std::vector<std::int64_t> tableShape() const override;
    std::span<const double> values() const override { return table; }
    bool setValues(std::span<const double> values) override;

    // The average rows per landing the learner has tracked (0 for the discounted learner).
    double gain() const { return gainEstimate; }

  protected:
    // scale: the discount, or 1 with a gain that is tracked (differential).
    AfterstateLearner(const TransitionTable& table, const LearnerSettings& settings,
                      std::uint64_t generatorSeed, double scale, bool differential);

  private:
    // Moves the board of the current decision towards target.
    void update(double target);

    const TransitionTable& transitions;
    const double scale;
    const bool differential;
    const double lambda;
    const double gainStep;
    const bool greedyBackup;
    const StepSize stepSize;
    RandomStream generator;
    std::vector<double> table;
    std::vector<std::uint32_t> visits;
    double gainEstimate = 0.0;
    std::vector<std::uint32_t> traceCodes;  // the boards of the trace, oldest first
    std::vector<double> traceWeights;
    bool exploring = false;
    bool learning = true;
    double chance = 0.0;
    std::uint32_t board = 0;  // the board of the choice just made
};

}  // namespace stakka
