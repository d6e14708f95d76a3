// Misses are played one at a time on one simulation game; the result is published with a release
// store, so a reader that sees the entry marked known also sees its bits.
#include "stakka/vector/CandidateMasks.h"

#include <stdexcept>

namespace stakka {

CandidateMasks& CandidateMasks::shared() {
    static CandidateMasks table;
    return table;
}

std::uint32_t CandidateMasks::measure(int code, int type) {
    std::lock_guard hold(simulatorLock);
    auto& entry = masks[static_cast<std::size_t>(code * TYPES + type)];
    if (const std::uint32_t known = entry.load(std::memory_order_acquire); (known & KNOWN) != 0)
        return known & ~KNOWN;
    if (!simulator) {
        simulator = std::make_unique<PlacementSimulator>();
        if (simulator->codes() != CODES || simulator->types() != TYPES)
            throw std::logic_error("the built game does not have the expected codes and pieces");
    }
    std::uint32_t mask = 0;
    for (const Placement& placement : simulator->candidates(code, type))
        mask |= 1u << (placement.rot * WIDTH + placement.mov);
    entry.store(mask | KNOWN, std::memory_order_release);
    return mask;
}

}  // namespace stakka
