/*
 * Hands out one transition table per well width and refuses a build that would not fit in memory.
 * A request first has its width checked, then looks in the map under the lock, and only a width
 * without a table goes on to be built. The build compares an upper estimate of the bytes with the
 * memory still free before it starts the simulator. The estimate also covers the solver that later
 * works on the table, so a table is not built only for its solution to fail for lack of room.
 */
#include "stakka/analysis/TransitionTables.h"

#include <new>
#include <stdexcept>
#include <string>

#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/platform/MemoryLimit.h"

namespace stakka {

const TransitionTable& TransitionTables::of(int width) {
    if (width < ContourStakka::MINFULLWIDTH || width > ContourStakka::MAXFULLWIDTH)
        throw std::invalid_argument(
            "width must be in " + std::to_string(ContourStakka::MINFULLWIDTH) + ".." +
            std::to_string(ContourStakka::MAXFULLWIDTH) + ", got " + std::to_string(width));
    // The lock is held through the build: a second caller for the same width waits and finds the
    // table ready, and callers for other widths wait as well.
    std::lock_guard hold(lock);
    // A new width gets a null entry first. If the build throws, it stays null and the next call
    // tries again.
    std::unique_ptr<const TransitionTable>& table = tables[width];
    if (!table) table = std::make_unique<const TransitionTable>(build(width, buildThreads));
    return *table;
}

namespace {

std::string analysisText(int width) {
    return "the exact analysis of a well of " + std::to_string(width) + " columns";
}

}  // namespace

std::uint64_t TransitionTables::bytesNeeded(int width) {
    if (width < ContourStakka::MINFULLWIDTH || width > ContourStakka::MAXFULLWIDTH) return 0;
    // Two rows of width cells make 2 * width bits, so 6 columns give 4096 codes.
    const std::uint64_t codes = std::uint64_t{1} << (2 * width);
    const std::uint64_t slots = codes * TwoSource::PIECETYPES;
    const std::uint64_t candidates = slots * BoardGeometry::ROTATIONS * width;
    // The table: every slot's room, its count and its offset.
    const std::uint64_t table = candidates * sizeof(Placement) + 2 * slots * sizeof(std::uint32_t);
    // The solver: rows and next code per candidate, an offset and a choice per slot, and per
    // code its index, two values in the iteration and one in the result.
    const std::uint64_t solver = candidates * (sizeof(std::uint8_t) + sizeof(std::uint32_t)) +
                                 2 * slots * sizeof(std::uint32_t) +
                                 codes * (sizeof(int) + 3 * sizeof(double));
    return table + solver;
}

std::optional<std::string> TransitionTables::memoryProblem(int width,
                                                           std::optional<int> codedWidth) {
    return memoryProblem(width, codedWidth, availableMemoryBytes());
}

std::optional<std::string> TransitionTables::memoryProblem(
    int width, std::optional<int> codedWidth, std::optional<std::uint64_t> memoryFree) {
    // A coded width equal to the well's own adds nothing to the sum.
    const bool narrower = codedWidth && *codedWidth < width;
    const std::uint64_t bytes = bytesNeeded(width) + (narrower ? bytesNeeded(*codedWidth) : 0);
    const auto shortfall = memoryShortfall(bytes, memoryFree);
    if (!shortfall) return std::nullopt;
    return analysisText(width) +
           (narrower ? " and of its sub-wells of " + std::to_string(*codedWidth) + " columns"
                     : "") +
           " needs " + *shortfall;
}

TransitionTable TransitionTables::build(int width, int threads) {
    if (const auto problem = memoryProblem(width)) throw std::runtime_error(*problem);
    try {
        return PlacementSimulator(width).build(threads);
    } catch (const std::bad_alloc&) {
        // Free memory can shrink between the check and the allocation, so a failure here is still
        // reported with the width and the estimate.
        throw std::runtime_error(analysisText(width) + " (" + byteCountText(bytesNeeded(width)) +
                                 ") could not be allocated");
    }
}

TransitionTables& TransitionTables::shared() {
    static TransitionTables store;
    return store;
}

}  // namespace stakka
