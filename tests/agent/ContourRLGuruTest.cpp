// The learning player on the built game: its sizes, the state encoding, the candidate list, the
// choice rules, the learning update and the game cycle, the score log and the diagnostics.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/platform/NumberText.h"
#include "support/FileSizeLimit.h"
#include "support/NamedCases.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

using testing::fileText;
using testing::linesOf;
using testing::ScratchDirectory;
using testing::StreamCapture;
using PosMovRot = ContourRLGuru::PosMovRot;
using CandidateList = ContourRLGuru::CandidateList;

using testing::WellPicture;
using Picture = testing::Rows;

// Checks the learning player against a seeded game: how it codes a well, lists and rates
// placements, chooses among them, learns from the reward and writes its logs and tables. Most
// tests share one fixture that builds game and player afresh, then set the board or the value
// table directly and call one step of the player. Whole-cycle tests go through respond, which
// makes a decision, and revive, which logs the game and starts the next. The choice tests use
// hand-made candidate lists in which mov equals the list position.
CandidateList withValues(std::initializer_list<double> values) {
    CandidateList list;
    int mov = 0;
    for (double v : values) list.emplace_back(v, 0.0, 0, mov++, 0);
    return list;
}

// Members are built in declaration order, so the scratch directory exists before game and player
// and outlives both, and the game exists before the player that is built on it. The fixed seeds 7
// and 11 keep random picks the same from run to run.
class ContourRLGuruTest : public ::testing::Test {
  protected:
    ContourRLGuruTest() : game(testing::seededGame(7)), player(*game, testing::seededPlayer(11)) {}

    // Copies the candidate list that findTransitions builds for the real game's current piece.
    CandidateList candidatesFor(int type) {
        game->setCurrentTetromino(&testing::pieceOfType(game->getSource(), type));
        CandidateList list;
        player.findTransitions(list);
        return list;
    }

    ScratchDirectory scratch;
    std::unique_ptr<ContourStakka> game;
    ContourRLGuru player;
};

TEST_F(ContourRLGuruTest, SizesItselfFromTheBuiltGame) {
    EXPECT_EQ(player.WIDTH, 6);
    EXPECT_EQ(player.REDUCEDWIDTH, 6);
    EXPECT_EQ(player.HEIGHT, 4);
    EXPECT_EQ(player.NUMTETROMINOS, 5);
    EXPECT_EQ(player.REDUCEDFULL, 1);
    EXPECT_EQ(player.STARTPOS, 12);
    // Two rows of six cells give 2^12 = 4096 codes, and 4096 codes x 5 pieces x 6 columns x 4
    // rotations give the 491520 entries. The coded rows start at cell 12, the third row of four.
    EXPECT_EQ(player.ZANTHSPACE, 4096);
    EXPECT_EQ(player.STATEACTIONSPACE, 491520);
    ASSERT_EQ(player.getValues().size(), 491520U);
    for (double v : player.getValues()) ASSERT_TRUE(v >= 0.0 && v < 1.0) << v;

    EXPECT_FALSE(player.getTypePlayer().has_value());
    EXPECT_FALSE(player.isActive());
    EXPECT_FALSE(player.isTraining());
    EXPECT_FALSE(player.isDeceased());
    EXPECT_FALSE(player.isDebug());
    EXPECT_TRUE(player.getObservablePace());
    EXPECT_TRUE(player.isExploring());
    EXPECT_TRUE(player.isLearning());
    EXPECT_EQ(player.getPriority(), Thread::MINPRIORITY);
}

// A second interruptTraining must leave the flag set, where a toggle would clear it;
// setObservablePace likewise forces true after the toggle.
TEST_F(ContourRLGuruTest, FlagOperationsFlipOrSet) {
    player.toggleExploring();
    EXPECT_FALSE(player.isExploring());
    player.toggleExploring();
    EXPECT_TRUE(player.isExploring());
    player.interruptTraining();
    player.interruptTraining();
    EXPECT_TRUE(player.isTrainingInterrupted());
    player.toggleObservablePace();
    EXPECT_FALSE(player.getObservablePace());
    player.setObservablePace();
    EXPECT_TRUE(player.getObservablePace());
}

TEST_F(ContourRLGuruTest, FlushReplacesLearnedValues) {
    auto values = player.getValuesForTest();
    // -19.56 lies outside [0, 1), so an entry that flushPlayer skipped would fail the check below.
    std::fill(values.begin(), values.end(), -19.56);
    player.flushPlayer();
    for (double v : player.getValues()) ASSERT_TRUE(v >= 0.0 && v < 1.0) << v;
}

TEST(PosMovRotTest, TakesWellBeforeMovAndRot) {
    const PosMovRot record(2.5, -100.0, 1, 3, 2);
    EXPECT_EQ(record.value, 2.5);
    EXPECT_EQ(record.reward, -100.0);
    EXPECT_EQ(record.well, 1);
    EXPECT_EQ(record.mov, 3);
    EXPECT_EQ(record.rot, 2);
}

// ---------------------------------------------------------------------------------------------
// State encoding

struct EncodingCase {
    const char* name;
    Picture rows;
    // One bit per cell of the bottom two rows: 0 to 5 for the upper one and 6 to 11 for the lower,
    // left to right. "#....." over "##...#" gives 1 + 64 + 128 + 2048 = 2241.
    int rawHash;
    // The smaller of the board's own code and that of its mirror image, so both share one code. A
    // lone cell at the bottom right has 2048, its image has 64, and 64 is expected.
    int mirrorHash;
    // Five height differences between neighbouring columns, left minus right, limited to -3..3 and
    // stored plus 3, then the height of the last column. Heights 2 1 0 0 0 1 give 4 4 3 3 2 1.
    std::vector<int> contour;
};

