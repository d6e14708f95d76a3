// The game engine: construction of real and simulation games, motion and turning at walls and
// cells, landing with row clearing and the height limit, the landing counter and game over, the
// board features and the console rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pieces/PieceTestSupport.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TetrominoSource.h"
#include "stakka/pieces/TwoSource.h"
#include "support/StreamCapture.h"
#include "support/WellPicture.h"

namespace stakka {
namespace {

using testing::Rows;
using testing::StreamCapture;
using testing::WellPicture;

// Rows are written from the top of the well to the bottom, with '.' for a free cell and '#' for a
// filled one. The tests use this picture both to clear a board before a setup and as the expected
// result of a landing that leaves nothing behind.
constexpr Rows EMPTY_WELL{"......", "......", "......", "......"};

// Each test gets a fresh real game with its own board, and a simulation that borrows the game's
// piece set and plays on simWell once setBlocks has handed it over. Because both games draw on one
// set, the records returned by piece() suit either of them and can be compared by address.
class ContourStakkaTest : public ::testing::Test {
  protected:
    // A seeded small-piece set whose rotation-0 records exist before any game draws from it, so
    // that a test can fetch any piece in any rotation without depending on the draw.
    static std::unique_ptr<TetrominoSet> preparedSet(std::vector<const Tetromino*>& first) {
        // The set is kept as its concrete type for seeding and building, and becomes a pointer to
        // the base class only on return, when ownership passes to the game under construction.
        auto set = std::make_unique<TwoSource>();
        set->seed(424242);
        // Fills the fixture's list through the reference. The pointers stay good after the set is
        // moved into the game, since moving a unique_ptr hands over the object without relocating
        // it.
        first = testing::buildRotationZero(*set);
        return set;
    }

    const Tetromino& piece(int type, int rot) {
        // Starts from the rotation-0 record of the type and turns it within the game's own set.
        // Asking twice for the same type and rotation must give the same address, as several tests
        // compare the falling piece with the result of this call.
        return testing::turned(game.getSource(), *first[static_cast<std::size_t>(type)], rot);
    }

    // Repeats DOWN until the piece lands; the number of DOWN calls it took.
    static int drop(StakkaGame& g) {
        // Five calls are enough from the spawn row, four to reach the floor and one to land, so
        // twenty is only a bound that keeps a piece that never lands from hanging the test.
        for (int calls = 1; calls <= 20; ++calls)
            if (g.move(StakkaGame::DOWN)) return calls;
        // Returning 0 after the failure keeps callers that expect a call count, such as 5, failing
        // as well.
        ADD_FAILURE() << "the piece never landed";
        return 0;
    }

    // Lands the piece on the real game from the spawn position, moved right by x columns.
    void land(int type, int rot, int x) {
        // The steps to the right are counted from column 0, and at row 0 the box is wholly above
        // the well, where only walls can stop it. A failed assertion here leaves this helper but
        // not the calling test.
        ASSERT_EQ(game.getXPos(), 0);
        ASSERT_EQ(game.getYPos(), 0);
        // Replaces whatever piece the seeded draw made the falling one, while the waiting piece
        // stays as it was and becomes the next one after the landing.
        game.setCurrentTetromino(&piece(type, rot));
        for (int i = 0; i < x; ++i) game.move(StakkaGame::RIGHT);
        // Catches a column the piece can't reach: a refused step leaves the position unchanged, so
        // the landing would otherwise be tested in the wrong place without notice.
        ASSERT_EQ(game.getXPos(), x);
        drop(game);
    }

    // Puts the piece at (x, y) on the simulation game's board, then draws the well around it.
    void placeAt(const Rows& rows, int type, int rot, int x, int y) {
        // The board is emptied first so that no cell left by an earlier case can stop the piece or
        // land it on its way to (x, y). Drawing the wanted well afterwards even allows cells
        // underneath the piece.
        WellPicture::paint(simWell.cells(), EMPTY_WELL);
        sim.setBlocks(simWell.cells());
        sim.setCurrentTetromino(&piece(type, rot));
        sim.resetXPos();
        sim.resetYPos();
        for (int i = 0; i < x; ++i) sim.move(StakkaGame::RIGHT);
        // The row is the one just below the box, so y = 4 puts a two-row box on rows 2 and 3. Four
        // steps down reach the floor without landing; a fifth would merge the piece into the
        // board.
        for (int i = 0; i < y; ++i) sim.move(StakkaGame::DOWN);
        ASSERT_EQ(sim.getXPos(), x);
        ASSERT_EQ(sim.getYPos(), y);
        WellPicture::paint(simWell.cells(), rows);
    }

    // Pictures are compared as rows of text, so a failed expectation shows the whole well rather
    // than a single differing cell.
    std::vector<std::string> realWell() { return WellPicture::draw(game.getBlocks(), 6); }

