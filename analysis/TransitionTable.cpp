// Storage of the candidate lists and the reachability search over them.
#include "stakka/analysis/TransitionTable.h"

#include <algorithm>
#include <stdexcept>

namespace stakka {

// lists is sized from the clamped members, not the arguments, which relies on noCodes and noTypes
// being declared before it.
TransitionTable::TransitionTable(int codes, int types)
    : noCodes(std::max(codes, 1)),
      noTypes(std::max(types, 1)),
      lists(static_cast<std::size_t>(noCodes) * static_cast<std::size_t>(noTypes)) {}

std::size_t TransitionTable::slot(int code, int type) const {
    return static_cast<std::size_t>(code) * static_cast<std::size_t>(noTypes) +
           static_cast<std::size_t>(type);
}

void TransitionTable::add(int code, int type, Placement placement) {
    // Checking next here is what lets reachableFrom() index its seen flags without a test of its
    // own.
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes || placement.next >= noCodes) {
        throw std::out_of_range("placement outside the transition table");
    }
    lists[slot(code, type)].push_back(placement);
}

// The span points into the stored list, so a later add() to the same code and type can leave it
// dangling.
std::span<const Placement> TransitionTable::candidates(int code, int type) const {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) {
        return {};
    }
    return lists[slot(code, type)];
}

std::size_t TransitionTable::size() const {
    std::size_t total = 0;
    for (const auto& list : lists) {
        total += list.size();
    }
    return total;
}

std::vector<int> TransitionTable::reachableFrom(int start) const {
    return reachableFrom(
        start, [](int, int, std::span<const Placement> candidates) { return candidates; });
}

// Searches depth first from start, asking playable at every code and type which candidates count.
// The result does not depend on the visiting order, because it is read from the flags at the end.
std::vector<int> TransitionTable::reachableFrom(int start, const Playable& playable) const {
    if (start < 0 || start >= noCodes) {
        return {};
    }
    std::vector<bool> seen(static_cast<std::size_t>(noCodes), false);
    std::vector<int> pending{start};
    seen[static_cast<std::size_t>(start)] = true;
    while (!pending.empty()) {
        const int code = pending.back();
        pending.pop_back();
        for (int type = 0; type < noTypes; ++type) {
            for (const Placement& placement : playable(code, type, candidates(code, type))) {
                if (!seen[placement.next]) {
                    // Marking a code when it is pushed, not when it is popped, puts each code on
                    // the stack at most once, so the search ends even when boards lead back to
                    // each other.
                    seen[placement.next] = true;
                    pending.push_back(placement.next);
                }
            }
        }
    }
    // Walking the flags by code gives the ascending order without a sort.
    std::vector<int> reached;
    for (int code = 0; code < noCodes; ++code) {
        if (seen[static_cast<std::size_t>(code)]) {
            reached.push_back(code);
        }
    }
    return reached;
}

}  // namespace stakka