// Listed by name in the test output.
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class EncodingTest : public ContourRLGuruTest,
                     public ::testing::WithParamInterface<EncodingCase> {};

// Only the two codes are limited to the bottom rows; the contour takes its heights from all four.
TEST_P(EncodingTest, CodesTheBottomTwoRows) {
    const EncodingCase& c = GetParam();
    const auto board = WellPicture::board(c.rows);
    EXPECT_EQ(player.rawHash(board), c.rawHash);
    EXPECT_EQ(player.mirrorHash(board), c.mirrorHash);
    EXPECT_EQ(player.getHeightWell(board), c.contour);
}

// The wells are chosen around the edges of these rules. A column three high and one four high give
// the same contour, which shows the limit; a filled top row leaves the codes at 0 but still raises
// the last contour entry to 4; the symmetric well has equal codes.
INSTANTIATE_TEST_SUITE_P(
    Wells, EncodingTest,
    ::testing::Values(
        EncodingCase{"empty", {"......", "......", "......", "......"}, 0, 0, {3, 3, 3, 3, 3, 0}},
        EncodingCase{
            "worked", {"......", "......", "#.....", "##...#"}, 2241, 2241, {4, 4, 3, 3, 2, 1}},
        EncodingCase{"clamped",
                     {"#.....", "#.....", "#....#", "#...##"},
                     1 + 32 + 64 + 1024 + 2048,
                     1 + 32 + 64 + 128 + 2048,
                     {6, 3, 3, 2, 2, 2}},
        EncodingCase{"full region",
                     {"......", "......", "######", "######"},
                     4095,
                     4095,
                     {3, 3, 3, 3, 3, 2}},
        EncodingCase{
            "top rows ignored", {"######", "#....#", "......", "......"}, 0, 0, {3, 3, 3, 3, 3, 4}},
        EncodingCase{
            "row two left", {"......", "......", "#.....", "......"}, 1, 1, {5, 3, 3, 3, 3, 0}},
        EncodingCase{
            "bottom right", {"......", "......", "......", ".....#"}, 2048, 64, {3, 3, 3, 3, 2, 1}},
        EncodingCase{
            "bottom left", {"......", "......", "......", "#....."}, 64, 64, {4, 3, 3, 3, 3, 0}},
        EncodingCase{"symmetric",
                     {"......", "......", ".#..#.", "##..##"},
                     2 + 16 + 64 + 128 + 1024 + 2048,
                     2 + 16 + 64 + 128 + 1024 + 2048,
                     {2, 5, 3, 1, 4, 1}},
        EncodingCase{"step up and down",
                     {"......", "......", "......", "....#."},
                     1024,
                     128,
                     {3, 3, 3, 2, 4, 0}},
        EncodingCase{"difference of minus four",
                     {".....#", ".....#", ".....#", ".....#"},
                     32 + 2048,
                     1 + 64,
                     {3, 3, 3, 3, 0, 4}},
        EncodingCase{"difference of four",
                     {".#....", ".#....", ".#....", ".#...."},
                     2 + 128,
                     2 + 128,
                     {0, 6, 3, 3, 3, 0}},
        EncodingCase{"difference of three",
                     {"......", ".#....", ".#....", ".#...."},
                     2 + 128,
                     2 + 128,
                     {0, 6, 3, 3, 3, 0}}),
    testing::CaseName());

TEST_F(ContourRLGuruTest, MirrorCodeIsTheCodeOfTheMirroredBoard) {
    const auto board = WellPicture::board({"......", "......", "#.....", "##...#"});
    const auto mirrored = WellPicture::board({"......", "......", ".....#", "#...##"});
    // The mirrored well codes to 32 + 64 + 1024 + 2048 = 3168. Both wells must then meet at 2241,
    // the smaller code.
    EXPECT_EQ(player.rawHash(mirrored), 3168);
    EXPECT_EQ(player.mirrorHash(mirrored), 2241);
    EXPECT_EQ(player.mirrorHash(board), 2241);
}

// Thirteen cells end with the first cell of the third row, which is bit 0 of the code. Its column
// is two high, so the contour starts with 2 + 3 = 5.
TEST_F(ContourRLGuruTest, ShortBoardsCountMissingCellsAsEmpty) {
    const std::array<bool, 13> board{false, false, false, false, false, false, false,
                                     false, false, false, false, false, true};
    EXPECT_EQ(player.rawHash(board), 1);
    EXPECT_EQ(player.mirrorHash(board), 1);
    EXPECT_EQ(player.getHeightWell(board), (std::vector<int>{5, 3, 3, 3, 3, 0}));
}

// The index is code + 4096 * (type + 5 * (mov + 6 * rot)). The first line is 2241 + 4096 * (2 + 5
// * 9) = 194753, and the largest arguments reach 491519, the last entry of the table. One step of
// mov moves 4096 * 5 = 20480 entries and one of rot 122880.
TEST_F(ContourRLGuruTest, StateActionIndexIsMixedRadix) {
    EXPECT_EQ(player.adjustHash(2241, 2, 3, 1), 194753);
    EXPECT_EQ(player.adjustHash(0, 0, 0, 0), 0);
    EXPECT_EQ(player.adjustHash(4095, 4, 5, 3), 491519);
    EXPECT_EQ(player.adjustHash(7, 1, 2, 0) - player.adjustHash(7, 1, 1, 0), 20480);
    EXPECT_EQ(player.adjustHash(7, 1, 2, 1) - player.adjustHash(7, 1, 2, 0), 122880);
}

