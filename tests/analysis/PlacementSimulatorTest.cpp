// The transition table's entries against wells drawn by hand and against direct play on a real
// game, which places pieces on its own board through the same moves.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"
#include "support/WellPicture.h"

namespace stakka {
namespace {

using testing::WellPicture;
using Rows = testing::BottomRows;

// One drawn landing: the two bottom rows before and after, the placement asked for, and the number
// of rows pushed out at the height limit. Rows cleared by completion do not count in rows, so a
// case can end with an empty well and rows 0.
struct WellCase {
    const char* name;
    Rows before;
    int type;
    int rot;
    int mov;
    Rows after;
    int rows;
};

// Both the order of events and the cost are pinned down here. In the fifth case the standing pair
// fills the gap in the upper row and reaches into a third. Clearing the full row first leaves two
// rows and costs 0; applying the limit first would have cost a row.
TEST(PlacementSimulatorTest, LandingsOnDrawnWells) {
    const WellCase cases[] = {
        {"single cell falls to the floor",
         {"......", "......"},
         TwoSource::SINGLEBLOCK,
         0,
         3,
         {"......", "...#.."},
         0},
        {"pair completes the bottom row, cleared for free",
         {"......", "##..##"},
         TwoSource::DOUBLEBLOCK,
         0,
         2,
         {"......", "......"},
         0},
        {"third row pushes the bottom row out",
         {"#.....", "#....."},
         TwoSource::SINGLEBLOCK,
         0,
         0,
         {"#.....", "#....."},
         1},
        {"square on a tower of two costs two rows",
         {"#.....", "#....."},
         TwoSource::SQUAREBLOCK,
         0,
         0,
         {"##....", "##...."},
         2},
        {"completed row is cleared before the height limit",
         {".#####", "#....."},
         TwoSource::DOUBLEBLOCK,
         1,
         0,
         {"#.....", "#....."},
         0},
        {"four turns bring the pair back to lying",
         {"......", "......"},
         TwoSource::DOUBLEBLOCK,
         4,
         4,
         {"......", "....##"},
         0},
    };
    // One simulator serves every case, so a well left by one landing must not show up in the next.
    PlacementSimulator simulator;
    for (const WellCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = simulator.play(WellPicture::code(c.before), c.type, c.rot, c.mov);
        // The column reached equals the one asked for only if no wall stopped the piece, so this
        // also confirms that the drawn case was really played.
        EXPECT_EQ(outcome.column, c.mov);
        EXPECT_EQ(outcome.rows, c.rows);
        EXPECT_EQ(outcome.next, WellPicture::code(c.after));
    }
}

TEST(PlacementSimulatorTest, CandidatesLeaveOutTriesStoppedByTheRightWall) {
    PlacementSimulator simulator;
    ASSERT_EQ(simulator.types(), 5);
    ASSERT_EQ(simulator.codes(), 4096);
    struct Count {
        int type;
        std::size_t candidates;
    };
    // A single cell reaches all six columns in every rotation; the square only five; the pair
    // five lying and six standing.
    for (const Count& c : {Count{TwoSource::SINGLEBLOCK, 24}, Count{TwoSource::SQUAREBLOCK, 20},
                           Count{TwoSource::DOUBLEBLOCK, 22}}) {
        // The expected counts add up over four rotations: 4 x 6 = 24 for the single cell, 4 x 5 =
        // 20 for the square, and 2 x 5 + 2 x 6 = 22 for the pair.
        SCOPED_TRACE(c.type);
        const auto list = simulator.candidates(0, c.type);
        EXPECT_EQ(list.size(), c.candidates);
        // Strictly rising keys mean rotation first, then column, with no duplicates: rotation 0
        // column 5 has key 5, rotation 1 column 0 has key 6.
        for (std::size_t i = 1; i < list.size(); ++i) {
            EXPECT_LT(list[i - 1].rot * 6 + list[i - 1].mov, list[i].rot * 6 + list[i].mov)
                << "player order";
        }
    }
    // The square is two wide, so a try for column 5 ends at 4. This mismatch between column asked
    // and column reached marks a try that is no candidate.
    EXPECT_EQ(simulator.play(0, TwoSource::SQUAREBLOCK, 0, 5).column, 4);
}

// Plays (code, type, rot, mov) on a real game: its own board, its own piece set.
struct RealPlay {
    int rows;
    int next;
};

class DirectPlay {
  public:
    // Draws from the game's own source until five different types have turned up. emplace ignores
    // a type already held, so repeats do no harm. The map keeps bare pointers to the drawn pieces
    // and relies on the game's source keeping them alive.
    DirectPlay() {
        auto set = std::make_unique<TwoSource>();
        set->seed(11);
        game = std::make_unique<ContourStakka>(std::move(set));
        while (pieces.size() < 5) {
            const Tetromino& piece = game->getSource().newBlock();
            pieces.emplace(piece.tetType, &piece);
        }
    }

