// A stationary way of choosing among the candidates of every (board code, piece type): either one
// fixed candidate or a uniformly random one. Choices index the table's candidate lists.
#pragma once

#include <vector>

#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class Policy {
  public:
    static constexpr int UNIFORM = -1;  // choice meaning: every candidate equally likely

    // Every choice uniform.
    static Policy uniform(const TransitionTable& table);
    // The candidate that removes the fewest rows at this landing, the first one on ties.
    static Policy myopic(const TransitionTable& table);
    // The candidate minimising rows + values[next], the first one on ties; values holds one entry
    // per board code of the table. Lists without candidates get UNIFORM.
    static Policy greedy(const TransitionTable& table, const std::vector<double>& values);

    // UNIFORM or the index of the chosen candidate of (code, type); UNIFORM outside the table.
    int choice(int code, int type) const;
    // Makes candidate index (or UNIFORM) the choice of (code, type); ignored outside the table.
    // An index past the end of the list is read as UNIFORM wherever the policy is applied.
    void setChoice(int code, int type, int index);
    // Board codes reachable from start when pieces are placed by this policy, ascending.
    std::vector<int> reachableFrom(const TransitionTable& table, int start) const;

  private:
    Policy(int codes, int types);

    int noCodes;
    int noTypes;
    std::vector<int> choices;  // codes x types, code-major
};

}  // namespace stakka