// The sum of the first six heights is divided by 6 and rounded down. 4 + 4 + 3 = 11 gives 1, a
// seventh height of 100 is left out, and a list of just two heights of 6 still divides by 6 and
// gives 2.
TEST_F(ContourRLGuruTest, AverageHeightIsTruncated) {
    EXPECT_EQ(player.getAverageHeight(std::vector<int>{2, 1, 0, 0, 0, 1}), 0);
    EXPECT_EQ(player.getAverageHeight(std::vector<int>{4, 4, 3, 0, 0, 0}), 1);
    EXPECT_EQ(player.getAverageHeight(std::vector<int>{2, 2, 2, 2, 2, 1}), 1);
    EXPECT_EQ(player.getAverageHeight(std::vector<int>{4, 4, 4, 4, 4, 4, 100}), 4);
    EXPECT_EQ(player.getAverageHeight(std::vector<int>{6, 6}), 2);
}

// ---------------------------------------------------------------------------------------------
// Placement enumeration

TEST_F(ContourRLGuruTest, OneCellPieceHasSixPlacementsPerRotation) {
    const CandidateList list = candidatesFor(TwoSource::SINGLEBLOCK);
    ASSERT_EQ(list.size(), 24U);
    // Rotations form the outer loop and columns the inner one, so entry 13 is rotation 2, column
    // 1.
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].rot, static_cast<int>(i / 6));
        EXPECT_EQ(list[i].mov, static_cast<int>(i % 6));
        EXPECT_EQ(list[i].well, 0);
        EXPECT_EQ(list[i].reward, 0.0);
        // The piece lands in the bottom row of column mov: board code bit 6 + mov.
        const int index = player.adjustHash(1 << (6 + list[i].mov), 0, list[i].mov, list[i].rot);
        // A candidate's value is the table entry for the well as it stands after the landing, not
        // before.
        EXPECT_EQ(list[i].value, player.getValues()[static_cast<std::size_t>(index)]);
    }
}

// A piece two cells wide cannot have its left cell in column 5, so the flat rotations offer five
// columns: 5 + 6 + 5 + 6 = 22.
TEST_F(ContourRLGuruTest, TwoColumnOrientationsLoseTheirLastColumn) {
    const CandidateList list = candidatesFor(TwoSource::DOUBLEBLOCK);
    std::map<int, int> perRotation;
    for (const auto& c : list) ++perRotation[c.rot];
    // Horizontal in rotations 0 and 2, vertical in 1 and 3.
    EXPECT_EQ(perRotation, (std::map<int, int>{{0, 5}, {1, 6}, {2, 5}, {3, 6}}));
    EXPECT_EQ(list.size(), 22U);
}

// Every candidate as a plain replay on a fresh simulation game would rate it, in the player's
// order: rotations, then columns, a column the piece cannot reach left out.
CandidateList replayEveryPlacement(ContourStakka& game, const ContourRLGuru& player,
                                   const Tetromino& piece) {
    CandidateList expected;
    const auto board = game.getBlocks();
    ContourStakka simulation(game.getSource(), true);
    std::array<bool, 24> copy{};
    for (int rot = 0; rot < 4; ++rot) {
        for (int mov = 0; mov < 6; ++mov) {
            // Playing a piece changes the cells in copy, so each placement starts from the board
            // again.
            std::copy(board.begin(), board.end(), copy.begin());
            simulation.setBlocks(copy);
            simulation.setCurrentTetromino(&piece);
            PlacementMoves::play(simulation, rot, mov);
            // A piece held back by the right wall ends in another column than the one asked for,
            // and that placement is skipped. The column must be read before resetXPos, and the
            // reset stands before the skip so that a skipped placement is reset too.
            const int reached = simulation.getXPos();
            simulation.resetXPos();
            if (reached != mov) continue;
            // Built here cell by cell, so the comparison does not lean on the player's own coding.
            // It is the raw code, not the mirrored one.
            int code = 0;
            for (int k = 0; k < 12; ++k)
                code |= static_cast<int>(copy[static_cast<std::size_t>(12 + k)]) << k;
            const int index = code + 4096 * (piece.tetType + 5 * (reached + 6 * rot));
            expected.emplace_back(player.getValues()[static_cast<std::size_t>(index)],
                                  static_cast<double>(simulation.getReward()), 0, reached, rot);
        }
    }
    return expected;
}

