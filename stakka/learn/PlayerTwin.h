// The built player's twin on the transition table: the player's value table (the entry of each
// placement's after-state, code + codes x (piece + pieces x (column + width x rotation))), its
// fill from the player's generator, its choice (SarsaRule: ties within 1e-5 drawn uniformly, one
// exploring draw in `exploreOdds` replaced by a random candidate) and its one-step SARSA update of
// the previous move once the next one is chosen, towards 0 when the game ended with it. Rewards
// are the engine's, -100 a row. Its candidates come in the player's order, so with the same
// generator and the same pieces it makes every draw the player makes: the same games, the same
// final table. It learns on the whole well only (coded width = width).
//
// A decision reads every candidate's entry, which the player's order scatters over the table, a
// line a candidate; the twin reads a copy of its own instead, `near`: each entry some candidate
// reaches, once. The entries several decisions read (the after-states of landings that overflow
// the well, most of the reads) come first, packed, and stay in cache; then each decision's own
// entries side by side, the boards a game reaches from the empty well first. Each decision
// (code, piece) has a record of its own from a line of its own at a fixed stride (three lines at
// width 6): its candidates' places in the copy, then their moves (the board each leaves and the
// rows it removes). The twin plays its games on the records, without the transition table's
// lists: one record a landing, asked for as soon as the last move is known. The ties are found
// without a branch on the values, two at a time (TwinChoice). The update writes the copy only; the
// player's table gets the copy's entries back whenever it is asked for (values(), the greedy
// policy), on the learner's one thread.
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

    // The most bytes a twin on a well width columns wide holds at once, beside the transition
    // table: the player's table, its copy and where each entry goes back, each decision's record
    // and, while the copy is laid out, the reader of every entry. An upper bound: the copy holds
    // only the entries some candidate reaches.
    static std::uint64_t bytesNeeded(int width);

    void startGame(bool exploring, double exploreChance, bool learning) override;
    int choose(std::uint32_t code, int piece, std::span<const Placement> candidates) override;
    void learn(int rows, std::uint32_t next, int nextPiece) override;
    void endGame(int rows, std::uint32_t next) override;
    // The same game as the others', on its own records (the table it was made with).
    int playGame(const TransitionTable& table, Pieces& pieces, int landings) override;
    Policy greedyPolicy() const override;
    std::vector<std::int64_t> tableShape() const override;
    std::span<const double> values() const override;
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
    // Lays out the copy and the decisions' places (once); fills the copy from the table.
    void layOut();
    void copyIn();
    // Asks for every line of a decision's record, which the next choice reads first.
    void askFor(std::size_t decision) const;
    // The choice among the count candidates of a decision's record.
    int chooseFrom(const std::uint32_t* record, std::size_t count);

    const TransitionTable& transitions;
    const int width;
    const std::size_t codes;
    const std::size_t pieces;
    const std::size_t columns;
    const double alpha;
    const double gamma;
    const int exploreOdds;
    RandomStream generator;
    // The player's order; its entries in near are written back when the table is asked for.
    mutable std::vector<double> table;
    mutable bool stale = false;              // near holds updates table lacks
    static constexpr std::size_t LINE = 64;  // bytes of a cache line
    static constexpr std::uint32_t SHARED = 0x80000000u;
    // The entries candidates reach: those of several decisions first, then each decision's own
    // in turn, both in the order the decisions first read them.
    std::vector<double> near;
    std::vector<std::uint32_t> entryOf;  // each place of near: its index in table
    // Each decision's record, a fixed stride of whole lines apart from firstRecord: its
    // candidates' places in near, then from movesAt their moves (next code << ROWBITS | rows).
    static constexpr int ROWBITS = 3;
    std::size_t stride = 0;
    std::size_t movesAt = 0;
    std::size_t firstRecord = 0;
    std::vector<std::uint32_t> records;
    std::vector<std::uint8_t> sizes;  // each decision's candidates
    std::vector<int> ties;            // room for every candidate of a piece
    std::vector<double> gathered;     // their values
    bool exploring = true;
    bool learning = true;
    bool started = false;        // a previous move of this game exists
    std::uint32_t previous = 0;  // its place in near
    double previousReward = 0.0;
    std::uint32_t current = 0;  // the place of the move just chosen
};

}  // namespace stakka