    // Must be declared before game: members are initialised in order of declaration, and game's
    // initialiser calls preparedSet, which writes into this vector.
    std::vector<const Tetromino*> first;
    ContourStakka game{preparedSet(first)};
    // Borrows the set that game owns, so it is declared after game and is destroyed before it.
    ContourStakka sim{game.getSource(), false};
    // Storage for the simulation's board. The simulation doesn't know it until a test or placeAt
    // calls setBlocks.
    WellPicture simWell{EMPTY_WELL};
};

// ---- Construction and state ---------------------------------------------------------------

TEST_F(ContourStakkaTest, NewRealGameIsEmptyAndPlaying) {
    // Built with the default constructor, without the fixture's set or seed, so the test checks
    // that both pieces exist and are unturned but not which types were drawn.
    ContourStakka fresh;
    EXPECT_EQ(WellPicture::draw(fresh.getBlocks(), 6), WellPicture::draw(EMPTY_WELL));
    EXPECT_EQ(fresh.getBlocks().size(), 24u);
    EXPECT_EQ(fresh.getXPos(), 0);
    EXPECT_EQ(fresh.getYPos(), 0);
    EXPECT_EQ(fresh.getScore(), 0);
    EXPECT_EQ(fresh.getReward(), 0);
    EXPECT_FALSE(fresh.isDead());
    EXPECT_FALSE(fresh.isConceptual());
    EXPECT_EQ(fresh.getWidth(), 6);
    EXPECT_EQ(fresh.getHeight(), 4);
    EXPECT_EQ(fresh.getMaxBlockSize(), 2);
    EXPECT_EQ(fresh.getNoTetrominos(), 5);
    EXPECT_EQ(fresh.getBlockCount(), 0);
    ASSERT_NE(fresh.getCurrentTetromino(), nullptr);
    ASSERT_NE(fresh.getNextTetromino(), nullptr);
    EXPECT_EQ(fresh.getCurrentTetromino()->tetRot, 0);
    EXPECT_EQ(fresh.getNextTetromino()->tetRot, 0);
}

TEST_F(ContourStakkaTest, FallingPieceIsTheFirstDrawAndTheWaitingPieceTheSecond) {
    auto set = std::make_unique<TwoSource>();
    set->seed(99);
    // A second set with the same seed repeats the draws of the first, which foretells the game's
    // pieces without looking into the game. The first draw has to be the falling piece and the
    // second the waiting one.
    TwoSource twin;
    twin.seed(99);
    const int firstType = twin.newBlock().tetType;
    const int secondType = twin.newBlock().tetType;
    ContourStakka seeded(std::move(set));
    EXPECT_EQ(seeded.getCurrentTetromino()->tetType, firstType);
    EXPECT_EQ(seeded.getNextTetromino()->tetType, secondType);
}

TEST_F(ContourStakkaTest, RealGameNeedsAPieceSet) {
    EXPECT_THROW(ContourStakka(std::unique_ptr<TetrominoSet>()), std::invalid_argument);
}

TEST_F(ContourStakkaTest, SimulationGameHasNoBoardOrPieceUntilGiven) {
    // The flag picks between two width constants that are both 6 here. The loop checks the
    // constant and the number, so a change to either width shows up.
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "reduced");
        ContourStakka s(game.getSource(), full);
        EXPECT_EQ(s.getWidth(), full ? ContourStakka::FULLWIDTH : ContourStakka::CONCEPTUALWIDTH);
        EXPECT_EQ(s.getWidth(), 6);
        EXPECT_TRUE(s.isConceptual());
        EXPECT_EQ(&s.getSource(), &game.getSource());
        EXPECT_EQ(s.getMaxBlockSize(), 2);
        EXPECT_EQ(s.getCurrentTetromino(), nullptr);
        EXPECT_EQ(s.getNextTetromino(), nullptr);
        EXPECT_TRUE(s.getBlocks().empty());
        EXPECT_EQ(s.getXPos(), 0);
        EXPECT_EQ(s.getYPos(), 0);
        EXPECT_EQ(s.getReward(), 0);
        EXPECT_EQ(s.getScore(), 0);
        EXPECT_FALSE(s.isDead());
    }
}

TEST_F(ContourStakkaTest, RestartClearsTheSameBoardAndKeepsTheReward) {
    // Keeps a view of the board from before the restart, to show later that the restart empties
    // the same storage instead of replacing it.
    const std::span<bool> held = game.getBlocks();
    WellPicture::paint(held, {"......", "......", "#.....", "#....."});
    land(TwoSource::SINGLEBLOCK, 0, 0);  // three rows high: one row removed
    ASSERT_EQ(game.getReward(), -100);
    ASSERT_EQ(game.getScore(), 1);
    // Taken after the landing, because the landing itself moved the waiting piece up and drew a
    // new one. The restart moves up once more, so this is the piece that must be falling
    // afterwards.
    const Tetromino* waiting = game.getNextTetromino();
    const int landings = game.getBlockCount();

    game.restartStakka();
    // Holders of the span rely on this: the address stays the same and the cleared cells are
    // visible through the view taken earlier.
    EXPECT_EQ(game.getBlocks().data(), held.data());
    EXPECT_EQ(WellPicture::draw(held, 6), WellPicture::draw(EMPTY_WELL));
    EXPECT_EQ(game.getScore(), 0);
    // Score goes back to 0, but the last reward and the number of landings survive a restart. Code
    // that restarts a game must not expect either of them to be cleared.
    EXPECT_EQ(game.getReward(), -100);
    EXPECT_EQ(game.getBlockCount(), landings);
    EXPECT_EQ(game.getCurrentTetromino(), waiting);
    EXPECT_FALSE(game.isDead());
}

TEST_F(ContourStakkaTest, NullFallingPieceIsReportedAndStored) {
    StreamCapture out(std::cout);
    // A real piece is set first, so that the null afterwards has something to replace. The exact
    // text also shows that setting the valid piece prints nothing.
    sim.setCurrentTetromino(&piece(TwoSource::SQUAREBLOCK, 0));
    sim.setCurrentTetromino(nullptr);
    EXPECT_EQ(out.text(), "Pointer passed to virtual is null\n");
    EXPECT_EQ(sim.getCurrentTetromino(), nullptr);
}

TEST_F(ContourStakkaTest, SimulationLandsOnTheCallersOwnBoard) {
    WellPicture well({"......", "......", "......", "......"});
    sim.setBlocks(well.cells());
    // The simulation works on the caller's cells and not on a copy, which is why the landing below
    // can be read back from well.
    EXPECT_EQ(sim.getBlocks().data(), well.cells().data());
    sim.setCurrentTetromino(&piece(TwoSource::DOUBLEBLOCK, 0));
    sim.move(StakkaGame::RIGHT);
    // Four steps bring the piece from row 0 to row 4 and the fifth merges it. The step to the
    // right was made above the well and doesn't count.
    EXPECT_EQ(drop(sim), 5);
    EXPECT_EQ(WellPicture::draw(well.cells(), 6),
              WellPicture::draw({"......", "......", "......", ".##..."}));
    // A simulation keeps the landed piece where it landed and draws nothing.
    EXPECT_EQ(sim.getCurrentTetromino(), &piece(TwoSource::DOUBLEBLOCK, 0));
    // The position stays at the landing place, so a caller that reuses a simulation has to reset
    // row and column itself before the next placement.
    EXPECT_EQ(sim.getXPos(), 1);
    EXPECT_EQ(sim.getYPos(), 4);
    EXPECT_EQ(sim.getNextTetromino(), nullptr);
}

// ---- Motion and turning ---------------------------------------------------------------------

TEST_F(ContourStakkaTest, EveryPieceNeedsFiveStepsDownToTheFloor) {
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        // Clears away the piece landed in the round before. Otherwise the next one would come to
        // rest on it in fewer than five steps.
        game.restartStakka();
        game.setCurrentTetromino(&piece(type, 0));
        for (int y = 1; y <= 4; ++y) {
            EXPECT_FALSE(game.move(StakkaGame::DOWN));
            EXPECT_EQ(game.getYPos(), y);
        }
        // Read before the landing step, since that step turns the waiting piece into the falling
        // one and draws another.
        const Tetromino* waiting = game.getNextTetromino();
        EXPECT_TRUE(game.move(StakkaGame::DOWN));
        // The real game brings in the waiting piece at the spawn position.
        EXPECT_EQ(game.getCurrentTetromino(), waiting);
        EXPECT_EQ(game.getXPos(), 0);
        EXPECT_EQ(game.getYPos(), 0);
    }
}

