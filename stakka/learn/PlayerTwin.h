// The built player's twin on the transition table: the player's value table (the entry of each
// placement's after-state, code + codes x (piece + pieces x (column + width x rotation))), its
// fill from the player's generator, its choice (SarsaRule: ties within 1e-5 drawn uniformly, one
// exploring draw in `exploreOdds` replaced by a random candidate) and its one-step SARSA update of
// the previous move once the next one is chosen, towards 0 when the game ended with it. Rewards
// are the engine's, -100 a row. Its candidates come in the player's order, so with the same
// generator and the same pieces it makes every draw the player makes: the same games, the same
// final table. It learns on the whole well only (coded width = width).
#pragma once

#include <cstdint>
#include <vector>

#include "stakka/agent/PlayerSettings.h"
#include "stakka/learn/TableLearner.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

class PlayerTwin final : public TableLearner {
  public:
    // The table must outlive the learner; its codes are 4^width. generatorSeed seeds the
    // generator that fills the table and draws every choice (the player's seed).
    PlayerTwin(const TransitionTable& table, int width, const PlayerSettings& settings,
               std::uint64_t generatorSeed);

    void startGame(bool exploring, double exploreChance, bool learning) override;
    int choose(std::uint32_t code, int piece, std::span<const Placement> candidates) override;
    void learn(int rows, std::uint32_t next, int nextPiece) override;
    void endGame(int rows, std::uint32_t next) override;
    Policy greedyPolicy() const override;
    std::vector<std::int64_t> tableShape() const override;
    std::span<const double> values() const override { return table; }
    bool setValues(std::span<const double> values) override;

    // The table index of a candidate of a piece.
    std::size_t indexOf(int piece, const Placement& placement) const {
        return placement.next +
               codes * (static_cast<std::size_t>(piece) +
                        pieces * (static_cast<std::size_t>(placement.mov) +
                                  columns * static_cast<std::size_t>(placement.rot)));
    }

  private:
    // The update of the previous move once the landing of the current one is known.
    void settle(int rows, bool gameOver);

    const TransitionTable& transitions;
    const int width;
    const std::size_t codes;
    const std::size_t pieces;
    const std::size_t columns;
    const double alpha;
    const double gamma;
    const int exploreOdds;
    RandomStream generator;
    std::vector<double> table;
    std::vector<int> ties;  // room for every candidate of a piece
    bool exploring = true;
    bool learning = true;
    bool started = false;      // a previous move of this game exists
    std::size_t previous = 0;  // its entry
    double previousReward = 0.0;
    std::size_t current = 0;  // the entry of the move just chosen
};

}  // namespace stakka
