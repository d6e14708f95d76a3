// Placement through the engine's own moves; the simulation game is replaced well before its
// landing counter would mark it finished, so no placement ever runs on a "dead" game, and it is
// replaced only between the candidate lists, whose tries hold its lock throughout (each of the
// engine's operations re-enters it at the cost of a compare). The table is built in blocks of
// board codes that the threads take in turn; each thread writes the lists of its codes straight
// into their own stretches of the table's storage (room for every rotation at every column), so
// the storage is first touched by the threads that fill it and the result does not depend on the
// threads.
#include "stakka/analysis/PlacementSimulator.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "stakka/game/PlacementMoves.h"
#include "stakka/platform/JoiningThread.h"

namespace stakka {

namespace {

// The width, refused by the engine's own check when it lies outside its range.
int checkedWidth(TwoSource& source, int width) {
    const ContourStakka probe(source, true, width);
    return probe.getWidth();
}

}  // namespace

PlacementSimulator::PlacementSimulator(int width)
    : geometry(checkedWidth(source, width)), noTypes(source.getNoTetrominos()) {
    for (int type = 0; type < noTypes; ++type) {
        rotationZero.push_back(
            &source.createBlock(std::make_unique<Tetromino>(source.getMaxBlockSize()), type));
    }
    scratch = std::make_unique<bool[]>(2 * static_cast<std::size_t>(geometry.cells()));
}

ContourStakka& PlacementSimulator::simulationGame(int landings) {
    if (!game || landingsOnGame + landings > FRESHGAMEEVERY) {
        game = std::make_unique<ContourStakka>(source, true, geometry.width());
        landingsOnGame = 0;
    }
    return *game;
}

std::unique_ptr<bool[]> PlacementSimulator::boardOf(int code) const {
    auto board = std::make_unique<bool[]>(static_cast<std::size_t>(geometry.cells()));
    geometry.fillBoard(static_cast<std::uint32_t>(code),
                       {board.get(), static_cast<std::size_t>(geometry.cells())});
    return board;
}

int PlacementSimulator::codeOf(std::span<const bool> board) const {
    if (board.size() < static_cast<std::size_t>(geometry.cells())) {
        return static_cast<int>(geometry.codeOf(board));
    }
    // The coded cells eight at a time: each is a byte of 0 or 1, and one multiplication gathers
    // the eight bytes of a word into eight bits.
    const bool* cells = board.data() + geometry.firstCodedCell();
    const int bits = geometry.codeBits();
    std::uint32_t code = 0;
    int k = 0;
    for (; k + 8 <= bits; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, cells + k, sizeof word);
        code |= static_cast<std::uint32_t>((word * 0x0102040810204080ULL) >> 56) << k;
    }
    for (; k < bits; ++k) code |= static_cast<std::uint32_t>(cells[k]) << k;
    return static_cast<int>(code);
}

PlacementSimulator::Outcome PlacementSimulator::play(int code, int type, int rot, int mov) {
    if (code < 0 || code >= codes() || type < 0 || type >= noTypes) {
        throw std::out_of_range("board code or piece type outside the game");
    }
    ContourStakka& sim = simulationGame(1);
    const std::span<bool> cells(scratch.get(), static_cast<std::size_t>(geometry.cells()));
    geometry.fillBoard(static_cast<std::uint32_t>(code), cells);
    return playOn(sim, cells, type, rot, mov);
}

PlacementSimulator::Outcome PlacementSimulator::playOn(ContourStakka& sim, std::span<bool> cells,
                                                       int type, int rot, int mov) {
    sim.setBlocks(cells);
    sim.setCurrentTetromino(rotationZero[static_cast<std::size_t>(type)]);
    PlacementMoves::play(sim, rot, mov);
    ++landingsOnGame;
    Outcome outcome{.column = sim.getXPos(),
                    .rows = BoardGeometry::rowsOf(sim.getReward()),
                    .next = codeOf(cells)};
    sim.resetXPos();
    for (int i = 0; i < geometry.firstCodedCell(); ++i) {
        if (cells[static_cast<std::size_t>(i)]) {
            throw std::logic_error("a landing left a cell above the bottom two rows");
        }
    }
    return outcome;
}

