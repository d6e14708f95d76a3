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
#include "stakka/platform/RandomStream.h"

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

    // The pieces of the games on the table: the one to place, the next, and the stream the ones
    // after come from, one draw among the types a piece.
    struct Pieces {
        RandomStream draws;
        std::uint32_t types = 1;  // of pieces
        int current = 0;
        int next = 0;
        void advance() {
            current = next;
            next = static_cast<int>(draws.below(types));
        }
    };
    // One game of `landings` landings on the table from the empty well, the pieces from `pieces`
    // (moved on once a landing): before each landing choose, after it learn, endGame after the
    // last one; the rows it removed. A learner may play the same game in a way of its own.
    virtual int playGame(const TransitionTable& table, Pieces& pieces, int landings) {
        std::uint32_t code = 0;
        int score = 0;
        for (int landing = 1; landing <= landings; ++landing) {
            const std::span<const Placement> candidates =
                table.candidates(static_cast<int>(code), pieces.current);
            const Placement& chosen =
                candidates[static_cast<std::size_t>(choose(code, pieces.current, candidates))];
            score += chosen.rows;
            code = chosen.next;
            pieces.advance();
            if (landing == landings) {
                endGame(chosen.rows, code);
            } else {
                learn(chosen.rows, code, pieces.current);
            }
        }
        return score;
    }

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