// One sideways step: the piece is put at (x, y), the well is drawn, the move code is sent, and the
// column must end at expectedX. A refused step has expectedX equal to x.
struct MoveCase {
    const char* name;
    Rows well;
    int type, rot, x, y;
    int code;
    int expectedX;
};

TEST_F(ContourStakkaTest, SidewaysMovesStopAtWallsAndCells) {
    const MoveCase cases[] = {
        {"left wall", EMPTY_WELL, TwoSource::SINGLEBLOCK, 0, 0, 4, StakkaGame::LEFT, 0},
        {"right wall", EMPTY_WELL, TwoSource::DOUBLEBLOCK, 0, 4, 4, StakkaGame::RIGHT, 4},
        {"right wall, narrow piece", EMPTY_WELL, TwoSource::DOUBLEBLOCK, 1, 5, 4, StakkaGame::RIGHT,
         5},
        {"left free", EMPTY_WELL, TwoSource::SINGLEBLOCK, 0, 2, 4, StakkaGame::LEFT, 1},
        {"right free", EMPTY_WELL, TwoSource::SINGLEBLOCK, 0, 2, 4, StakkaGame::RIGHT, 3},
        {"left blocked",
         {"......", "......", "......", ".#...."},
         TwoSource::SINGLEBLOCK,
         0,
         2,
         4,
         StakkaGame::LEFT,
         2},
        {"right blocked",
         {"......", "......", "......", "...#.."},
         TwoSource::SINGLEBLOCK,
         0,
         2,
         4,
         StakkaGame::RIGHT,
         2},
        {"left blocked beside the upper row of an L",
         {"......", "......", "..#...", "......"},
         TwoSource::LBLOCK,
         0,
         2,
         4,
         StakkaGame::LEFT,
         2},
        {"right blocked beside the lower row of an L",
         {"......", "......", "......", "....#."},
         TwoSource::LBLOCK,
         0,
         2,
         4,
         StakkaGame::RIGHT,
         2},
        {"half above the well: only the row inside counts",
         {"#.....", "......", "......", "......"},
         TwoSource::XORBLOCK,
         0,
         1,
         1,
         StakkaGame::LEFT,
         1},
        {"half above the well: free row inside",
         {".#....", "#.....", "......", "......"},
         TwoSource::XORBLOCK,
         0,
         1,
         1,
         StakkaGame::LEFT,
         0},
        {"wholly above the well: only walls count",
         {"######", "######", "######", "######"},
         TwoSource::SQUAREBLOCK,
         0,
         2,
         0,
         StakkaGame::RIGHT,
         3},
        {"up does nothing", EMPTY_WELL, TwoSource::SINGLEBLOCK, 0, 2, 2, StakkaGame::UP, 2},
        {"unknown code does nothing", EMPTY_WELL, TwoSource::SINGLEBLOCK, 0, 2, 2, 7, 2},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        placeAt(c.well, c.type, c.rot, c.x, c.y);
        // Taken after placeAt has drawn the well, so the comparison below shows that a sideways
        // step, whether made or refused, writes nothing to the board.
        const std::vector<std::string> before = WellPicture::draw(simWell.cells(), 6);
        StreamCapture out(std::cout);
        // The result of a move tells whether the piece landed, not whether it moved. It is
        // therefore false for free and blocked steps alike, and only the column tells them apart.
        EXPECT_FALSE(sim.move(c.code));
        EXPECT_EQ(sim.getXPos(), c.expectedX);
        EXPECT_EQ(sim.getYPos(), c.y);
        EXPECT_EQ(WellPicture::draw(simWell.cells(), 6), before);
        EXPECT_EQ(out.text(), "");
    }
}

// One turn at a fixed place. A refused turn has expectedRot equal to rot, and an allowed one steps
// by one around 0 to 3, so counter-clockwise from 0 gives 3.
struct TurnCase {
    const char* name;
    Rows well;
    int type, rot, x, y;
    bool clockwise;
    int expectedRot;
};

TEST_F(ContourStakkaTest, TurnsAreRefusedAtTheRightWallAndOnCells) {
    const TurnCase cases[] = {
        {"vertical double at column 5 would cross the wall", EMPTY_WELL, TwoSource::DOUBLEBLOCK, 1,
         5, 4, true, 1},
        {"vertical double at column 4 turns", EMPTY_WELL, TwoSource::DOUBLEBLOCK, 1, 4, 4, true, 2},
        {"turn onto a filled cell",
         {"......", "......", "......", ".#...."},
         TwoSource::DOUBLEBLOCK,
         1,
         0,
         4,
         true,
         1},
        {"counter-clockwise from 0 is 3", EMPTY_WELL, TwoSource::LBLOCK, 0, 0, 4, false, 3},
        {"turn onto the cell in the L's empty corner",
         {"......", "......", "#.....", "......"},
         TwoSource::LBLOCK,
         0,
         0,
         4,
         true,
         0},
        {"a cell the turned piece leaves free does not block",
         {"......", "......", ".#....", "......"},
         TwoSource::DOUBLEBLOCK,
         0,
         0,
         4,
         true,
         1},
        {"wholly above the well only the wall counts",
         {"######", "######", "######", "######"},
         TwoSource::XORBLOCK,
         0,
         4,
         0,
         true,
         1},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        placeAt(c.well, c.type, c.rot, c.x, c.y);
        sim.rotate(c.clockwise);
        // Compares addresses: a turn swaps the falling piece for another record of the set rather
        // than changing the record. The checks on x and y show that a turn doesn't push the piece
        // sideways to make room.
        EXPECT_EQ(sim.getCurrentTetromino(), &piece(c.type, c.expectedRot));
        EXPECT_EQ(sim.getXPos(), c.x);
        EXPECT_EQ(sim.getYPos(), c.y);
    }
}