// Runs 150 random wells, with about a third of the cells in use filled, against all 20 piece
// records and compares the two lists entry by entry. Values and rewards must be exactly equal,
// since both sides read the same table.
TEST_F(ContourRLGuruTest, CandidatesMatchAPlainReplayOfEveryPlacement) {
    std::mt19937 random(2024);
    std::bernoulli_distribution filled(0.35);
    for (int trial = 0; trial < 150; ++trial) {
        // A view of the game's own cells: writing to it changes the well the player sees.
        auto board = game->getBlocks();
        // Mostly the wells the player meets (two rows at most), some with all four rows in use.
        const std::size_t firstRow = trial % 5 == 0 ? 0 : 2;
        // Cells above firstRow are set to empty, which also wipes what an earlier trial left
        // there.
        for (std::size_t i = 0; i < board.size(); ++i)
            board[i] = i >= firstRow * 6 && filled(random);
        // Every record of the piece table as the falling piece, whatever its rotation: the
        // player keeps what it learns about each record's turns.
        for (int slot = 0; slot < 20; ++slot) {
            // Slots 0 to 19 give each of the five types after 0 to 3 turns: slot 13 is type 3
            // turned twice.
            const int type = slot % 5;
            const Tetromino* start = &testing::pieceOfType(game->getSource(), type);
            for (int turn = 0; turn < slot / 5; ++turn)
                start = &game->getSource().clockwise(*start, true);
            const Tetromino& piece = *start;
            game->setCurrentTetromino(&piece);
            CandidateList list;
            player.findTransitions(list);
            const CandidateList expected = replayEveryPlacement(*game, player, piece);
            ASSERT_EQ(list.size(), expected.size()) << "trial " << trial << " slot " << slot;
            for (std::size_t i = 0; i < list.size(); ++i) {
                SCOPED_TRACE(::testing::Message()
                             << "trial " << trial << " slot " << slot << " candidate " << i);
                EXPECT_EQ(list[i].rot, expected[i].rot);
                EXPECT_EQ(list[i].mov, expected[i].mov);
                EXPECT_EQ(list[i].well, 0);
                EXPECT_EQ(list[i].reward, expected[i].reward);
                EXPECT_EQ(list[i].value, expected[i].value);
            }
        }
    }
}

TEST_F(ContourRLGuruTest, EnumerationLeavesTheRealGameUntouched) {
    auto board = game->getBlocks();
    board[23] = board[22] = board[17] = true;
    game->setCurrentTetromino(&testing::pieceOfType(game->getSource(), TwoSource::LBLOCK));
    const std::vector<bool> before(board.begin(), board.end());
    const Tetromino* piece = game->getCurrentTetromino();

    CandidateList list;
    player.findTransitions(list);

    EXPECT_EQ(std::vector<bool>(board.begin(), board.end()), before);
    EXPECT_EQ(game->getCurrentTetromino(), piece);
    EXPECT_EQ(game->getXPos(), 0);
    EXPECT_EQ(game->getYPos(), 0);
    EXPECT_EQ(game->getScore(), 0);
    // At least four placements must be found, so the checks above cannot pass just because nothing
    // was tried.
    EXPECT_GE(list.size(), 4U);
}

TEST_F(ContourRLGuruTest, CandidateRewardsCountTheRowsTheHeightLimitRemoves) {
    // Row 2 completed by a piece at column 4 is cleared before the height limit looks, and a
    // piece at column 5 completes the bottom row.
    struct Case {
        int type;
        // The expected reward by landing column, the same in all four rotations of these two
        // pieces. Each row removed above the lower two costs 100: the square at columns 0 to 3
        // reaches two such rows and gets -200.
        std::map<int, double> rewardByColumn;
    };
    for (const Case& c :
         {Case{TwoSource::SINGLEBLOCK,
               {{0, -100.0}, {1, -100.0}, {2, -100.0}, {3, -100.0}, {4, 0.0}, {5, 0.0}}},
          Case{TwoSource::SQUAREBLOCK,
               {{0, -200.0}, {1, -200.0}, {2, -200.0}, {3, -200.0}, {4, 0.0}}}}) {
        const auto cells = WellPicture::board({"......", "......", "####..", "#####."});
        auto board = game->getBlocks();
        std::copy(cells.begin(), cells.end(), board.begin());
        const CandidateList list = candidatesFor(c.type);
        ASSERT_EQ(list.size(), 4 * c.rewardByColumn.size()) << c.type;
        for (const auto& candidate : list)
            EXPECT_EQ(candidate.reward, c.rewardByColumn.at(candidate.mov))
                << c.type << " at " << candidate.mov;
    }
}

// ---------------------------------------------------------------------------------------------
// Choice rules

TEST_F(ContourRLGuruTest, GreedyTiesAgainstTheRunningBest) {
    // Exploring starts switched on, so it is switched off to leave ties as the only source of
    // chance.
    player.toggleExploring();
    std::map<int, int> picks;
    for (int i = 0; i < 2000; ++i) {
        // The second value beats the first by 1e-6 and becomes the best; the third is 5e-7 below
        // it, which counts as a tie. Index 0 is then out, and the other two share the picks
        // evenly.
        CandidateList list = withValues({1.0, 1.000001, 1.0000005});
        ++picks[player.greedy(list)];
    }
    EXPECT_EQ(picks.count(0), 0U);
    EXPECT_NEAR(picks[1], 1000, 150);
    EXPECT_NEAR(picks[2], 1000, 150);

    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        // A later value just under the best also ties, so 0 and 1 both turn up while 1.0 stays
        // out.
        CandidateList list = withValues({3.0, 2.9999995, 1.0});
        seen.insert(player.greedy(list));
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
}

// Of 32000 steps about 2000 explore, and one in eight of those lands on the best by chance, so
// 1750 visible misses are expected. The margin of 200 is about five standard deviations.
TEST_F(ContourRLGuruTest, GreedyExploresOneStepInSixteen) {
    int explored = 0;
    constexpr int steps = 32000;
    for (int i = 0; i < steps; ++i) {
        CandidateList list = withValues({0.0, 0.0, 0.0, 9.0, 0.0, 0.0, 0.0, 0.0});
        if (player.greedy(list) != 3) ++explored;
    }
    // A random pick over all eight candidates misses the best one seven times in eight.
    EXPECT_NEAR(explored, steps / 16.0 * 7.0 / 8.0, 200);
}

TEST_F(ContourRLGuruTest, GreedyFallsBackToTheFirstCandidateWhenNothingBeatsTheStart) {
    player.toggleExploring();
    // Neither value beats the starting best: -2.0e7 lies below it, and a comparison with NaN is
    // false. The answer must still be an index into the list.
    CandidateList list = withValues({-2.0e7, std::nan("")});
    EXPECT_EQ(player.greedy(list), 0);
}

