// Expected SARSA's target: the next decision's entries weighted by the exploring choice.
#include "stakka/learn/ExpectedSarsa.h"

#include <limits>

namespace stakka {

double ExpectedSarsa::nextValue(std::uint32_t code, int piece, double exploreChance) const {
    double best = std::numeric_limits<double>::infinity();
    double sum = 0.0;
    // The offset of the board and piece is taken once here, so the loop adds only each placement's
    // own share.
    const double* const values = table.data() + entryOf(code, piece);
    const auto candidates = transitions.candidates(static_cast<int>(code), piece);
    for (const Placement& placement : candidates) {
        const double value = values[entryOf(0, 0, placement)];
        sum += value;
        if (value < best) best = value;
    }
    if (candidates.empty()) return 0.0;
    // The least entry is the greedy one. Entries 2 and 4 with an exploring chance of 0.1 give 0.9
    // x 2 + 0.1 x 6 / 2 = 2.1.
    return (1.0 - exploreChance) * best +
           exploreChance * sum / static_cast<double>(candidates.size());
}

}  // namespace stakka
