// Placement through the engine's own moves; the simulation game is replaced well before its
// landing counter would mark it finished, so no placement ever runs on a "dead" game. The table
// is built in blocks of board codes that the threads take in turn; each thread writes the lists of
// its codes into their own stretch of one array (room for every rotation at every column), and
// one pass then closes the gaps, in code order, so that the result does not depend on the threads.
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
    scratch = std::make_unique<bool[]>(static_cast<std::size_t>(geometry.cells()));
}

ContourStakka& PlacementSimulator::simulationGame() {
    if (!game || landingsOnGame >= FRESHGAMEEVERY) {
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
    return static_cast<int>(geometry.codeOf(board));
}

PlacementSimulator::Outcome PlacementSimulator::play(int code, int type, int rot, int mov) {
    if (code < 0 || code >= codes() || type < 0 || type >= noTypes) {
        throw std::out_of_range("board code or piece type outside the game");
    }
    ContourStakka& sim = simulationGame();
    const std::span<bool> cells(scratch.get(), static_cast<std::size_t>(geometry.cells()));
    geometry.fillBoard(static_cast<std::uint32_t>(code), cells);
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
    std::size_t count = 0;
    for (int rot = 0; rot < BoardGeometry::ROTATIONS; ++rot) {
        for (int mov = 0; mov < geometry.width(); ++mov) {
            const Outcome outcome = play(code, type, rot, mov);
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
    std::vector<Placement> entries(slots * most);
    std::vector<std::uint32_t> counts(slots, 0);

    // Each block of codes is taken by exactly one thread, which alone writes its stretches of
    // entries and counts; the threads are joined before anything reads them.
    std::atomic<int> nextBlock{0};
    std::mutex failureLock;
    std::exception_ptr failure;  // guarded by failureLock
    const auto work = [&](PlacementSimulator& simulator) {
        try {
            for (int first = nextBlock.fetch_add(BLOCK); first < codes();
                 first = nextBlock.fetch_add(BLOCK)) {
                for (int code = first; code < std::min(first + BLOCK, codes()); ++code) {
                    for (int type = 0; type < noTypes; ++type) {
                        const std::size_t s = static_cast<std::size_t>(code * noTypes + type);
                        counts[s] = static_cast<std::uint32_t>(
                            simulator.fillCandidates(code, type, entries.data() + s * most));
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

    // Close the gaps: every list moves down to where the lists before it end.
    std::vector<std::uint32_t> begin(slots + 1, 0);
    std::size_t end = 0;
    for (std::size_t s = 0; s < slots; ++s) {
        begin[s] = static_cast<std::uint32_t>(end);
        if (end != s * most) {
            std::memmove(entries.data() + end, entries.data() + s * most,
                         counts[s] * sizeof(Placement));
        }
        end += counts[s];
    }
    begin[slots] = static_cast<std::uint32_t>(end);
    entries.resize(end);
    return TransitionTable(codes(), noTypes, std::move(begin), std::move(entries));
}

}  // namespace stakka