TEST_F(ContourRLGuruTest, SoftMaxLeavesProbabilitiesInTheValues) {
    std::map<int, int> picks;
    constexpr int calls = 6000;
    for (int i = 0; i < calls; ++i) {
        // softMax overwrites the values with probabilities, so each call needs a new list.
        CandidateList list = withValues({1.0, 2.0, 3.0});
        ++picks[player.softMax(list)];
        if (i == 0) {
            // Each probability is e^0.5, about 1.6487, times the one before, and the three sum to
            // 1.
            EXPECT_NEAR(list[0].value, 0.18632, 1e-5);
            EXPECT_NEAR(list[1].value, 0.30720, 1e-5);
            EXPECT_NEAR(list[2].value, 0.50648, 1e-5);
            EXPECT_NEAR(list[0].value + list[1].value + list[2].value, 1.0, 1e-12);
        }
    }
    EXPECT_NEAR(picks[0], calls * 0.18632, 150);
    EXPECT_NEAR(picks[1], calls * 0.30720, 150);
    EXPECT_NEAR(picks[2], calls * 0.50648, 150);
}

TEST_F(ContourRLGuruTest, SoftMaxDebugLinesShowTheProbabilities) {
    player.toggleDebug();
    CandidateList list = withValues({1.0, 2.0, 3.0});
    StreamCapture out(std::cout);
    player.softMax(list);
    EXPECT_EQ(out.text(), "Soft max Values : \n\t" + numberText(list[0].value) + "\t" +
                              numberText(list[1].value) + "\t" + numberText(list[2].value) + "\n");
}

// Equal values leave nothing to prefer, and the expected index is 0, for three entries as for one.
TEST_F(ContourRLGuruTest, SoftMaxWithEqualValuesChoosesTheFirst) {
    CandidateList list = withValues({0.5, 0.5, 0.5});
    EXPECT_EQ(player.softMax(list), 0);
    CandidateList single = withValues({0.25});
    EXPECT_EQ(player.softMax(single), 0);
}

// The count runs up to 10000 with the temperature still at 1.0. Only the call after that
// multiplies it by 0.95 and sets the count back to 0.
TEST_F(ContourRLGuruTest, SoftMaxCoolsEveryTenThousandAndFirstCall) {
    for (int i = 0; i < ContourRLGuru::RESPONSELIMIT; ++i) {
        CandidateList list = withValues({1.0, 2.0, 3.0});
        player.softMax(list);
    }
    EXPECT_EQ(player.getResponseCount(), 10000);
    EXPECT_EQ(player.getTemperature(), 1.0);

    CandidateList list = withValues({1.0, 2.0, 3.0});
    player.softMax(list);
    EXPECT_EQ(player.getResponseCount(), 0);
    EXPECT_DOUBLE_EQ(player.getTemperature(), 0.95);
}

TEST_F(ContourRLGuruTest, ArbitraryMoveStaysInsideTheList) {
    const CandidateList list = withValues({0.1, 0.2, 0.3});
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) seen.insert(player.arbMove(list));
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

// The two entries for mov 1, rot 0 become one: it keeps its place and well 0 from the first and
// takes the higher value, 0.7, from the second. The merged entries stand in order of first
// appearance, all with reward 0.0, even the one that came in with -100, and the input list is
// emptied.
TEST_F(ContourRLGuruTest, MultiWellMergeKeepsTheBestValuePerPlacement) {
    CandidateList input;
    input.emplace_back(0.3, -100.0, 1, 0, 0);
    input.emplace_back(0.5, 0.0, 0, 1, 0);
    input.emplace_back(0.7, 0.0, 1, 1, 0);
    input.emplace_back(0.2, 0.0, 0, 0, 1);
    player.toggleDebug();
    StreamCapture out(std::cout);
    const CandidateList merged = player.multiToSingle(input);

    EXPECT_TRUE(input.empty());
    ASSERT_EQ(merged.size(), 3U);
    const std::array<std::array<double, 4>, 3> expected{
        {{0, 0, 0.3, 1}, {1, 0, 0.7, 0}, {0, 1, 0.2, 0}}};
    for (std::size_t i = 0; i < merged.size(); ++i) {
        EXPECT_EQ(merged[i].mov, expected[i][0]);
        EXPECT_EQ(merged[i].rot, expected[i][1]);
        EXPECT_EQ(merged[i].value, expected[i][2]);
        EXPECT_EQ(merged[i].well, expected[i][3]);
        EXPECT_EQ(merged[i].reward, 0.0);
    }
    EXPECT_EQ(out.text(),
              "Values before multiwell adjustment\n\t0.3\t0.5\t0.7\t0.2\n"
              "Values post multi well adjustment\n\t0.3\t0.7\t0.2\n");
}

// ---------------------------------------------------------------------------------------------
// Learning update and the game cycle