// A box that already reaches past the right wall (a wide piece handed over at the last column) is
// never tested against cells outside the board: it moves on, reports its position once it is past
// the wall, and loses the cells outside when it lands.
TEST_F(ContourStakkaTest, BoxPastTheRightWallNeverTouchesCellsOutsideTheBoard) {
    // The one-cell piece can stand at column 5 because its box may reach over the wall with an
    // empty column. Swapping in the flat double without a move then leaves a filled cell at column
    // 6, a place normal steps would refuse.
    placeAt({"......", "......", "......", "#....."}, TwoSource::SINGLEBLOCK, 0, 5, 0);
    sim.setCurrentTetromino(&piece(TwoSource::DOUBLEBLOCK, 0));
    // Row 2, column 6 would be the cell (3, 0) if the column wrapped; the piece must not stop on
    // it.
    EXPECT_EQ(drop(sim), 5);
    // The left half of the double fills column 5 of the bottom row and the right half is dropped.
    // The row isn't full, so nothing is cleared.
    EXPECT_EQ(WellPicture::draw(simWell.cells(), 6),
              WellPicture::draw({"......", "......", "......", "#....#"}));

    placeAt(EMPTY_WELL, TwoSource::SINGLEBLOCK, 0, 5, 0);
    sim.setCurrentTetromino(&piece(TwoSource::DOUBLEBLOCK, 0));
    StreamCapture out(std::cout);
    // From column 5 these two steps reach 6 and 7 without a message, although no part of the box
    // is over the board any more.
    sim.move(StakkaGame::RIGHT);
    sim.move(StakkaGame::RIGHT);
    EXPECT_EQ(out.text(), "");
    sim.move(StakkaGame::RIGHT);
    // The message carries the column before the step, 7, while the step is still made and leaves
    // the piece at 8.
    EXPECT_EQ(out.text(),
              "I cant constrain it, things have already gone pear shaped on the right hand side : "
              "X Pos : 7\n");
    EXPECT_EQ(sim.getXPos(), 8);
    // With all its columns outside the well the piece meets nothing on the way down and merges
    // nothing, so the board stays empty.
    drop(sim);
    EXPECT_EQ(WellPicture::draw(simWell.cells(), 6), WellPicture::draw(EMPTY_WELL));
}

// ---- Landing, row clearing and the height limit ---------------------------------------------

struct LandingCase {
    // One landing on a drawn well. The reward is -100 for each row the height limit removes and
    // scoreGain counts those rows. Full rows are cleared first and change neither value. With
    // \"##....\" below \"#.####\", an upright double at column 1 fills the upper row; once that is
    // gone the stack is two rows high and costs nothing.
    const char* name;
    Rows before;
    int type, rot, x;
    Rows after;
    int reward;
    int scoreGain;
};

TEST_F(ContourStakkaTest, LandingClearsFullRowsThenAppliesTheHeightLimit) {
    const LandingCase cases[] = {
        {"single cell to the floor",
         EMPTY_WELL,
         TwoSource::SINGLEBLOCK,
         0,
         0,
         {"......", "......", "......", "#....."},
         0,
         0},
        {"full row clears without reward",
         {"......", "......", "#.....", "##.###"},
         TwoSource::SINGLEBLOCK,
         0,
         2,
         {"......", "......", "......", "#....."},
         0,
         0},
        {"two full rows at once",
         {"......", "......", "#.####", "#.####"},
         TwoSource::DOUBLEBLOCK,
         1,
         1,
         EMPTY_WELL,
         0,
         0},
        {"three rows high costs one row",
         {"......", "......", "#.....", "#....."},
         TwoSource::SINGLEBLOCK,
         0,
         0,
         {"......", "......", "#.....", "#....."},
         -100,
         1},
        {"four rows high costs two rows",
         {"......", "......", "#.....", "##...."},
         TwoSource::DOUBLEBLOCK,
         1,
         0,
         {"......", "......", "#.....", "#....."},
         -200,
         2},
        {"a cleared row can save the cost",
         {"......", "......", "#.####", "##...."},
         TwoSource::DOUBLEBLOCK,
         1,
         1,
         {"......", "......", ".#....", "##...."},
         0,
         0},
        {"the cell still above the well is lost",
         {"......", "#.....", "#.....", "#....."},
         TwoSource::DOUBLEBLOCK,
         1,
         0,
         {"......", "......", "#.....", "#....."},
         -200,
         2},
        {"resting on a cell",
         {"......", "......", "......", "#....."},
         TwoSource::LBLOCK,
         1,
         0,
         {"......", "......", "#.....", "##...."},
         -100,
         1},
    };
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        game.restartStakka();
        WellPicture::paint(game.getBlocks(), c.before);
        // Read after the restart and before the landing, so the gain is measured for this landing
        // alone.
        const int score = game.getScore();
        land(c.type, c.rot, c.x);
        EXPECT_EQ(realWell(), WellPicture::draw(c.after));
        EXPECT_EQ(game.getReward(), c.reward);
        EXPECT_EQ(game.getScore(), score + c.scoreGain);
        // Holds for every case, since the limit is applied until the stack fits and not just once
        // per landing.
        EXPECT_LE(game.getResultingHeight(), ContourStakka::HEIGHTLIMIT);
    }
}

TEST_F(ContourStakkaTest, ThreeFlatDoublesClearTheBottomRow) {
    // Doubles at columns 0 and 2 fill four of the six cells of the bottom row. The one at column 4
    // completes it.
    for (const int x : {0, 2}) {
        land(TwoSource::DOUBLEBLOCK, 0, x);
        EXPECT_EQ(game.getReward(), 0);
    }
    EXPECT_EQ(realWell(), WellPicture::draw({"......", "......", "......", "####.."}));
    land(TwoSource::DOUBLEBLOCK, 0, 4);
    EXPECT_EQ(realWell(), WellPicture::draw(EMPTY_WELL));
    EXPECT_EQ(game.getReward(), 0);
    // Completing a row earns nothing: the score counts rows taken by the height limit, not rows
    // cleared.
    EXPECT_EQ(game.getScore(), 0);
    // The counter counts landed pieces, so it reaches 3 although the board is empty again.
    EXPECT_EQ(game.getBlockCount(), 3);
}

TEST_F(ContourStakkaTest, RewardIsResetByTheNextLanding) {
    WellPicture::paint(game.getBlocks(), {"......", "......", "#.....", "#....."});
    land(TwoSource::SINGLEBLOCK, 0, 0);
    ASSERT_EQ(game.getReward(), -100);
    // The first landing left two rows in column 0, so a cell on the floor at column 5 keeps the
    // stack at two rows. The reward belongs to the latest landing, while the score keeps its total
    // of 1.
    land(TwoSource::SINGLEBLOCK, 0, 5);
    EXPECT_EQ(game.getReward(), 0);
    EXPECT_EQ(game.getScore(), 1);
}

