// Construction of the three reference policies, and reachability under a policy.
#include "stakka/analysis/Policy.h"

#include <limits>

namespace stakka {

// Starting every entry at UNIFORM makes uniform() complete as built, and leaves lists without
// candidates uniform in the other policies.
Policy::Policy(int codes, int types)
    : noCodes(codes),
      noTypes(types),
      choices(static_cast<std::size_t>(codes) * static_cast<std::size_t>(types), UNIFORM) {}

Policy Policy::uniform(const TransitionTable& table) {
    return Policy(table.codes(), table.types());
}

Policy Policy::myopic(const TransitionTable& table) {
    Policy policy(table.codes(), table.types());
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const auto list = table.candidates(code, type);
            int best = UNIFORM;
            for (std::size_t i = 0; i < list.size(); ++i) {
                // UNIFORM doubles as "nothing chosen yet", so the first candidate is taken
                // unconditionally. The strict comparison then keeps the earliest on ties: rows 1,
                // 0, 0 choose index 1.
                if (best == UNIFORM || list[i].rows < list[static_cast<std::size_t>(best)].rows) {
                    best = static_cast<int>(i);
                }
            }
            policy.setChoice(code, type, best);
        }
    }
    return policy;
}

// Works like myopic() but adds the value of the board left behind, so removing a row now can win
// if it leads to a better code. Rows 0 with value 1.5 costs 1.5 and loses to rows 1 with value
// 0.2, which costs 1.2. A values vector too short for a next code makes at() throw
// std::out_of_range.
Policy Policy::greedy(const TransitionTable& table, const std::vector<double>& values) {
    Policy policy(table.codes(), table.types());
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const auto list = table.candidates(code, type);
            int best = UNIFORM;
            double bestCost = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < list.size(); ++i) {
                const double cost = list[i].rows + values.at(list[i].next);
                if (best == UNIFORM || cost < bestCost) {
                    best = static_cast<int>(i);
                    bestCost = cost;
                }
            }
            policy.setChoice(code, type, best);
        }
    }
    return policy;
}

int Policy::choice(int code, int type) const {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) {
        return UNIFORM;
    }
    // With 5 types, code 2 and type 3 lie at 2 * 5 + 3 = 13.
    return choices[static_cast<std::size_t>(code) * static_cast<std::size_t>(noTypes) +
                   static_cast<std::size_t>(type)];
}

void Policy::setChoice(int code, int type, int index) {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) {
        return;
    }
    choices[static_cast<std::size_t>(code) * static_cast<std::size_t>(noTypes) +
            static_cast<std::size_t>(type)] = index;
}

// Runs the table's search with each list narrowed to what this policy may play: the whole list for
// a uniform choice, a span of one for a fixed one. The size test also covers empty lists, so
// subspan() is not asked for an element past the end.
std::vector<int> Policy::reachableFrom(const TransitionTable& table, int start) const {
    return table.reachableFrom(
        start, [this](int code, int type, std::span<const Placement> candidates) {
            const int chosen = choice(code, type);
            if (chosen == UNIFORM || chosen >= static_cast<int>(candidates.size())) {
                return candidates;
            }
            return candidates.subspan(static_cast<std::size_t>(chosen), 1);
        });
}

}  // namespace stakka
