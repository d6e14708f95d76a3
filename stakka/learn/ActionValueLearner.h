// What Q-learning and expected SARSA share: one value per (board code, piece, rotation, column),
// the discounted rows to come after that placement, lower being better; entries that are no
// candidate hold NaN. A choice takes the candidate of the least value, the first on ties, or
// while exploring, with the game's chance, a uniformly random one. After each landing the chosen
// entry moves towards the rows removed + discount x the value of the next decision, which each
// learner estimates its own way (nextValue). A game's last landing has no next decision in the
// game: its target takes the mean over the pieces of the next board instead.
#pragma once

#include <cstdint>
#include <vector>

#include "stakka/agent/LearnerSettings.h"
#include "stakka/learn/StepSize.h"
#include "stakka/learn/TableLearner.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

class ActionValueLearner : public TableLearner {
  public:
    void startGame(bool exploring, double exploreChance, bool learning) override;
    int choose(std::uint32_t code, int piece, std::span<const Placement> candidates) final;
    void learn(int rows, std::uint32_t next, int nextPiece) final;
    void endGame(int rows, std::uint32_t next) final;
    Policy greedyPolicy() const override;
    // codes x pieces x 4 rotations x width columns.
    std::vector<std::int64_t> tableShape() const override;
    std::span<const double> values() const override { return table; }
    // Finite values are needed at every candidate; the others are read as NaN.
    bool setValues(std::span<const double> values) override;

  protected:
    // The table must outlive the learner; its codes are 4^width.
    ActionValueLearner(const TransitionTable& table, int width, const LearnerSettings& settings,
                       std::uint64_t generatorSeed);

    // The value of the decision at (code, piece): its least entry for Q-learning, the expected
    // entry under the exploring choice for expected SARSA. exploreChance: of the current game.
    virtual double nextValue(std::uint32_t code, int piece, double exploreChance) const = 0;

    // The first entry of (code, piece); a candidate's is this + rot x width + mov.
    std::size_t entryOf(std::uint32_t code, int piece) const {
        return (static_cast<std::size_t>(code) * pieces + static_cast<std::size_t>(piece)) * 4 *
               columns;
    }
    std::size_t entryOf(std::uint32_t code, int piece, const Placement& placement) const {
        return entryOf(code, piece) + static_cast<std::size_t>(placement.rot) * columns +
               static_cast<std::size_t>(placement.mov);
    }
    const TransitionTable& transitions;
    std::vector<double> table;

  private:
    void update(int rows, double next);

    const std::size_t pieces;
    const std::size_t columns;
    const double discount;
    const StepSize stepSize;
    RandomStream generator;
    std::vector<std::uint32_t> visits;
    bool exploring = false;
    bool learning = true;
    double chance = 0.0;
    std::size_t chosen = 0;  // the entry of the choice just made
};

}  // namespace stakka