std::size_t PlacementSimulator::fillCandidates(int code, int type, Placement* out) {
    if (code < 0 || code >= codes() || type < 0 || type >= noTypes) {
        throw std::out_of_range("board code or piece type outside the game");
    }
    const auto cellCount = static_cast<std::size_t>(geometry.cells());
    const std::span<bool> cells(scratch.get(), cellCount);
    const std::span<bool> fresh(scratch.get() + cellCount, cellCount);
    geometry.fillBoard(static_cast<std::uint32_t>(code), fresh);
    ContourStakka& sim = simulationGame(mostCandidates());
    std::lock_guard hold(sim.getLock());
    std::size_t count = 0;
    for (int rot = 0; rot < BoardGeometry::ROTATIONS; ++rot) {
        for (int mov = 0; mov < geometry.width(); ++mov) {
            std::copy(fresh.begin(), fresh.end(), cells.begin());
            const Outcome outcome = playOn(sim, cells, type, rot, mov);
            if (outcome.column == mov) {
                out[count++] = Placement{.rot = static_cast<std::int8_t>(rot),
                                         .mov = static_cast<std::int8_t>(mov),
                                         .rows = static_cast<std::int8_t>(outcome.rows),
                                         .next = static_cast<std::uint32_t>(outcome.next)};
            }
        }
    }
    return count;
}

std::vector<Placement> PlacementSimulator::candidates(int code, int type) {
    std::vector<Placement> list(static_cast<std::size_t>(mostCandidates()));
    list.resize(fillCandidates(code, type, list.data()));
    return list;
}

TransitionTable PlacementSimulator::build(int threads) {
    constexpr int BLOCK = 64;  // board codes a thread takes at a time
    const auto most = static_cast<std::size_t>(mostCandidates());
    const auto slots = static_cast<std::size_t>(codes()) * static_cast<std::size_t>(noTypes);
    TransitionTable::Storage entries = TransitionTable::storage(slots * most);
    std::vector<std::uint8_t> counts(slots, 0);

    // Each block of codes is taken by exactly one thread, which alone writes its stretches of
    // entries and counts; the threads are joined before anything reads them.
    std::atomic<int> nextBlock{0};
    std::mutex failureLock;
    std::exception_ptr failure;  // guarded by failureLock
    const auto work = [&](PlacementSimulator& simulator) {
        try {
            for (int begin = nextBlock.fetch_add(BLOCK); begin < codes();
                 begin = nextBlock.fetch_add(BLOCK)) {
                for (int code = begin; code < std::min(begin + BLOCK, codes()); ++code) {
                    for (int type = 0; type < noTypes; ++type) {
                        const std::size_t s =
                            static_cast<std::size_t>(code) * static_cast<std::size_t>(noTypes) +
                            static_cast<std::size_t>(type);
                        counts[s] = static_cast<std::uint8_t>(
                            simulator.fillCandidates(code, type, entries.get() + s * most));
                    }
                }
            }
        } catch (...) {
            std::lock_guard hold(failureLock);
            if (!failure) failure = std::current_exception();
            nextBlock = codes();
        }
    };
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    const int wanted = threads > 0 ? threads : static_cast<int>(machine);
    const int helpers = std::min(wanted, (codes() + BLOCK - 1) / BLOCK) - 1;
    {
        std::vector<std::unique_ptr<PlacementSimulator>> simulators;
        std::vector<JoiningThread> running;
        for (int t = 0; t < helpers; ++t) {
            simulators.push_back(std::make_unique<PlacementSimulator>(geometry.width()));
            running.emplace_back(work, std::ref(*simulators.back()));
        }
        work(*this);
    }
    if (failure) std::rethrow_exception(failure);
    return TransitionTable(codes(), noTypes, mostCandidates(), std::move(counts),
                           std::move(entries));
}

}  // namespace stakka
