// The contract of a learner that plays on the game's transition table (analysis/TransitionTable):
// before each landing it chooses one of the candidates of (board code, piece), and after it
// learns from the rows that landing removed, the board code it left and the next piece. Its
// greedy policy (learning and exploring off) is a stationary policy of the analysis, which the
// solver scores exactly. Every learner holds one table of values, saved and loaded in the order
// tableShape() gives. A learner plays on one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "stakka/analysis/Policy.h"
#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class TableLearner {
  public:
    TableLearner() = default;
    TableLearner(const TableLearner&) = delete;
    TableLearner& operator=(const TableLearner&) = delete;
    virtual ~TableLearner() = default;

    // The phase of the games that follow: exploring (with the chance of a random choice that
    // applies, for the learners that take one), learning. Set before each game.
    virtual void startGame(bool exploring, double exploreChance, bool learning) = 0;
    // The index of the candidate to play among candidates of (code, piece), which are never
    // empty.
    virtual int choose(std::uint32_t code, int piece, std::span<const Placement> candidates) = 0;
    // After the chosen candidate landed, the game going on: the rows it removed, the board code
    // it left and the piece to place there next.
    virtual void learn(int rows, std::uint32_t next, int nextPiece) = 0;
    // After the chosen candidate landed as the last landing of its game.
    virtual void endGame(int rows, std::uint32_t next) = 0;

    // The frozen greedy policy over the table the learner plays on, ties broken as the learner
    // breaks them.
    virtual Policy greedyPolicy() const = 0;
    // The table: its shape (outermost first, C order) and its values.
    virtual std::vector<std::int64_t> tableShape() const = 0;
    virtual std::span<const double> values() const = 0;
    // Replaces the table; false, and nothing changed, for values of another length, or with a
    // value the learner cannot start from (one that is not finite where it must be).
    virtual bool setValues(std::span<const double> values) = 0;
};

}  // namespace stakka
