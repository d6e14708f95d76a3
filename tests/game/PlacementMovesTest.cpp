// The placement routine: landings on drawn wells, the same outcome through the contract's virtual
// calls as through the engine type, the same as the plain move sequence it stands for (every
// LEFT, turn and RIGHT made, DOWN until the landing) on random wells of both piece sets and of
// every width, and no move on a finished real game.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pieces/PieceTestSupport.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TetrominoSource.h"
#include "stakka/pieces/TwoSource.h"
#include "support/WellPicture.h"

namespace stakka {
namespace {

using testing::Rows;
using testing::WellPicture;

// One placement on a six-column well, drawn before and after with the top row first. The index
// type picks the piece at rotation zero, rot is the number of turns asked for and mov the column
// asked for.
struct LandingCase {
    const char* name;
    Rows before;
    int type;
    int rot;
    int mov;
    Rows after;
    int column;  // getXPos after the landing
    int reward;
};

TEST(PlacementMovesTest, LandsOnDrawnWells) {
    // The pair asked for column 5 stops at 4, since its right cell then stands in the last column;
    // standing upright it does reach 5. The square on a two-row stack makes four rows where two
    // may stay, so the lower two are pushed out for -200. The L asked for four turns lands just as
    // it would with none.
    const LandingCase cases[] = {
        {"single cell to the floor of column 3",
         {"......", "......", "......", "......"},
         TwoSource::SINGLEBLOCK,
         0,
         3,
         {"......", "......", "......", "...#.."},
         3,
         0},
        {"horizontal pair stopped by the right wall",
         {"......", "......", "......", "......"},
         TwoSource::DOUBLEBLOCK,
         0,
         5,
         {"......", "......", "......", "....##"},
         4,
         0},
        {"vertical pair reaches the last column",
         {"......", "......", "......", "......"},
         TwoSource::DOUBLEBLOCK,
         1,
         5,
         {"......", "......", ".....#", ".....#"},
         5,
         0},
        {"pair completes the bottom row, cleared for free",
         {"......", "......", "......", "##..##"},
         TwoSource::DOUBLEBLOCK,
         0,
         2,
         {"......", "......", "......", "......"},
         2,
         0},
        {"square on a two-row stack pushes two rows out",
         {"......", "......", "#.....", "#....."},
         TwoSource::SQUAREBLOCK,
         0,
         0,
         {"......", "......", "##....", "##...."},
         0,
         -200},
        {"four turns are no turn",
         {"......", "......", "......", "......"},
         TwoSource::LBLOCK,
         4,
         1,
         {"......", "......", "..#...", ".##..."},
         1,
         0},
    };
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSource set;
        const auto first = testing::buildRotationZero(set);
        ContourStakka sim(set, true);
        // The game changes these cells in place, so the picture holds the result after the landing
        // and must outlive the play.
        WellPicture well(c.before);
        sim.setBlocks(well.cells());
        sim.setCurrentTetromino(first[static_cast<std::size_t>(c.type)]);

        EXPECT_TRUE(PlacementMoves::play(sim, c.rot, c.mov));
        EXPECT_EQ(WellPicture::draw(well.cells(), 6), WellPicture::draw(c.after));
        EXPECT_EQ(sim.getXPos(), c.column);
        EXPECT_EQ(sim.getReward(), c.reward);
    }
}

// Everything a placement can change on a game, for comparisons.
struct Outcome {
    // The piece is compared as a pointer, not by its shape, so two outcomes can be equal only if
    // their games draw on the same set. The defaulted comparison takes in any field added later.
    std::vector<std::string> well;
    int column = 0;
    int row = 0;
    int reward = 0;
    int score = 0;
    int landings = 0;
    const Tetromino* piece = nullptr;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The values are matched to the fields by position. Five of them in a row are int, so a changed
// order would still compile and only mislabel the fields.
Outcome outcomeOf(ContourStakka& game) {
    return {WellPicture::draw(game.getBlocks(), game.getWidth()),
            game.getXPos(),
            game.getYPos(),
            game.getReward(),
            game.getScore(),
            game.getBlockCount(),
            game.getCurrentTetromino()};
}

// The sequence the routine stands for, every call made.
void playPlainly(StakkaGame& game, int rot, int mov) {
    // As many LEFT moves as the well has columns bring the piece to the left wall from any column.
    // The turns are made there, before the moves to the right, and DOWN returns true only once the
    // piece has landed.
    game.resetYPos();
    for (int i = 0; i < game.getWidth(); ++i) game.move(StakkaGame::LEFT);
    for (int i = 0; i < rot; ++i) game.rotate(true);
    for (int i = 0; i < mov; ++i) game.move(StakkaGame::RIGHT);
    while (!game.move(StakkaGame::DOWN)) {
    }
}

// Plays each random placement three ways: through the engine type, through the contract and by the
// plain sequence, whose outcome is the expected one. All three games borrow one set, so their
// piece pointers can be compared.
template <class Set>
void compareOnRandomWells(std::uint32_t seed, int width = 6) {
    Set set;
    const auto first = testing::buildRotationZero(set);
    ContourStakka fast(set, true, width);
    ContourStakka contract(set, true, width);
    ContourStakka plain(set, true, width);
    std::mt19937 random(seed);
    std::bernoulli_distribution filled(0.3);
    std::uniform_int_distribution<int> anyType(0, set.getNoTetrominos() - 1);
    // Four turns make a full circle, and the column range goes one past the last column, so that
    // both limits come up in the trials.
    std::uniform_int_distribution<int> anyRot(0, 4);
    std::uniform_int_distribution<int> anyMov(0, width);
    // The drawn well is kept here and copied for each game, since a vector of bool packs its
    // elements and cannot give the span of bool that setBlocks takes.
    std::vector<bool> cells(static_cast<std::size_t>(width * 4));
    for (int trial = 0; trial < 3000; ++trial) {
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = filled(random);
        const int type = anyType(random);
        const int rot = anyRot(random);
        const int mov = anyMov(random);
        // The piece starts where the previous placement left it, as on the player's games.
        std::vector<std::unique_ptr<bool[]>> boards;
        // Each game needs a board of its own because a landing writes into it; a shared one would
        // pass the first game's result on to the others. The arrays last until the end of the
        // trial, after the outcomes are read.
        for (ContourStakka* game : {&fast, &contract, &plain}) {
            boards.push_back(std::make_unique<bool[]>(cells.size()));
            for (std::size_t i = 0; i < cells.size(); ++i) boards.back()[i] = cells[i];
            game->setBlocks({boards.back().get(), cells.size()});
            game->setCurrentTetromino(first[static_cast<std::size_t>(type)]);
        }
        PlacementMoves::play(fast, rot, mov);
        // The cast makes the call go through StakkaGame instead of the engine type.
        PlacementMoves::play(static_cast<StakkaGame&>(contract), rot, mov);
        playPlainly(plain, rot, mov);
        // Score and landings add up over the trials, so a difference in either would persist; the
        // assertion stops at the first trial that shows one.
        const Outcome expected = outcomeOf(plain);
        ASSERT_EQ(outcomeOf(fast), expected) << "trial " << trial;
        ASSERT_EQ(outcomeOf(contract), expected) << "trial " << trial;
    }
}

TEST(PlacementMovesTest, SmallPiecesPlayAsThePlainSequence) { compareOnRandomWells<TwoSource>(11); }

TEST(PlacementMovesTest, SevenPiecesPlayAsThePlainSequence) {
    compareOnRandomWells<TetrominoSource>(12);
}

TEST(PlacementMovesTest, WiderWellsPlayAsThePlainSequence) {
    for (int width = 7; width <= ContourStakka::MAXFULLWIDTH; ++width) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        // Every width and piece set has its own fixed seed, here 27 to 31 and 37 to 41, so a
        // reported trial can be played again.
        compareOnRandomWells<TwoSource>(static_cast<std::uint32_t>(20 + width), width);
        compareOnRandomWells<TetrominoSource>(static_cast<std::uint32_t>(30 + width), width);
    }
}

// As the player tries its placements: every try from column 0 (resetXPos after the landing before),
// the same games throughout, so that the engine's kept turns of a piece serve many tries; the
// falling piece in any of its rotations.
template <class Set>
void compareFromTheSpawnColumn(std::uint32_t seed, int width) {
    Set set;
    const auto first = testing::buildRotationZero(set);
    std::vector<const Tetromino*> pieces(first.begin(), first.end());
    for (const Tetromino* piece : first) {
        const Tetromino* turned = piece;
        // Starts at 1 because rotation zero is already in the list. Each turn is taken from the
        // one before, and the pointers kept refer to pieces handed out by the set, which has to
        // outlive their use.
        for (int r = 1; r < set.MAXROTATIONS; ++r) {
            turned = &set.clockwise(*turned, true);
            pieces.push_back(turned);
        }
    }
    ContourStakka fast(set, true, width);
    ContourStakka plain(set, true, width);
    std::mt19937 random(seed);
    std::bernoulli_distribution filled(0.3);
    std::uniform_int_distribution<std::size_t> anyPiece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> anyRot(0, 5);
    // A column of -1 makes no RIGHT move in the plain loop, so steering must treat it as column 0;
    // width + 1 must end at the right wall.
    std::uniform_int_distribution<int> anyMov(-1, width + 1);
    std::vector<bool> cells(static_cast<std::size_t>(width * 4));
    // Unlike in the comparison above, the two boards are made once and refilled, so both games see
    // the same memory in every trial.
    auto fastBoard = std::make_unique<bool[]>(cells.size());
    auto plainBoard = std::make_unique<bool[]>(cells.size());
    for (int trial = 0; trial < 3000; ++trial) {
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = filled(random);
        const Tetromino* piece = pieces[anyPiece(random)];
        const int rot = anyRot(random);
        const int mov = anyMov(random);
        for (std::size_t i = 0; i < cells.size(); ++i) fastBoard[i] = plainBoard[i] = cells[i];
        fast.setBlocks({fastBoard.get(), cells.size()});
        plain.setBlocks({plainBoard.get(), cells.size()});
        for (ContourStakka* game : {&fast, &plain}) {
            // The plain sequence below makes no LEFT moves, so without this it would start from
            // the column of the previous landing.
            game->resetXPos();
            game->setCurrentTetromino(piece);
        }
        // Steering and landing are compared separately: a wrong column or turn shows up before the
        // drop, where the landing could otherwise hide it.
        PlacementMoves::steer(fast, rot, mov);
        plain.resetYPos();
        for (int i = 0; i < rot; ++i) plain.rotate(true);
        for (int i = 0; i < mov; ++i) plain.move(StakkaGame::RIGHT);
        ASSERT_EQ(outcomeOf(fast), outcomeOf(plain)) << "steered, trial " << trial;
        PlacementMoves::land(fast);
        while (!plain.move(StakkaGame::DOWN)) {
        }
        ASSERT_EQ(outcomeOf(fast), outcomeOf(plain)) << "landed, trial " << trial;
    }
}

TEST(PlacementMovesTest, TriesFromTheSpawnColumnPlayAsThePlainSequence) {
    for (int width = 6; width <= ContourStakka::MAXFULLWIDTH; ++width) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        compareFromTheSpawnColumn<TwoSource>(static_cast<std::uint32_t>(40 + width), width);
        compareFromTheSpawnColumn<TetrominoSource>(static_cast<std::uint32_t>(50 + width), width);
    }
}

// Plays a real game to its end and checks that neither routine moves anything afterwards. Both
// must return false, and the turn and column asked for would show in the outcome if they were
// carried out.
TEST(PlacementMovesTest, FinishedRealGameIsLeftAlone) {
    auto set = std::make_unique<TwoSource>();
    set->seed(5);
    ContourStakka game(std::move(set));
    while (!game.isDead()) game.move(StakkaGame::DOWN);
    const Outcome before = outcomeOf(game);

    EXPECT_FALSE(PlacementMoves::land(game));
    EXPECT_FALSE(PlacementMoves::play(static_cast<StakkaGame&>(game), 1, 3));
    EXPECT_EQ(outcomeOf(game), before);
}

}  // namespace
}  // namespace stakka
