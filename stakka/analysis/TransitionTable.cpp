// Storage of the candidate lists and the reachability search over them.
#include "stakka/analysis/TransitionTable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace stakka {

TransitionTable::TransitionTable(int codes, int types)
    : noCodes(std::max(codes, 1)),
      noTypes(std::max(types, 1)),
      begin(static_cast<std::size_t>(noCodes) * static_cast<std::size_t>(noTypes) + 1, 0) {}

TransitionTable::TransitionTable(int codes, int types, std::vector<std::uint32_t> offsets,
                                 std::vector<Placement> placements)
    : noCodes(std::max(codes, 1)),
      noTypes(std::max(types, 1)),
      begin(std::move(offsets)),
      entries(std::move(placements)) {
    const std::size_t slots = static_cast<std::size_t>(noCodes) * static_cast<std::size_t>(noTypes);
    if (begin.size() != slots + 1 || begin.front() != 0 || begin.back() != entries.size() ||
        !std::is_sorted(begin.begin(), begin.end())) {
        throw std::invalid_argument("the list offsets do not fit the transition table");
    }
    for (const Placement& placement : entries) {
        if (placement.next >= static_cast<std::uint32_t>(noCodes)) {
            throw std::out_of_range("placement outside the transition table");
        }
    }
}

std::size_t TransitionTable::slot(int code, int type) const {
    return static_cast<std::size_t>(code) * static_cast<std::size_t>(noTypes) +
           static_cast<std::size_t>(type);
}

void TransitionTable::add(int code, int type, Placement placement) {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes ||
        placement.next >= static_cast<std::uint32_t>(noCodes)) {
        throw std::out_of_range("placement outside the transition table");
    }
    const std::size_t s = slot(code, type);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(begin[s + 1]), placement);
    for (std::size_t later = s + 1; later < begin.size(); ++later) {
        ++begin[later];
    }
}

std::span<const Placement> TransitionTable::candidates(int code, int type) const {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) {
        return {};
    }
    const std::size_t s = slot(code, type);
    return std::span<const Placement>(entries).subspan(begin[s], begin[s + 1] - begin[s]);
}

std::size_t TransitionTable::bytes() const {
    return begin.capacity() * sizeof(std::uint32_t) + entries.capacity() * sizeof(Placement);
}

std::vector<int> TransitionTable::reachableFrom(int start) const {
    return reachableFrom(
        start, [](int, int, std::span<const Placement> candidates) { return candidates; });
}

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
                    seen[placement.next] = true;
                    pending.push_back(placement.next);
                }
            }
        }
    }
    std::vector<int> reached;
    for (int code = 0; code < noCodes; ++code) {
        if (seen[static_cast<std::size_t>(code)]) {
            reached.push_back(code);
        }
    }
    return reached;
}

}  // namespace stakka