// The ten-thousandth landing ends the real game; the landing itself is complete (rows, limit and
// the next piece), and from then on the real game refuses every move and turn until restarted.
TEST_F(ContourStakkaTest, TenThousandthLandingEndsTheRealGame) {
    StreamCapture out(std::cout);
    // Stops one landing short of the limit. The pieces pile up from column 0, and the height limit
    // keeps the stack low enough for the game to go on.
    for (int landing = 1; landing < ContourStakka::TETROMINOLIMIT; ++landing) {
        drop(game);
        ASSERT_FALSE(game.isDead()) << "landing " << landing;
    }
    EXPECT_EQ(game.getBlockCount(), ContourStakka::TETROMINOLIMIT - 1);
    drop(game);
    EXPECT_TRUE(game.isDead());
    // The landing that reaches the limit sets the counter back to 0. The end of the game can only
    // be read from isDead, not from the count.
    EXPECT_EQ(game.getBlockCount(), 0);
    EXPECT_EQ(game.getXPos(), 0);
    EXPECT_EQ(game.getYPos(), 0);
    EXPECT_LE(game.getResultingHeight(), ContourStakka::HEIGHTLIMIT);

    const std::vector<std::string> well = realWell();
    const Tetromino* falling = game.getCurrentTetromino();
    // Six repeats are more than the five steps down that would land a living piece from the spawn
    // row, so a game that still accepted moves would change its position, its piece or its well.
    for (const int code : {StakkaGame::LEFT, StakkaGame::RIGHT, StakkaGame::UP, StakkaGame::DOWN})
        for (int i = 0; i < 6; ++i) EXPECT_FALSE(game.move(code));
    game.rotate(true);
    game.rotate(false);
    EXPECT_EQ(game.getXPos(), 0);
    EXPECT_EQ(game.getYPos(), 0);
    EXPECT_EQ(game.getCurrentTetromino(), falling);
    EXPECT_EQ(realWell(), well);
    EXPECT_EQ(out.text(), "");

    game.restartStakka();
    EXPECT_FALSE(game.isDead());
    // One step down is enough to show that moves are accepted again after the restart.
    EXPECT_FALSE(game.move(StakkaGame::DOWN));
    EXPECT_EQ(game.getYPos(), 1);
}

TEST_F(ContourStakkaTest, SimulationKeepsPlayingAfterItsLimit) {
    WellPicture::paint(simWell.cells(), EMPTY_WELL);
    sim.setBlocks(simWell.cells());
    sim.setCurrentTetromino(&piece(TwoSource::SINGLEBLOCK, 0));
    for (int landing = 1; landing <= ContourStakka::TETROMINOLIMIT; ++landing) {
        // A simulation leaves the landed piece at its landing row, so the row has to be reset by
        // hand or the next fall wouldn't start above the well.
        sim.resetYPos();
        drop(sim);
    }
    // The simulation is marked dead like a real game and its counter starts again from 0, but
    // unlike the real game it goes on accepting moves, as the rest of the test shows.
    EXPECT_TRUE(sim.isDead());
    EXPECT_EQ(sim.getBlockCount(), 0);

    // Repainting is enough, since the simulation still refers to these same cells.
    WellPicture::paint(simWell.cells(), EMPTY_WELL);
    sim.setCurrentTetromino(&piece(TwoSource::DOUBLEBLOCK, 0));
    sim.resetYPos();
    sim.resetXPos();
    sim.move(StakkaGame::RIGHT);
    EXPECT_EQ(sim.getXPos(), 1);
    sim.rotate(true);
    EXPECT_EQ(sim.getCurrentTetromino(), &piece(TwoSource::DOUBLEBLOCK, 1));
    EXPECT_EQ(drop(sim), 5);
    EXPECT_EQ(WellPicture::draw(simWell.cells(), 6),
              WellPicture::draw({"......", "......", ".#....", ".#...."}));
    // Later landings don't bring the simulation back to life, though they are counted from 0
    // again, which gives 1 here.
    EXPECT_TRUE(sim.isDead());
    EXPECT_EQ(sim.getBlockCount(), 1);
}

// A caller may hold the game's lock across a whole placement; the landing only re-enters it.
TEST_F(ContourStakkaTest, LandingReentersALockTheCallerHolds) {
    // The landing takes the same lock on this thread. With a lock that can't be entered again the
    // test would hang here.
    std::lock_guard<RecursiveMutex> held(game.getLock());
    land(TwoSource::SQUAREBLOCK, 0, 3);
    EXPECT_EQ(realWell(), WellPicture::draw({"......", "......", "...##.", "...##."}));
    // The landing must give back only its own hold. Had it released the lock altogether, the
    // caller would lose its protection in the middle of a placement.
    EXPECT_TRUE(game.getLock().heldByThisThread());
}

// ---- Board features -------------------------------------------------------------------------

struct FeatureCase {
    // A column's height runs from the floor to its highest filled cell, gaps included. A covered
    // hole is a free cell with a filled one somewhere above it in the column. A lone cell in the
    // top row thus gives height 4 and three holes.
    const char* name;
    Rows well;
    std::vector<int> heights;
    int height;
    int holes;
    std::vector<bool> coveredColumns;
};

TEST_F(ContourStakkaTest, BoardFeaturesMeasureHeightsAndCoveredHoles) {
    const std::vector<bool> none(6, false);
    const FeatureCase cases[] = {
        {"empty", EMPTY_WELL, {0, 0, 0, 0, 0, 0}, 0, 0, none},
        {"one cell in the corner",
         {"......", "......", "......", "#....."},
         {1, 0, 0, 0, 0, 0},
         1,
         0,
         none},
        {"step", {"......", "......", "#.....", "##...#"}, {2, 1, 0, 0, 0, 1}, 2, 0, none},
        {"a cell in the top row",
         {"...#..", "......", "......", "......"},
         {0, 0, 0, 4, 0, 0},
         4,
         3,
         {false, false, false, true, false, false}},
        {"one hole between two cells",
         {"......", "..#...", "......", "..#..."},
         {0, 0, 3, 0, 0, 0},
         3,
         1,
         {false, false, true, false, false, false}},
        {"two holes under one cell",
         {"......", "....#.", "......", "......"},
         {0, 0, 0, 0, 3, 0},
         3,
         2,
         {false, false, false, false, true, false}},
        {"holes in two columns",
         {"......", "......", "#....#", ".####."},
         {2, 1, 1, 1, 1, 2},
         2,
         2,
         {true, false, false, false, false, true}},
    };
    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        WellPicture well(c.well);
        // Only the board is exchanged between cases. The simulation never lands a piece, so the
        // values it compares changes against stay at zero throughout the loop.
        sim.setBlocks(well.cells());
        EXPECT_EQ(sim.getHeightWell(), c.heights);
        EXPECT_EQ(sim.getResultingHeight(), c.height);
        EXPECT_EQ(sim.getNoCoveredHoles(), c.holes);
        EXPECT_EQ(sim.getCoveredHoles(), c.coveredColumns);
        // No landing yet: the changes compare against zero.
        EXPECT_EQ(sim.getNoNewCoveredHoles(), c.holes);
        EXPECT_EQ(sim.getChangeHeight(), c.height);
    }
}

