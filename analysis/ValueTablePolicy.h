// The frozen policy of a learned value table: the learning player's greedy rule with exploring
// and learning off, as its evaluation games play. For every board code and piece the player rates
// each candidate by the table entry of its after-state, code + codes x (type + types x (column +
// width x rotation)) with code the board code the landing leaves, and keeps the running best: a
// value above the best so far starts a new set of ties, a value within FLOATERR of it (and not
// above) joins the set; the choice is uniform over the final set (candidate 0 when no value beats
// -MASSIVE). The policy gives each candidate exactly that probability.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stakka/analysis/Policy.h"
#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class ValueTablePolicy {
  public:
    // The columns a table of this length covers over the transition table (its length is codes x
    // types x rotations x columns), or a one-line problem when the length fits no whole number of
    // columns that the candidates' columns fit in.
    static std::optional<std::string> problem(const TransitionTable& table, std::size_t length);
    // The policy; throws std::invalid_argument with problem()'s line for a table that does not fit.
    static Policy of(const TransitionTable& table, std::span<const double> values);
    // The player's choice over one list of candidate values: each candidate's probability.
    static std::vector<double> choiceProbabilities(std::span<const double> values);
};

}  // namespace stakka
