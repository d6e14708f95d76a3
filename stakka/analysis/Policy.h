// A stationary way of choosing among the candidates of every (board code, piece type): one fixed
// candidate, a uniformly random one, a random one by given probabilities, or none at all (a pair
// the policy leaves open, which it must never reach). Choices index the table's candidate lists.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class Policy {
  public:
    static constexpr int UNIFORM = -1;  // choice meaning: every candidate equally likely
    static constexpr int MIXED = -2;    // choice meaning: each candidate by its own probability
    static constexpr int NONE = -3;     // choice meaning: no choice; the pair must not be reached

    // Every choice uniform.
    static Policy uniform(const TransitionTable& table);
    // The candidate that removes the fewest rows at this landing, the first one on ties. On a
    // large table the codes are shared by `threads` threads (0: one per processor), here and in
    // greedy and reachableFrom; the policy is the same.
    static Policy myopic(const TransitionTable& table, int threads = 1);
    // The candidate minimising rows + values[next], the first one on ties; values holds one entry
    // per board code of the table (std::out_of_range otherwise). Lists without candidates get
    // UNIFORM.
    static Policy greedy(const TransitionTable& table, const std::vector<double>& values,
                         int threads = 1);
    // Every choice NONE, to be set one by one.
    static Policy undecided(const TransitionTable& table);

    // UNIFORM, MIXED, NONE or the index of the chosen candidate of (code, type); UNIFORM outside
    // the table.
    int choice(int code, int type) const;
    // Makes candidate index (or UNIFORM or NONE) the choice of (code, type); ignored outside the
    // table. An index past the end of the list is read as UNIFORM wherever the policy is applied.
    void setChoice(int code, int type, int index);
    // Makes the choice of (code, type) MIXED with one probability per candidate (non-negative,
    // summing to 1); ignored outside the table. A list of another length than the candidates' is
    // read as UNIFORM wherever the policy is applied.
    void setProbabilities(int code, int type, std::vector<double> probabilities);
    // True when some choice is MIXED.
    bool mixes() const { return !mixtures.empty(); }
    // The probabilities of a MIXED choice; empty for any other.
    std::span<const double> probabilities(int code, int type) const;

    // The probability of each candidate of (code, type) under this policy, for a list of n
    // candidates; all zero for NONE.
    std::vector<double> candidateProbabilities(int code, int type, std::size_t n) const;
    // Board codes reachable from start when pieces are placed by this policy (through every
    // candidate of positive probability), ascending.
    std::vector<int> reachableFrom(const TransitionTable& table, int start, int threads = 1) const;

  private:
    Policy(int codes, int types, int initial);
    std::size_t slot(int code, int type) const;
    // choose(code, type, candidates) for every code and type, the choice of each set by it.
    template <class Choose>
    static Policy chosen(const TransitionTable& table, int threads, Choose choose);

    int noCodes;
    int noTypes;
    std::vector<int> choices;  // codes x types, code-major
    // The probabilities of each MIXED choice, by slot: only those, so that a policy of the widest
    // well (five million slots) with a few mixed choices stays small.
    std::unordered_map<std::size_t, std::vector<double>> mixtures;
};

}  // namespace stakka
