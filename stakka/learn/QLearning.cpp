// Q-learning's target: the least entry of the next decision.
#include "stakka/learn/QLearning.h"

#include <limits>

namespace stakka {

double QLearning::nextValue(std::uint32_t code, int piece, double) const {
    double best = std::numeric_limits<double>::infinity();
    const double* const values = table.data() + entryOf(code, piece);
    for (const Placement& placement : transitions.candidates(static_cast<int>(code), piece)) {
        const double value = values[entryOf(0, 0, placement)];
        if (value < best) best = value;
    }
    return best;
}

}  // namespace stakka
