// Placement through the engine's own moves; the simulation game is replaced well before its
// landing counter would mark it finished, so no placement ever runs on a "dead" game.
#include "stakka/analysis/PlacementSimulator.h"

#include <stdexcept>

#include "stakka/game/PlacementMoves.h"

namespace stakka {

// Collects one rotation-0 piece per type, then asks a first simulation game for the well's size,
// from which the cell layout follows. A well 6 wide and 4 high with a height limit of 2 has 12
// coded cells, starting at cell 12. The scratch board can only be allocated once that size is
// known.
PlacementSimulator::PlacementSimulator() {
    noTypes = source.getNoTetrominos();
    for (int type = 0; type < noTypes; ++type) {
        rotationZero.push_back(
            &source.createBlock(std::make_unique<Tetromino>(source.getMaxBlockSize()), type));
    }
    ContourStakka& sim = simulationGame();
    width = sim.getWidth();
    height = sim.getHeight();
    codedCells = width * ContourStakka::HEIGHTLIMIT;
    firstCoded = width * height - codedCells;
    scratch = std::make_unique<bool[]>(static_cast<std::size_t>(width * height));
}

// Gives play() its game, made on first use and replaced after FRESHGAMEEVERY landings. A
// replacement destroys the old game, so a reference from here must not be kept across calls.
ContourStakka& PlacementSimulator::simulationGame() {
    if (!game || landingsOnGame >= FRESHGAMEEVERY) {
        game = std::make_unique<ContourStakka>(source, true);
        landingsOnGame = 0;
    }
    return *game;
}

std::unique_ptr<bool[]> PlacementSimulator::boardOf(int code) const {
    auto board = std::make_unique<bool[]>(static_cast<std::size_t>(width * height));
    for (int k = 0; k < codedCells; ++k) {
        // Cells before firstCoded stay false from make_unique. With firstCoded 12, code 5 (bits 0
        // and 2) fills cells 12 and 14.
        board[static_cast<std::size_t>(firstCoded + k)] = ((code >> k) & 1) != 0;
    }
    return board;
}

// Reverses boardOf. Cells missing from a short board count as empty, and cells above the coded
// rows are ignored, which is why play() checks those itself.
int PlacementSimulator::codeOf(std::span<const bool> board) const {
    int code = 0;
    for (int k = 0; k < codedCells && static_cast<std::size_t>(firstCoded + k) < board.size();
         ++k) {
        if (board[static_cast<std::size_t>(firstCoded + k)]) {
            code |= 1 << k;
        }
    }
    return code;
}

PlacementSimulator::Outcome PlacementSimulator::play(int code, int type, int rot, int mov) {
    if (code < 0 || code >= codes() || type < 0 || type >= noTypes) {
        throw std::out_of_range("board code or piece type outside the game");
    }
    ContourStakka& sim = simulationGame();
    // The game lands the piece on these same cells, so codeOf(cells) below reads the board it
    // left. Every cell is rewritten first, so nothing carries over from the previous placement.
    const std::span<bool> cells(scratch.get(), static_cast<std::size_t>(width * height));
    for (int i = 0; i < width * height; ++i) {
        cells[static_cast<std::size_t>(i)] =
            i >= firstCoded && ((code >> (i - firstCoded)) & 1) != 0;
    }
    sim.setBlocks(cells);
    sim.setCurrentTetromino(rotationZero[static_cast<std::size_t>(type)]);
    PlacementMoves::play(sim, rot, mov);
    ++landingsOnGame;
    // The column has to be read before resetXPos() below. A reward of minus twice ROWPENALTY reads
    // as 2 rows.
    Outcome outcome{.column = sim.getXPos(),
                    .rows = -sim.getReward() / ContourStakka::ROWPENALTY,
                    .next = codeOf(cells)};
    sim.resetXPos();
    // A code has no bits for these cells, so a filled one would silently vanish from next.
    for (int i = 0; i < firstCoded; ++i) {
        if (cells[static_cast<std::size_t>(i)]) {
            throw std::logic_error("a landing left a cell above the bottom two rows");
        }
    }
    return outcome;
}

std::vector<Placement> PlacementSimulator::candidates(int code, int type) {
    std::vector<Placement> list;
    for (int rot = 0; rot < ROTATIONS; ++rot) {
        for (int mov = 0; mov < width; ++mov) {
            const Outcome outcome = play(code, type, rot, mov);
            if (outcome.column == mov) {
                // next has 16 bits, which limits the coded cells to 16, a well 8 wide with two
                // coded rows.
                list.push_back(Placement{.rot = static_cast<std::int8_t>(rot),
                                         .mov = static_cast<std::int8_t>(mov),
                                         .rows = static_cast<std::int8_t>(outcome.rows),
                                         .next = static_cast<std::uint16_t>(outcome.next)});
            }
        }
    }
    return list;
}

// Adds candidates in the order they are tried, so a tie on the first candidate means the same in
// the table. At width 6 each code and type costs 24 landings, and one simulation game serves 375
// such pairs.
TransitionTable PlacementSimulator::build() {
    TransitionTable table(codes(), noTypes);
    for (int code = 0; code < codes(); ++code) {
        for (int type = 0; type < noTypes; ++type) {
            for (const Placement& placement : candidates(code, type)) {
                table.add(code, type, placement);
            }
        }
    }
    return table;
}

}  // namespace stakka