TEST_F(ContourRLGuruTest, LearnMovesThePreviousEntryTowardTheTarget) {
    auto values = player.getValuesForTest();
    values[10] = 0.5;
    values[20] = 0.25;
    // 0.5 + 0.2 * (0.8 * 0.25 - 100 - 0.5) = -19.56. Only the first entry moves; the second just
    // supplies its value.
    player.learn(10, 20, -100.0);
    EXPECT_NEAR(values[10], -19.56, 1e-12);
    EXPECT_EQ(values[20], 0.25);

    values[30] = 0.5;
    player.learn(30, 30, -100.0);
    // With one entry in both roles, its old value is used for both: the result is -19.52.
    EXPECT_NEAR(values[30], 0.5 + 0.2 * (0.8 * 0.5 - 100.0 - 0.5), 1e-12);

    // Once the game is over no next value counts, so the target is the reward alone: 0.5 + 0.2 *
    // (-100 - 0.5) = -19.6.
    testing::playToTheEnd(*game);
    values[10] = 0.5;
    player.learn(10, 20, -100.0);
    EXPECT_NEAR(values[10], -19.6, 1e-12);
}

// The update for a decision waits until the next one, because it needs the value of the entry
// chosen then. So the first respond leaves the table as it was, and the second changes the entry
// of the first, using the reward kept from it.
TEST_F(ContourRLGuruTest, FirstStepOfAGameLearnsNothing) {
    const std::vector<double> start(player.getValues().begin(), player.getValues().end());
    player.respond();
    EXPECT_TRUE(player.isInitialised());
    EXPECT_EQ(player.getTypePlayer(), "ZanthSarsaPlayer");
    EXPECT_TRUE(std::equal(start.begin(), start.end(), player.getValues().begin()));

    const int first = player.getNextHashCode();
    const double firstReward = player.getActionReward();
    const double firstValue = player.getValues()[static_cast<std::size_t>(first)];
    player.respond();
    const int second = player.getNextHashCode();
    // The start copy still gives the right value for the second entry, since nothing was learned
    // before this step.
    const double expected = firstValue + 0.2 * (0.8 * start[static_cast<std::size_t>(second)] +
                                                firstReward - firstValue);
    int changed = 0;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (start[i] != player.getValues()[i]) ++changed;
    // Two decisions may share an entry; the count of changes is checked only when they differ.
    if (first != second) {
        EXPECT_EQ(changed, 1);
    }
    EXPECT_NEAR(player.getValues()[static_cast<std::size_t>(first)], expected, 1e-12);
}

TEST_F(ContourRLGuruTest, WithoutLearningTheTableStaysAsItWas) {
    player.toggleLearning();
    const std::vector<double> start(player.getValues().begin(), player.getValues().end());
    for (int i = 0; i < 50; ++i) player.respond();
    EXPECT_TRUE(std::equal(start.begin(), start.end(), player.getValues().begin()));
    EXPECT_GT(player.getNextHashCode(), 0);
}

TEST_F(ContourRLGuruTest, RaceLineWhenTheGameIsAlreadyOver) {
    player.toggleLearning();
    while (!player.isDeceased()) player.respond();
    EXPECT_TRUE(game->isDead());
    // A decision asked of a finished game prints one line and leaves the last index as it was.
    const int code = player.getNextHashCode();
    StreamCapture out(std::cout);
    player.respond();
    EXPECT_EQ(out.text(), "Race condition : Deceased in respond method\n");
    EXPECT_EQ(player.getNextHashCode(), code);
}

TEST_F(ContourRLGuruTest, WholeGameLogsTheGamesOwnScore) {
    int decisions = 0;
    while (!player.isDeceased()) {
        player.respond();
        ++decisions;
    }
    // One decision per piece up to the limit, so the player dies with the last landing and not one
    // call later.
    EXPECT_EQ(decisions, ContourStakka::TETROMINOLIMIT);
    const int score = game->getScore();
    EXPECT_GT(score, 0);
    player.revive();

    EXPECT_EQ(player.getNoOfGames(), 1);
    EXPECT_FALSE(player.isInitialised());
    EXPECT_FALSE(player.isDeceased());
    EXPECT_EQ(player.getNextHashCode(), 0);
    EXPECT_EQ(game->getScore(), 0);
    EXPECT_FALSE(game->isDead());
    const auto lines = linesOf(fileText("ExtendableContourZanthSarsaPlayerscores.log"));
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[9], "1\t\t" + std::to_string(score));
}

TEST_F(ContourRLGuruTest, DebugOutputOfOneDecision) {
    game->setCurrentTetromino(&testing::pieceOfType(game->getSource(), TwoSource::DOUBLEBLOCK));
    player.toggleDebug();
    StreamCapture out(std::cout);
    player.respond();
    const auto lines = linesOf(out.text());

    std::vector<std::string> expected{"", "Tetromino : 1", "", "wells : 0"};
    for (int rot = 0; rot < 4; ++rot) {
        expected.push_back("rotations : " + std::to_string(rot));
        // All six columns are printed in each rotation, 24 in all, although just 22 of them give
        // candidates.
        for (int mov = 0; mov < 6; ++mov) expected.push_back("moves : " + std::to_string(mov));
        expected.emplace_back("");
    }
    expected.insert(expected.end(), {"", "", "Spectrum of Values"});
    ASSERT_EQ(lines.size(), expected.size() + 2);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;

    // One tab-led value for each of the 22 candidates, each the text of a table entry.
    const std::string& spectrum = lines[expected.size()];
    EXPECT_EQ(std::count(spectrum.begin(), spectrum.end(), '\t'), 22);
    EXPECT_EQ(spectrum.front(), '\t');
    EXPECT_EQ(lines.back(), "Rewarded : 0.0");
}

// ---------------------------------------------------------------------------------------------
// Score log

