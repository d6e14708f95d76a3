#include "stakka/analysis/TransitionTables.h"

#include <stdexcept>
#include <string>

#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {

const TransitionTable& TransitionTables::of(int width) {
    if (width < ContourStakka::MINFULLWIDTH || width > ContourStakka::MAXFULLWIDTH)
        throw std::invalid_argument(
            "width must be in " + std::to_string(ContourStakka::MINFULLWIDTH) + ".." +
            std::to_string(ContourStakka::MAXFULLWIDTH) + ", got " + std::to_string(width));
    std::lock_guard hold(lock);
    std::unique_ptr<const TransitionTable>& table = tables[width];
    if (!table)
        table =
            std::make_unique<const TransitionTable>(PlacementSimulator(width).build(buildThreads));
    return *table;
}

TransitionTables& TransitionTables::shared() {
    static TransitionTables store;
    return store;
}

}  // namespace stakka