// The change runs from the well before the piece merges to the well after row clearing and the
// height limit. For the flat double over \".#....\", the piece rests on row 2 and covers the free
// cell at column 0: holes go from 0 to 1 and height from 1 to 2.
TEST_F(ContourStakkaTest, FeatureChangesSpanTheWholeLanding) {
    struct Case {
        const char* name;
        Rows before;
        int type, rot, x;
        int newHoles;
        int changeHeight;
    };
    const Case cases[] = {
        {"a flat double over a gap adds a hole",
         {"......", "......", "......", ".#...."},
         TwoSource::DOUBLEBLOCK,
         0,
         0,
         1,
         1},
        {"clearing the row over a hole removes it",
         {"......", "......", "#####.", ".#####"},
         TwoSource::SINGLEBLOCK,
         0,
         5,
         -1,
         -1},
        {"the height limit takes the row it added",
         {"......", "......", "#.....", "#....."},
         TwoSource::SINGLEBLOCK,
         0,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.restartStakka();
        // Painted after the restart, which would wipe it, and before the landing, which takes it
        // as the starting point of the change.
        WellPicture::paint(game.getBlocks(), c.before);
        land(c.type, c.rot, c.x);
        EXPECT_EQ(game.getNoNewCoveredHoles(), c.newHoles);
        EXPECT_EQ(game.getChangeHeight(), c.changeHeight);
    }
}

// ---- Console rendering ----------------------------------------------------------------------

TEST_F(ContourStakkaTest, PrintBlocksWritesTheTitleTheRowsAndAnEmptyLine) {
    struct Case {
        const char* name;
        Rows well;
        const char* text;
    };
    const Case cases[] = {
        {"empty", EMPTY_WELL, "Printing Blocks\n000000\n000000\n000000\n000000\n\n"},
        {"corner cell",
         {"......", "......", "......", "#....."},
         "Printing Blocks\n000000\n000000\n000000\n100000\n\n"},
        {"mixed",
         {".....#", "#.....", "..##..", "######"},
         "Printing Blocks\n000001\n100000\n001100\n111111\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WellPicture::paint(game.getBlocks(), c.well);
        // Capturing starts after the well is painted and ends with the round, so each case is
        // compared with its own output only.
        StreamCapture out(std::cout);
        game.printBlocks();
        EXPECT_EQ(out.text(), c.text);
    }
}

TEST_F(ContourStakkaTest, PrintTetrominoShowsTheBoardCornerNotThePiece) {
    // A square fills its whole box, so if the piece were printed the output would be ones. The
    // zeros show that the cells come from the board.
    game.setCurrentTetromino(&piece(TwoSource::SQUAREBLOCK, 0));
    {
        // The inner scope ends the first capture before the second one begins.
        StreamCapture out(std::cout);
        game.printTetromino();
        EXPECT_EQ(out.text(), "00\n00\n");
    }
    WellPicture::paint(game.getBlocks(), {".#....", "..####", "#.....", "......"});
    StreamCapture out(std::cout);
    game.printTetromino();
    // The upper left two by two cells of the well, read from \".#\" and \"..\". Filled cells from
    // column 2 on don't appear.
    EXPECT_EQ(out.text(), "01\n00\n");
}

// Everything a landing can change, for comparing drop with DOWN repeated.
struct LandingState {
    std::vector<std::string> well;
    int column = 0;
    int row = 0;
    int reward = 0;
    int score = 0;
    int landings = 0;
    bool dead = false;
    int falling = -1;  // type * 10 + rotation of the falling piece, -1 for none
    int waiting = -1;  // the same for the waiting piece
    friend bool operator==(const LandingState&, const LandingState&) = default;
};

// GoogleTest finds this function by its name and argument type and uses it to show both states
// when a comparison fails.
void PrintTo(const LandingState& state, std::ostream* out) {
    for (const std::string& row : state.well) *out << row << '/';
    *out << " column " << state.column << " row " << state.row << " reward " << state.reward
         << " score " << state.score << " landings " << state.landings << " dead " << state.dead
         << " falling " << state.falling << " waiting " << state.waiting;
}

// Turns a piece into a number that can be compared across sets: type 3 in rotation 2 gives 32.
// Each real game of a pair owns its own set, so equal pieces have different addresses there.
int pieceCode(const Tetromino* piece) { return piece ? piece->tetType * 10 + piece->tetRot : -1; }

// The values must stand in the order of the fields of LandingState, since they are assigned by
// position. Several neighbours are plain integers, and the compiler wouldn't notice a swap.
LandingState landingState(ContourStakka& game) {
    return {WellPicture::draw(game.getBlocks(), game.getWidth()),
            game.getXPos(),
            game.getYPos(),
            game.getReward(),
            game.getScore(),
            game.getBlockCount(),
            game.isDead(),
            pieceCode(game.getCurrentTetromino()),
            pieceCode(game.getNextTetromino())};
}

// Pairs of games in the same state: one lands by drop, the other by DOWN until the landing, from
// random wells, pieces, turns, columns and rows. The real pair plays past its 10000th landing, so
// game over and the restart after it are compared too.
template <class Set>
void dropLandsAsDownRepeated(std::uint32_t seed) {
    // Each call makes a separate set with the same seed. The two real games therefore draw the
    // same pieces in the same order without sharing a source.
    auto makeSet = [seed] {
        auto set = std::make_unique<Set>();
        set->seed(seed);
        return set;
    };
    ContourStakka realByDrop(makeSet());
    ContourStakka realByDown(makeSet());
    // The simulations share one set, so both can be given the very same piece record. It is
    // declared before them because they only borrow it.
    auto sharedSet = makeSet();
    ContourStakka simByDrop(*sharedSet, true);
    ContourStakka simByDown(*sharedSet, true);
    std::vector<bool> simCells(24);
    // Plain bool arrays, as the engine takes a span of bool and std::vector<bool> packs its bits.
    // Each holds 24 cells, four rows of six.
    std::vector<std::unique_ptr<bool[]>> simBoards;
    simBoards.push_back(std::make_unique<bool[]>(24));
    simBoards.push_back(std::make_unique<bool[]>(24));
    simByDrop.setBlocks({simBoards[0].get(), 24});
    simByDown.setBlocks({simBoards[1].get(), 24});

    std::mt19937 random(seed);
    std::bernoulli_distribution filled(0.3);
    std::uniform_int_distribution<int> anyTurns(0, 3);
    // Six steps are more than enough to reach the right wall from column 0. Steps refused there
    // are part of what the pair must agree on.
    std::uniform_int_distribution<int> anyShift(0, 6);
    std::uniform_int_distribution<int> anyFall(0, 5);
    int restarts = 0;
    for (int trial = 0; trial < 16000; ++trial) {
        // Every third trial uses the simulations, which makes 5334 of 16000 and leaves 10666 for
        // the real pair. At one landing per trial the real games pass their 10000th landing once.
        const bool onSimulation = trial % 3 == 0;
        ContourStakka& byDrop = onSimulation ? simByDrop : realByDrop;
        ContourStakka& byDown = onSimulation ? simByDown : realByDown;
        // A dead real game must refuse drop as it refuses DOWN and stay equal to its partner,
        // which made no call at all. Only then are both restarted.
        if (byDown.isDead() && !onSimulation) {
            EXPECT_FALSE(byDrop.drop());
            ASSERT_EQ(landingState(byDrop), landingState(byDown)) << "trial " << trial;
            byDrop.restartStakka();
            byDown.restartStakka();
            ++restarts;
        }
        if (onSimulation) {
            // One random value is written to both boards, so the pair starts from identical wells.
            for (std::size_t i = 0; i < 24; ++i) simBoards[0][i] = simBoards[1][i] = filled(random);
            const Tetromino* piece = &sharedSet->newBlock();
            simByDrop.setCurrentTetromino(piece);
            simByDown.setCurrentTetromino(piece);
        }
        // The same steps on both: turns and shifts with the box above the well, then a few rows
        // of fall (which may already land the piece).
        const int turns = anyTurns(random);
        const int shift = anyShift(random);
        const int fall = anyFall(random);
        for (ContourStakka* game : {&byDrop, &byDown}) {
            // A simulation still stands where its last piece landed. Going back above the well
            // first means that the new random cells can't refuse the turns and shifts that follow.
            game->resetYPos();
            game->resetXPos();
            for (int i = 0; i < turns; ++i) game->rotate(true);
            for (int i = 0; i < shift; ++i) game->move(StakkaGame::RIGHT);
        }
        bool landed = false;
        // Stops at the first landing. One more step would already move the next piece of a real
        // game.
        for (int i = 0; i < fall && !landed; ++i) {
            landed = byDrop.move(StakkaGame::DOWN);
            // Both games have to land on the same step; if they differ, their states no longer
            // match and the rest of the trial has no meaning.
            ASSERT_EQ(byDown.move(StakkaGame::DOWN), landed);
        }
        // The piece has already landed by DOWN on both sides. A drop now would land a second piece
        // in this trial.
        if (landed) continue;
        ASSERT_EQ(landingState(byDrop), landingState(byDown)) << "trial " << trial;

        EXPECT_TRUE(byDrop.drop());
        // The body is empty because the move itself does the work. The loop ends with the step
        // that lands.
        while (!byDown.move(StakkaGame::DOWN)) {
        }
        ASSERT_EQ(landingState(byDrop), landingState(byDown)) << "trial " << trial;
    }
    // The 10000th landing is reached once in the 10666 trials of the real pair, and the 666 left
    // after the restart don't reach it again. Changing the number of trials or the split may
    // change this count.
    EXPECT_EQ(restarts, 1);
}

TEST(ContourStakkaDropTest, SmallPiecesLandAsDownRepeated) {
    dropLandsAsDownRepeated<TwoSource>(31);
}

TEST(ContourStakkaDropTest, SevenPiecesLandAsDownRepeated) {
    dropLandsAsDownRepeated<TetrominoSource>(32);
}

// The landing rules written out cell by cell, as a reference for the engine: DOWN until the piece
// is blocked or on the floor, its cells merged (those above the well lost), full rows removed from
// the top down, then while the stack stands above two rows the bottom row removed at -100.
struct RuleLanding {
    std::vector<bool> cells;
    int row = 0;
    int reward = 0;
    int removed = 0;
};

// Works on its own copy of the cells, so callers may use it as a forecast and keep their board.
// The piece may start at any free row, and y has the engine's meaning, the row just below the box:
// with a box of side 2 and y = 4, the box covers rows 2 and 3.
RuleLanding landByTheRules(std::vector<bool> cells, const Tetromino& piece, int x, int y,
                           int width) {
    const int height = 4;
    const int m = piece.side();
    const auto filled = [&](int r, int c) {
        return piece.tetArray[static_cast<std::size_t>(r * m + c)];
    };
    // std::vector<bool> has no real bool to refer to, so its proxy type is returned. That lets the
    // same helper read and write a cell.
    const auto at = [&](int row, int column) -> std::vector<bool>::reference {
        return cells[static_cast<std::size_t>(row * width + column)];
    };
    for (;; ++y) {
        // The floor is tested before the cells. From here on y is less than the height, so the row
        // looked at below can't lie under the board.
        if (y == height) break;
        bool blocked = false;
        for (int c = 0; c < m; ++c) {
            int bottom = 0;
            // Finds the lowest filled cell of the piece in this column, stored as its row plus
            // one, so that 0 can mean an empty column.
            for (int r = m - 1; r >= 0 && bottom == 0; --r)
                if (filled(r, c)) bottom = r + 1;
            // The board row directly under that lowest cell. With side 2 and y = 3, a cell in the
            // lower box row gives row 3 and one only in the upper box row gives row 2. Negative
            // rows are still above the well and can't block, nor can columns past the right wall.
            const int row = y - m + bottom;
            if (bottom > 0 && row >= 0 && x + c < width && at(row, x + c)) blocked = true;
        }
        if (blocked) break;
    }
    // Box row r lies on board row y - m + r. With side 2 and y = 1 the upper box row falls on row
    // -1 and is lost, while the lower one goes to row 0.
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c)
            if (filled(r, c) && y - m + r >= 0 && x + c < width) at(y - m + r, x + c) = true;
    const auto rowFull = [&](int row) {
        for (int c = 0; c < width; ++c)
            if (!at(row, c)) return false;
        return true;
    };
    const auto dropRowsDownTo = [&](int last) {
        // Copies from the removed row upwards, so each row is read before it is overwritten. Going
        // the other way would spread the top row over the whole well.
        for (int row = last; row >= 1; --row)
            for (int c = 0; c < width; ++c) at(row, c) = static_cast<bool>(at(row - 1, c));
        // Nothing lies above the top row to move into it, so it is emptied. This also covers last
        // = 0, where the loop above does nothing.
        for (int c = 0; c < width; ++c) at(0, c) = false;
    };
    // One pass is enough. Removing a row moves down only rows that were already found not full,
    // and leaves those below in place. If rows 2 and 3 are both full, row 3 is still there to be
    // found after row 2 is gone.
    for (int row = 0; row < height; ++row)
        if (rowFull(row)) dropRowsDownTo(row);
    // Takes y as the loop left it, which is the landing row. The cells are filled in once the
    // height limit has been applied.
    RuleLanding landing{{}, y, 0, 0};
    const auto stack = [&] {
        // The first filled cell from the top gives the height: in row 1 of four it is 3.
        for (int row = 0; row < height; ++row)
            for (int c = 0; c < width; ++c)
                if (at(row, c)) return height - row;
        return 0;
    };
    // Each round lowers the stack by one row, so a stack of four takes two rounds and ends with
    // -200 and two removed rows. Rows move as a whole, so no new full row can arise here.
    while (stack() > 2) {
        landing.reward -= 100;
        ++landing.removed;
        dropRowsDownTo(height - 1);
    }
    landing.cells = cells;
    return landing;
}

// dropInWidth with the game's own width as the constant.
bool dropInItsWidth(ContourStakka& game) {
    // A template argument must be known at compile time, so the width found at run time is mapped
    // to one instantiation each. The default stands for 10, the one other width the tests use; a
    // new width needs its own case.
    switch (game.getWidth()) {
        case 6:
            return game.dropInWidth<6>();
        case 7:
            return game.dropInWidth<7>();
        case 8:
            return game.dropInWidth<8>();
        case 9:
            return game.dropInWidth<9>();
        default:
            return game.dropInWidth<10>();
    }
}

// Random wells of every fill (full rows and four-row stacks included), every piece in every
// rotation and reachable column, dropped from the spawn row or from a few rows down: by drop, by
// drop with the width known, and by DOWN repeated.
template <class Set>
void landingsFollowTheRules(std::uint32_t seed, int width) {
    Set set;
    const auto first = testing::buildRotationZero(set);
    ContourStakka sim(set, true, width);
    // Holds the well as it was before the landing, in the form the reference takes. The engine
    // gets a separate plain array, because it overwrites its cells and needs a span of bool.
    std::vector<bool> board(static_cast<std::size_t>(width * 4));
    std::unique_ptr<bool[]> cells = std::make_unique<bool[]>(board.size());
    sim.setBlocks({cells.get(), board.size()});
    std::mt19937 random(seed);
    // The share of filled cells is drawn anew for each trial. Low values leave long falls, high
    // ones give full rows and blocked pieces.
    std::uniform_real_distribution<double> fill(0.0, 0.9);
    std::uniform_int_distribution<int> anyType(0, set.NUMTETROMINOS - 1);
    std::uniform_int_distribution<int> anyRot(0, 3);
    // As many steps as there are columns can be asked for. The ones past the last reachable column
    // are refused, which makes landings at the right wall frequent.
    std::uniform_int_distribution<int> anyShift(0, width);
    std::uniform_int_distribution<int> anyFall(0, 3);
    // The simulation lands once per trial and so passes its landing limit on the way. It keeps
    // accepting pieces after that, which a real game would not.
    for (int trial = 0; trial < 20000; ++trial) {
        std::bernoulli_distribution filled(fill(random));
        // Writes each drawn value to the reference board and to the engine's cells, so both start
        // from the same well.
        for (std::size_t i = 0; i < board.size(); ++i) cells[i] = board[i] = filled(random);
        const Tetromino& piece =
            testing::turned(set, *first[static_cast<std::size_t>(anyType(random))], anyRot(random));
        sim.setCurrentTetromino(&piece);
        // The simulation kept the place of the last landing. Both resets come before the shifts,
        // so that the piece moves sideways above the cells.
        sim.resetXPos();
        sim.resetYPos();
        for (int i = anyShift(random); i > 0; --i) sim.move(StakkaGame::RIGHT);
        // Fall only while the way is free, so that the landing below starts above its row.
        for (int i = anyFall(random); i > 0 && sim.getYPos() < 4; --i) {
            const std::vector<bool> before(cells.get(), cells.get() + board.size());
            const int y = sim.getYPos();
            // The reference is used as a forecast: if a landing from here would stay at row y, the
            // piece is already blocked and the next DOWN would merge it.
            if (landByTheRules(before, piece, sim.getXPos(), y, width).row == y) break;
            sim.move(StakkaGame::DOWN);
        }
        // Worked out from the copy of the well and the position just reached, before the engine
        // touches its cells.
        const RuleLanding expected =
            landByTheRules(board, piece, sim.getXPos(), sim.getYPos(), width);
        // The score adds up over all trials, as the simulation is never restarted. Only the
        // difference belongs to this landing.
        const int scoreBefore = sim.getScore();
        const int way = trial % 3;
        // The trial number picks the way to land, so the three ways share the random cases evenly.
        // The third calls DOWN until it lands and then returns true, so that all three can stand
        // in one assertion.
        ASSERT_TRUE(way == 0   ? sim.drop()
                    : way == 1 ? dropInItsWidth(sim)
                               : [&] {
                                     while (!sim.move(StakkaGame::DOWN)) {
                                     }
                                     return true;
                                 }());
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        // A wrong board ends the run at once, while a wrong row, reward or score is noted and the
        // trials go on.
        ASSERT_EQ(std::vector<bool>(cells.get(), cells.get() + board.size()), expected.cells);
        EXPECT_EQ(sim.getYPos(), expected.row);
        EXPECT_EQ(sim.getReward(), expected.reward);
        EXPECT_EQ(sim.getScore() - scoreBefore, expected.removed);
    }
}

// The seed follows the width, from 46 for six columns to 50 for ten, so each width has its own
// sequence of wells and a failure can be repeated.
TEST(ContourStakkaRulesTest, SmallPiecesLandByTheRules) {
    for (const int width : {6, 7, 8, 9, 10}) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        landingsFollowTheRules<TwoSource>(static_cast<std::uint32_t>(40 + width), width);
    }
}

TEST(ContourStakkaRulesTest, SevenPiecesLandByTheRules) {
    // Eight columns too: a box of another size takes drop itself when the width is known.
    for (const int width : {6, 8}) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        landingsFollowTheRules<TetrominoSource>(static_cast<std::uint32_t>(35 + width), width);
    }
}

}  // namespace
}  // namespace stakka