    // Overwrites the whole board and sets the piece before each landing, so results do not depend
    // on earlier calls. A game that died in an earlier landing is restarted first, and the board
    // is written after that.
    RealPlay play(int code, int type, int rot, int mov) {
        if (game->isDead()) {
            game->restartStakka();
        }
        const std::span<bool> board = game->getBlocks();
        for (std::size_t i = 0; i < board.size(); ++i) {
            // Bit k of the code is cell 12 + k, and the first twelve cells are emptied. The test i
            // >= 12 must come first, because i - 12 would wrap around for smaller i.
            board[i] = i >= 12 && ((code >> (i - 12)) & 1) != 0;
        }
        game->setCurrentTetromino(pieces.at(type));
        game->resetXPos();
        PlacementMoves::play(*game, rot, mov);
        int next = 0;
        // Reads the code back through the same span, with the same cell-to-bit mapping as the
        // write above.
        for (int k = 0; k < 12; ++k) {
            next |= board[static_cast<std::size_t>(12 + k)] ? 1 << k : 0;
        }
        // The reward is negative, 100 per row: -200 becomes 2 rows.
        return {-game->getReward() / 100, next};
    }

  private:
    std::unique_ptr<ContourStakka> game;
    std::map<int, const Tetromino*> pieces;
};

TEST(PlacementSimulatorTest, AgreesWithDirectPlayOnARealGameForSampledBoards) {
    PlacementSimulator simulator;
    DirectPlay real;
    std::mt19937 draw(2024);
    // Fixed boards first: empty, both rows full, and each row in turn lacking only its first cell.
    // The set drops duplicate draws, so the loop runs until 40 distinct codes are held.
    std::set<int> codes{0, 4095, 0b111110'000000, 0b000000'111110};
    while (codes.size() < 40) {
        codes.insert(static_cast<int>(draw() % 4096));
    }
    for (const int code : codes) {
        for (int type = 0; type < simulator.types(); ++type) {
            // Only listed candidates are replayed here; whether the list itself is right is left
            // to the comparison with the player's enumeration.
            for (const Placement& p : simulator.candidates(code, type)) {
                const RealPlay direct = real.play(code, type, p.rot, p.mov);
                ASSERT_EQ(p.rows, direct.rows) << "code " << code << " type " << type << " rot "
                                               << int{p.rot} << " mov " << int{p.mov};
                ASSERT_EQ(p.next, direct.next) << "code " << code << " type " << type << " rot "
                                               << int{p.rot} << " mov " << int{p.mov};
            }
        }
    }
}

// The exact solution is the player's optimum only if it plays the player's candidates. The player's
// own enumeration on a real game holding the same board and piece gives, per candidate, its
// rotation and column, its reward and (from a value table that holds every entry's index) the
// state-action index, whose low bits are the board code after the landing.
TEST(PlacementSimulatorTest, CandidatesAreThePlayersOwn) {
    PlacementSimulator simulator;
    auto set = std::make_unique<TwoSource>();
    set->seed(3);
    // The pieces are fetched before the set moves into the game. Moving the unique_ptr hands over
    // ownership without relocating the set, so pointers to pieces it holds stay valid.
    const std::vector<const Tetromino*> rotationZero = [&] {
        std::vector<const Tetromino*> pieces;
        for (int type = 0; type < set->getNoTetrominos(); ++type) {
            pieces.push_back(
                &set->createBlock(std::make_unique<Tetromino>(set->getMaxBlockSize()), type));
        }
        return pieces;
    }();
    ContourStakka game(std::move(set));
    ContourRLGuru player(game);
    const std::span<double> table = player.getValuesForTest();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Each entry holds its own index, so the value the player looks up reveals which entry it
        // read. Doubles hold whole numbers of this size exactly.
        table[i] = static_cast<double>(i);
    }
    const std::span<bool> board = game.getBlocks();
    // Takes codes 0 to 63 one by one, then every 37th (64, 101, 138 and so on), an odd step that
    // varies the bits of both rows.
    for (int code = 0; code < simulator.codes(); code += code < 64 ? 1 : 37) {
        for (int type = 0; type < simulator.types(); ++type) {
            SCOPED_TRACE("code " + std::to_string(code) + ", type " + std::to_string(type));
            for (std::size_t i = 0; i < board.size(); ++i) {
                board[i] = i >= 12 && ((code >> (i - 12)) & 1) != 0;
            }
            game.setCurrentTetromino(rotationZero[static_cast<std::size_t>(type)]);
            ContourRLGuru::CandidateList list;
            player.findTransitions(list);

            std::vector<Placement> players;
            for (const ContourRLGuru::PosMovRot& candidate : list) {
                const auto index = static_cast<int>(candidate.value);
                // The quotient encodes type, column and rotation. With five types and a reduced
                // width of six, type 2 at column 3 in rotation 1 gives 2 + 5 x (3 + 6 x 1) = 47.
                ASSERT_EQ(index / player.ZANTHSPACE,
                          type + player.NUMTETROMINOS *
                                     (candidate.mov + player.REDUCEDWIDTH * candidate.rot));
                players.push_back(Placement{
                    .rot = static_cast<std::int8_t>(candidate.rot),
                    .mov = static_cast<std::int8_t>(candidate.mov),
                    .rows = static_cast<std::int8_t>(-candidate.reward / ContourStakka::ROWPENALTY),
                    .next = static_cast<std::uint16_t>(index % player.ZANTHSPACE)});
            }
            // Comparing whole vectors checks length and order as well as each placement, so a
            // missing, extra or reordered candidate fails too.
            ASSERT_EQ(simulator.candidates(code, type), players);
        }
    }
}

}  // namespace
}  // namespace stakka