TEST_F(ContourRLGuruTest, ScoreLogHeaderOncePerRunThenNumberedGames) {
    player.respond();  // gives the player its label
    player.revive();
    player.revive();
    {
        // A new player on the same game is a new run: it writes its own header and counts games
        // from 1 again.
        ContourRLGuru second(*game);
        second.respond();
        second.revive();
    }
    const auto lines = linesOf(fileText("ExtendableContourZanthSarsaPlayerscores.log"));
    ASSERT_EQ(lines.size(), 21U);
    for (std::size_t run : {0U, 11U}) {
        EXPECT_EQ(lines[run + 0], "");
        EXPECT_FALSE(lines[run + 1].empty());
        EXPECT_EQ(lines[run + 2], "");
        EXPECT_EQ(lines[run + 3], "ExtendableContour");
        EXPECT_EQ(lines[run + 4], "ZanthSarsaPlayer");
        EXPECT_EQ(lines[run + 5], "ALPHA\t0.2");
        EXPECT_EQ(lines[run + 6], "GAMMA\t0.8");
        EXPECT_EQ(lines[run + 7], "Game\t\tHeight");
        EXPECT_EQ(lines[run + 8], "");
    }
    EXPECT_EQ(lines[9], "1\t\t0");
    EXPECT_EQ(lines[10], "2\t\t0");
    EXPECT_EQ(lines[20], "1\t\t0");
}

TEST_F(ContourRLGuruTest, DateLineNamesDayMonthTimeZoneAndYear) {
    player.respond();
    player.revive();
    const auto lines = linesOf(fileText("ExtendableContourZanthSarsaPlayerscores.log"));
    ASSERT_GE(lines.size(), 2U);
    std::istringstream date(lines[1]);
    std::vector<std::string> parts;
    for (std::string part; date >> part;) parts.push_back(part);
    ASSERT_EQ(parts.size(), 6U) << lines[1];
    EXPECT_EQ(parts[0].size(), 3U);
    EXPECT_EQ(parts[1].size(), 3U);
    EXPECT_EQ(parts[3].size(), 8U);
    EXPECT_EQ(parts[3][2], ':');
    EXPECT_EQ(parts[5].size(), 4U);
}

TEST_F(ContourRLGuruTest, GameLoggedBeforeAnyDecisionGoesToTheNullLog) {
    // No decision was made, so the player has no type name, and null takes its place in the file
    // name and in the header.
    player.revive();
    const auto lines = linesOf(fileText("ExtendableContournullscores.log"));
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[4], "null");
}

TEST_F(ContourRLGuruTest, UnwritableScoreLogReportsAndGoesOn) {
    player.respond();
    // A directory under the log's name makes opening it for writing fail, even for a user whom
    // file permissions do not stop.
    std::filesystem::create_directory("ExtendableContourZanthSarsaPlayerscores.log");
    StreamCapture err(std::cerr);
    player.revive();
    EXPECT_EQ(err.text(), "Missing Class\n");
    EXPECT_EQ(player.getNoOfGames(), 1);
    EXPECT_FALSE(player.isDeceased());
}

constexpr const char* SCORE_LOG = "ExtendableContourZanthSarsaPlayerscores.log";

TEST_F(ContourRLGuruTest, FailedScoreLogWritesReportAndTheNextGameTriesAgain) {
    player.respond();
    // Game 1: the log is a full disk.
    std::filesystem::create_symlink("/dev/full", SCORE_LOG);
    {
        StreamCapture err(std::cerr);
        player.revive();
        EXPECT_EQ(err.text(), "Missing Class\n");
    }
    std::filesystem::remove(SCORE_LOG);
    // Game 2: a file-size limit stops the write inside the header, and none of it stays.
    {
        const testing::FileSizeLimit limit(40);
        StreamCapture err(std::cerr);
        player.revive();
        EXPECT_EQ(err.text(), "Missing Class\n");
    }
    EXPECT_EQ(fileText(SCORE_LOG), "");
    // Game 3 is written, and with it the header that the run's log still lacks.
    {
        StreamCapture err(std::cerr);
        player.revive();
        EXPECT_EQ(err.text(), "");
    }
    const auto lines = linesOf(fileText(SCORE_LOG));
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[3], "ExtendableContour");
    EXPECT_EQ(lines[7], "Game\t\tHeight");
    // The number goes on from the two games that were not logged, while the header appears once.
    EXPECT_EQ(lines[9], "3\t\t0");
    player.revive();
    EXPECT_EQ(linesOf(fileText(SCORE_LOG)).size(), 11U);
}

TEST_F(ContourRLGuruTest, TornLastLineIsCutWhenTheNextRunStarts) {
    player.respond();
    player.revive();
    player.revive();
    const std::string firstRun = fileText(SCORE_LOG);
    // The first run was killed in the middle of writing "3\t\t41\n".
    std::ofstream(SCORE_LOG, std::ios::app) << "3\t\t4";

    // The torn line has no newline at its end, and the stream that wrote it is already closed, so
    // the second player finds all 4 bytes in the file.
    ContourRLGuru second(*game, testing::seededPlayer(12));
    second.respond();
    {
        StreamCapture err(std::cerr);
        second.revive();
        EXPECT_EQ(err.text(),
                  std::string("Cut an unfinished last line of 4 bytes from ") + SCORE_LOG + "\n");
    }
    const std::string text = fileText(SCORE_LOG);
    ASSERT_GT(text.size(), firstRun.size());
    EXPECT_EQ(text.substr(0, firstRun.size()), firstRun);
    const auto lines = linesOf(text.substr(firstRun.size()));
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[3], "ExtendableContour");
    EXPECT_EQ(lines[9], "1\t\t0");
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

