// The frozen policy of a learned value table: the learning player's greedy rule with exploring
// and learning off, as its evaluation games play, on a well of W columns by a table of coded
// width C (6 <= C <= W). The player views the well as W - C + 1 sub-wells of C columns, one
// starting at each column s from 0 to W - C, whose board code is the code of the sub-well's own
// bottom two rows (columns s to s + C - 1 of each); with C = W the one sub-well is the whole well.
// In every sub-well it plays each candidate of the C-column game (rotation ascending, then column)
// and rates it by the table entry of its after-state, code + codes x (type + types x (column +
// C x rotation)) with code the sub-well code the landing leaves; a placement met in several
// sub-wells keeps its best value, in the order first met (multiToSingle). On that list it keeps
// the running best: a value above the best so far starts a new set of ties, a value within
// FLOATERR of it (and not above) joins the set; the choice is uniform over the final set
// (candidate 0 when no value beats -MASSIVE). The policy gives each of the whole well's
// candidates exactly that probability, and plays it on the whole well.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stakka/analysis/Policy.h"
#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class ValueTablePolicy {
  public:
    // One placement of the whole well as the player rates it.
    struct Rated {
        int rot = 0;         // quarter turns clockwise
        int column = 0;      // column of the piece box in the whole well
        double value = 0.0;  // the best table entry of its sub-wells
        friend bool operator==(const Rated&, const Rated&) = default;
    };

    // The coded width whose table holds length entries, 4^C x types x 4 x C for C from 6 to 11;
    // none when no width's does.
    static std::optional<int> codedWidthOf(std::size_t length, int types);
    // Why a table of length entries cannot be played on a well of wellWidth columns, as one line:
    // its length is no coded width's, or its coded width is wider than the well, or codedWidth is
    // given and outside 6 to the well's width or not the table's. None when it can.
    static std::optional<std::string> problem(std::size_t length, int types, int wellWidth,
                                              std::optional<int> codedWidth = std::nullopt);

    // The policy of values on a well of wellWidth columns; coded is the transition table of the
    // table's coded width (the well's own table when the widths are equal). Both are borrowed and
    // must outlive this object. Throws std::invalid_argument with problem()'s line, and for a
    // coded table that is no well of 6 to wellWidth columns.
    ValueTablePolicy(int wellWidth, const TransitionTable& coded, std::span<const double> values);

    int wellWidth() const { return columns; }
    int codedWidth() const { return codedColumns; }

    // The player's candidate list of (code, type) on the whole well, merged over its sub-wells;
    // empty for a code or type outside the well.
    std::vector<Rated> rated(std::uint32_t code, int type) const;
    // The probability of each of the whole well's candidates of (code, type), given in the
    // transition table's order. Throws std::logic_error when the player rates a placement that is
    // none of them (the sub-wells and the whole well disagree on what can be played).
    std::vector<double> probabilities(std::uint32_t code, int type,
                                      std::span<const Placement> candidates) const;
    // The policy over the whole well's table: decided for every (code, type) of the codes it
    // reaches from start, Policy::NONE elsewhere, so that only those are rated. Throws
    // std::invalid_argument for a table of another width than the well's, and what probabilities
    // throws.
    Policy policy(const TransitionTable& well, int start = 0) const;

    // The player's choice over one list of candidate values: each candidate's probability.
    static std::vector<double> choiceProbabilities(std::span<const double> values);

  private:
    // The buffers of one thread's choices, kept from one (code, type) to the next.
    struct Scratch {
        std::vector<double> values;
        std::vector<double> chosen;
        std::vector<std::size_t> ties;
    };
    // choiceProbabilities() into out, with ties as a buffer.
    static void choiceProbabilities(std::span<const double> values, std::vector<double>& out,
                                    std::vector<std::size_t>& ties);
    // rated() into out, with slots (4 x wellWidth zeros on entry and on return) for the merge.
    void rate(std::uint32_t code, int type, std::vector<Rated>& out, std::vector<int>& slots) const;
    // probabilities() into out, from the rated list, with slots as for rate.
    void choose(const std::vector<Rated>& list, std::span<const Placement> candidates,
                std::vector<int>& slots, Scratch& scratch, std::vector<double>& out) const;

    int columns;
    int codedColumns;
    const TransitionTable& codedTable;
    std::span<const double> values;
};

}  // namespace stakka
