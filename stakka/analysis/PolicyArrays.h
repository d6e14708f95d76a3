// A policy as arrays indexed by action, the layout other programs hand policies over in, to and
// from the analysis's Policy (whose choices index the table's candidate lists). An action is
// BoardGeometry's rotation * width + column. Deterministic: one action per (board code, piece
// type), code-major, OPEN for a pair left open. Stochastic: one probability per (board code,
// piece type, action), code-major, a row of zeros for a pair left open. A pair a policy reaches
// must be decided, which the solver checks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "stakka/analysis/Policy.h"
#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class PolicyArrays {
  public:
    static constexpr std::int64_t OPEN = -1;      // action meaning: the pair is left open
    static constexpr double SUMTOLERANCE = 1e-9;  // how far a row's probabilities may miss 1

    // The policy of an action per pair, over the table of a well width columns wide. Throws
    // std::invalid_argument for an array of another length than codes x types, or naming the
    // pair, as policy[code, type], whose action is neither OPEN nor one of its candidates'.
    static Policy fromActions(const TransitionTable& table, int width,
                              std::span<const std::int64_t> actions);
    // The policy of probabilities per pair and action. A row with one positive entry is read as
    // that action, so that a deterministic policy given as probabilities keeps no list per pair.
    // Throws std::invalid_argument for an array of another length than codes x types x actions,
    // or naming the pair whose row holds a negative or non-finite entry, gives an action that is
    // not a candidate a probability, or sums to neither 0 nor 1. A row may miss 1 by
    // SUMTOLERANCE, and by entryRoundoff more for each positive entry: the rounding of values
    // that came from a narrower type (float's epsilon for probabilities given as float32).
    static Policy fromProbabilities(const TransitionTable& table, int width,
                                    std::span<const double> probabilities,
                                    double entryRoundoff = 0.0);

    // The action of every pair's fixed candidate, OPEN where the policy fixes none (open,
    // uniform or mixed), codes x types.
    static std::vector<std::int64_t> actions(const Policy& policy, const TransitionTable& table,
                                             int width);
    // The same for the given codes only (for example those a policy reaches), OPEN elsewhere.
    static std::vector<std::int64_t> actions(const Policy& policy, const TransitionTable& table,
                                             int width, std::span<const int> codes);
    // The probability of every action of every pair, zeros for a pair left open, codes x types x
    // actions.
    static std::vector<double> probabilities(const Policy& policy, const TransitionTable& table,
                                             int width);
};

}  // namespace stakka