TEST_F(ContourRLGuruTest, DumpNeedsAWellFourColumnsWide) {
    StreamCapture out(std::cout);
    player.dumpValues();
    // The built well is 6 wide, so the dump is refused and no file appears.
    EXPECT_EQ(out.text(), "Sorry, the values can't be logged unless the well is width 4\n");
    EXPECT_FALSE(std::filesystem::exists("debugMemory.log"));
}

TEST_F(ContourRLGuruTest, PrintMindShowsEntriesOtherThanZero) {
    auto values = player.getValuesForTest();
    std::fill(values.begin(), values.end(), 0.0);
    {
        StreamCapture out(std::cout);
        player.printMind();
        EXPECT_EQ(out.text(), "\n");
    }
    values[3] = 0.5;
    // Negative zero equals zero and is left out; NaN compares unequal to zero and is printed.
    values[4] = -0.0;
    values[5] = -100.0;
    values[491519] = 1.0e-5;
    values[7] = std::nan("");
    StreamCapture out(std::cout);
    player.printMind();
    // Entries come in index order, 3, 5, 7 and 491519, whatever order they were set in.
    EXPECT_EQ(out.text(), " 0.5 -100.0 NaN 1.0E-5\n");
}

// ---------------------------------------------------------------------------------------------
// Value-table files

class ValueTableFilesTest : public ContourRLGuruTest {
  protected:
    static std::string fixture(const char* name) {
        return std::string(STAKKA_TEST_DATA) + "/object-stream/" + name;
    }

    // Loads the file and returns what the console showed, checking that a refused file left the
    // table as it was.
    std::pair<std::string, std::string> loadExpectingRefusal(const std::string& name) {
        const std::vector<double> before(player.getValues().begin(), player.getValues().end());
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        player.load(name);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), player.getValues().begin())) << name;
        return {out.text(), err.text()};
    }
};

TEST_F(ValueTableFilesTest, SaveThenLoadRestoresEveryEntry) {
    const std::vector<double> saved(player.getValues().begin(), player.getValues().end());
    {
        StreamCapture out(std::cout);
        player.save("table.bin");
        EXPECT_EQ(out.text(), "writing table.bin\n");
    }
    const std::string bytes = fileText("table.bin");
    // 27 bytes come before the values, then 8 for each: 27 + 8 * 491520 = 3932187.
    ASSERT_EQ(bytes.size(), 3932187U);
    // The length 10 is given because the text holds zero bytes, where a plain C string would end.
    EXPECT_EQ(bytes.substr(0, 10), std::string("\xAC\xED\x00\x05\x75\x72\x00\x02\x5B\x44", 10));

    // Replaces the values in memory, so the comparison below depends on load bringing the saved
    // ones back.
    player.flushPlayer();
    StreamCapture out(std::cout);
    player.load("table.bin");
    EXPECT_EQ(out.text(), "readingtable.bin\n");
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), player.getValues().begin()));
}

TEST_F(ValueTableFilesTest, LoadsATableFromAnotherWriterBitForBit) {
    StreamCapture out(std::cout);
    player.load(fixture("table-full.bin"));
    const auto values = player.getValues();
    EXPECT_EQ(values[0], 0.3618031071604718);
    EXPECT_EQ(values[491519], 0.08258270745883756);
    player.save("again.bin");
    EXPECT_EQ(fileText("again.bin"), fileText(fixture("table-full.bin")));
}

struct RefusedFile {
    const char* file;
    const char* message;
};

TEST_F(ValueTableFilesTest, RefusedFilesKeepTheTable) {
    for (const RefusedFile& c : {RefusedFile{"missing.bin", "IO Exception thrown\n"},
                                 RefusedFile{"specials.bin", "IO Exception thrown\n"},
                                 RefusedFile{"empty.bin", "IO Exception thrown\n"},
                                 RefusedFile{"ints.bin", "Missing Class\n"},
                                 RefusedFile{"string.bin", "IO Exception thrown\n"},
                                 RefusedFile{"truncated.bin", "IO Exception thrown\n"}}) {
        const std::string name = fixture(c.file);
        const auto [out, err] = loadExpectingRefusal(name);
        EXPECT_EQ(out, "reading" + name + "\n") << c.file;
        EXPECT_EQ(err, c.message) << c.file;
    }

    // A sparse file of 17 GB, taking no room on the disk, whose count claims 2^31-1 doubles: it
    // is refused by its count, with nothing reserved for it or read from it.
    {
        std::string prefix = fileText(fixture("empty.bin"));
        ASSERT_EQ(prefix.size(), 27U);
        // The last four of the 27 bytes are the count, highest byte first.
        prefix.replace(23, 4, "\x7F\xFF\xFF\xFF");
        std::ofstream("sparse.bin", std::ios::binary) << prefix;
        // The size matches the claimed count, so the file cannot be refused for being short. The
        // 64-bit factor keeps 8 * 2147483647 from overflowing an int.
        std::filesystem::resize_file("sparse.bin", 27 + 8 * std::uint64_t{0x7FFFFFFF});
    }
    const auto [out, err] = loadExpectingRefusal("sparse.bin");
    EXPECT_EQ(err, "IO Exception thrown\n");
}

TEST_F(ValueTableFilesTest, SaveIntoAMissingFolderReportsAndWritesNothing) {
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    // The missing folder is not created for the caller, and the announcement on the console
    // appears even though the save fails.
    player.save("no-such-directory/table.bin");
    EXPECT_EQ(out.text(), "writing no-such-directory/table.bin\n");
    EXPECT_EQ(err.text(), "Missing Class\n");
    EXPECT_FALSE(std::filesystem::exists("no-such-directory"));
}

}  // namespace
}  // namespace stakka
