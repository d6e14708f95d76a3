// The learning player on wells wider than six columns: the merge of sub-well candidates, a seeded
// eight-column game checked choice by choice against a brute-force rating of the same table, the
// whole-well learner (its coded width the well's own), and the widths and tables it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"
#include "support/NamedCases.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

using testing::ScratchDirectory;
using testing::StreamCapture;
using PosMovRot = ContourRLGuru::PosMovRot;
using CandidateList = ContourRLGuru::CandidateList;

// The source is seeded while set still holds it, because the move hands it to the game and leaves
// set empty. Callers pass the same seed and width again when they want a second game that starts
// alike.
std::unique_ptr<ContourStakka> seededWell(std::uint64_t seed, int width) {
    auto set = std::make_unique<TwoSource>();
    set->seed(seed);
    return std::make_unique<ContourStakka>(std::move(set), width);
}

// Replaces only the coded width in the seeded settings. Tests that take testing::seededPlayer
// directly keep its default, which is six columns: on a well of eight the player then reports
// three sub-wells, 8 - 6 + 1.
PlayerSettings codedWidth(int columns, std::uint64_t seed) {
    PlayerSettings settings = testing::seededPlayer(seed);
    settings.codedWidth = columns;
    return settings;
}

// ---------------------------------------------------------------------------------------------
// The merge

struct Record {
    int mov;
    int rot;
    double value;
    int well;
    // Compares the values exactly, with no tolerance. That suits the merge, which picks one of its
    // input values and computes no new one.
    friend bool operator==(const Record&, const Record&) = default;
};

// Both lists are ordered: the output must hold the surviving records in the order in which their
// placements first appear in the input.
struct MergeCase {
    const char* name;
    std::vector<Record> input;
    std::vector<Record> output;
};

// Two candidates are the same placement when column and rotation both agree. In the first case (1,
// 0) comes with 0.5 and then 0.7, so one record stays, at the first one's position but with the
// value 0.7.
TEST(ContourRLGuruMergeTest, KeepsTheBestValueOfEveryPlacementInFirstOrder) {
    const MergeCase cases[] = {
        {"a later copy with a higher value replaces the first",
         {{0, 0, 0.3, 0}, {1, 0, 0.5, 0}, {1, 0, 0.7, 0}, {0, 1, 0.2, 0}},
         {{0, 0, 0.3, 0}, {1, 0, 0.7, 0}, {0, 1, 0.2, 0}}},
        {"a pair met once keeps its well, a merged one gets well 0",
         {{2, 1, 0.4, 2}, {3, 1, 0.1, 1}, {3, 1, 0.6, 2}},
         {{2, 1, 0.4, 2}, {3, 1, 0.6, 0}}},
        {"equal values give that value", {{4, 2, 0.25, 0}, {4, 2, 0.25, 1}}, {{4, 2, 0.25, 0}}},
        {"an earlier best is kept over later smaller values",
         {{5, 3, 0.9, 0}, {5, 3, 0.2, 1}, {5, 3, 0.8, 2}, {6, 3, 0.1, 1}},
         {{5, 3, 0.9, 0}, {6, 3, 0.1, 1}}},
        {"the same column in other rotations stays apart",
         {{1, 0, 0.5, 0}, {1, 1, 0.4, 0}, {1, 2, 0.3, 0}, {1, 3, 0.2, 0}, {1, 2, 0.35, 1}},
         {{1, 0, 0.5, 0}, {1, 1, 0.4, 0}, {1, 2, 0.35, 0}, {1, 3, 0.2, 0}}},
        {"columns and rotations outside the well merge alike",
         {{-1, 0, 0.1, 0}, {40, 7, 0.2, 1}, {-1, 0, 0.3, 2}, {40, 7, 0.1, 0}},
         {{-1, 0, 0.3, 0}, {40, 7, 0.2, 0}}},
    };
    // Eight columns with the default coded width give a player that really has several sub-wells.
    // The candidates are made by hand, so neither the board nor the current piece plays a part.
    auto game = seededWell(1, 8);
    ContourRLGuru player(*game, testing::seededPlayer(2));
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CandidateList input;
        // The reward of -100 is a marker: if the merge carried a reward over from its input, the
        // check for 0 below would fail, for merged records and for those met once.
        for (const Record& r : c.input) input.emplace_back(r.value, -100.0, r.well, r.mov, r.rot);
        // multiToSingle uses up its argument: the list passed in must be empty afterwards, so a
        // caller that still needs the unmerged candidates has to copy them first.
        const CandidateList merged = player.multiToSingle(input);
        EXPECT_TRUE(input.empty());
        std::vector<Record> output;
        for (const PosMovRot& m : merged) {
            output.push_back({m.mov, m.rot, m.value, m.well});
            EXPECT_EQ(m.reward, 0.0);
        }
        EXPECT_EQ(output, c.output);
    }
}

// Both candidates are column 1 in rotation 0, seen from sub-wells 0 and 1, so two values go in and
// only the higher, 0.7, comes out.
TEST(ContourRLGuruMergeTest, DebugShowsTheValuesBeforeAndAfter) {
    auto game = seededWell(1, 8);
    ContourRLGuru player(*game, testing::seededPlayer(2));
    CandidateList input;
    input.emplace_back(0.5, 0.0, 0, 1, 0);
    input.emplace_back(0.7, 0.0, 1, 1, 0);
    player.toggleDebug();
    StreamCapture out(std::cout);
    (void)player.multiToSingle(input);
    // The whole text is compared, tabs and line ends included. mergedValuesShown below reads this
    // same layout, so a change of the format has to be made in both places.
    EXPECT_EQ(out.text(),
              "Values before multiwell adjustment\n\t0.5\t0.7\n"
              "Values post multi well adjustment\n\t0.7\n");
}

// ---------------------------------------------------------------------------------------------
// A seeded eight-column game

// The code of the bottom two rows of a board of that many columns (four rows), the first cell of
// the third row at bit 0.
int subWellCode(const std::vector<bool>& cells, int columns) {
    // On six columns the loop reads cells 12 to 23 into bits 0 to 11: cell 12 filled alone gives
    // 1, cell 23 alone gives 2048. The two upper rows don't count, so the code stays below 1 << (2
    // * columns).
    int code = 0;
    for (int k = 0; k < 2 * columns; ++k)
        code |= static_cast<int>(cells[static_cast<std::size_t>(2 * columns + k)]) << k;
    return code;
}

// The real well after the placement, played on a copy of it; and the reward of that landing.
std::vector<bool> wellAfter(ContourStakka& game, const std::vector<bool>& before,
                            const Tetromino& piece, const PosMovRot& placement,
                            int* reward = nullptr) {
    // A plain bool array is needed because std::vector<bool> packs its elements and can't be
    // viewed as a span of bool. The copy also keeps the caller's board as it was.
    auto cells = std::make_unique<bool[]>(before.size());
    std::copy(before.begin(), before.end(), cells.get());
    ContourStakka whole(game.getSource(), true, game.getWidth());
    // The game plays directly on this array: the result is read back from cells, not from the
    // game, so cells has to outlive every use of whole.
    whole.setBlocks({cells.get(), before.size()});
    whole.setCurrentTetromino(&piece);
    PlacementMoves::play(whole, placement.rot, placement.mov);
    // The reward belongs to the landing just played, so it can be read only after the play.
    if (reward != nullptr) *reward = whole.getReward();
    return std::vector<bool>(cells.get(), cells.get() + before.size());
}

// Every placement of the real game's piece rated the long way, in the player's order (sub-wells,
// rotations, columns): in every window of the player's coded width, played on a game of its own
// and rated by the table entry of that window's code, with the reward of the same placement
// played on the whole well.
CandidateList bruteForceCandidates(ContourStakka& game, const ContourRLGuru& player) {
    const int width = game.getWidth();
    const int coded = player.getSettings().codedWidth;
    const auto cellCount = static_cast<std::size_t>(4 * coded);
    // Each window has two coded rows, so the number of codes is 2 to the power of twice the width:
    // 4096 for six columns.
    const int codes = 1 << (2 * coded);
    const std::span<const bool> real = game.getBlocks();
    const std::vector<bool> whole(real.begin(), real.end());
    const Tetromino& piece = *game.getCurrentTetromino();
    CandidateList candidates;
    // Windows overlap and start at every column that leaves room for a full one: a well of eight
    // with six coded columns has windows at 0, 1 and 2.
    for (int well = 0; well + coded <= width; ++well) {
        for (int rot = 0; rot < 4; ++rot) {
            for (int mov = 0; mov < coded; ++mov) {
                // Playing changes the cells, so every placement starts from a fresh copy of its
                // window.
                auto cells = std::make_unique<bool[]>(cellCount);
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < coded; ++c)
                        cells[static_cast<std::size_t>(r * coded + c)] =
                            real[static_cast<std::size_t>(r * width + well + c)];
                ContourStakka sub(game.getSource(), true, coded);
                sub.setBlocks({cells.get(), cellCount});
                sub.setCurrentTetromino(&piece);
                PlacementMoves::play(sub, rot, mov);
                // The piece did not end in the column asked for, so this placement does not exist
                // in the window and gets no candidate. Without the skip, one landing would be
                // listed again under columns it can't reach.
                if (sub.getXPos() != mov) continue;
                // The code is taken after the landing, and mov counts from the window's left edge.
                // With six columns, type 2, column 3 and rotation 1 start at 4096 * (2 + 5 * (3 +
                // 6)) = 192512. The largest index is 4096 * 119 + 4095 = 491519, the last entry of
                // a table of 491520.
                const int index =
                    subWellCode(std::vector<bool>(cells.get(), cells.get() + cellCount), coded) +
                    codes * (piece.tetType + 5 * (mov + coded * rot));
                // The column is turned into one of the whole well, so column 3 of the window at 2
                // becomes 5. That is what lets the same placement seen through different windows
                // be recognised as one.
                PosMovRot candidate(player.getValues()[static_cast<std::size_t>(index)], 0.0, 0,
                                    well + mov, rot);
                // The reward can't come from the window's own game: a row that is full across the
                // window may still have gaps in the rest of the well.
                int reward = 0;
                (void)wellAfter(game, whole, piece, candidate, &reward);
                candidate.reward = reward;
                candidates.push_back(candidate);
            }
        }
    }
    return candidates;
}

// The same merged: one record per (column, rotation) at the best of its windows, in the order
// first met.
CandidateList bruteForceRating(ContourStakka& game, const ContourRLGuru& player) {
    // Merges by a plain search instead of calling multiToSingle, so that the player's merge is
    // checked against an independent one.
    CandidateList merged;
    for (const PosMovRot& c : bruteForceCandidates(game, player)) {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const PosMovRot& m) {
            return m.mov == c.mov && m.rot == c.rot;
        });
        if (same == merged.end()) {
            merged.emplace_back(c.value, 0.0, 0, c.mov, c.rot);
        } else {
            // Only the value is raised; the record keeps its place in the list, because the debug
            // output is later compared value by value in order.
            same->value = std::max(same->value, c.value);
        }
    }
    return merged;
}

// The candidates the greedy rule may take: ties within 1e-5 of the running best, in list order.
std::vector<const PosMovRot*> greedyChoices(const CandidateList& list) {
    // The pointers lead into the list passed in, which must outlive the result and stay unchanged
    // while it is used.
    std::vector<const PosMovRot*> ties;
    double best = -1e7;
    for (const PosMovRot& c : list) {
        if (c.value > best) {
            best = c.value;
            // Any higher value starts the ties afresh, even one within 1e-5 of the old best. So
            // 0.5 followed by 0.500005 leaves only the second, while the opposite order keeps
            // both.
            ties = {&c};
        } else if (c.value > best - 1e-5 && c.value < best + 1e-5) {
            ties.push_back(&c);
        }
    }
    return ties;
}

// The values of the merged candidates, as the player's debug output shows them after its merge.
std::vector<double> mergedValuesShown(const std::string& output) {
    const std::string title = "Values post multi well adjustment\n";
    const std::size_t at = output.find(title);
    // Output without the title gives an empty list, which then fails the comparison with the
    // expected values.
    if (at == std::string::npos) return {};
    const std::size_t end = output.find('\n', at + title.size());
    std::vector<double> values;
    std::string line = output.substr(at + title.size(), end - at - title.size());
    // Every value follows a tab, so "\t0.5\t0.7" is cut at the tabs into 0.5 and 0.7. After the
    // last value next is npos: the length handed to substr is then far too large, which substr
    // cuts to the end of the line, and the loop ends.
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;) {
        const std::size_t next = line.find('\t', tab + 1);
        values.push_back(std::strtod(line.substr(tab + 1, next - tab - 1).c_str(), nullptr));
        tab = next;
    }
    return values;
}

// Random wells of seven to eleven columns, every piece: the candidates before the merge, with their
// sub-well values and whole-well rewards, for sub-wells of six columns and of coded widths between
// six and the well's.
TEST(ContourRLGuruWideWellTest, CandidatesOfEverySubWellMatchTheBruteForceRating) {
    // Covers from two windows (seven columns, six coded) up to six (eleven columns, six coded),
    // and coded widths of seven and eight, for which table index and window size both change.
    const struct {
        int width;
        int coded;
    } wells[] = {{7, 6}, {8, 6}, {9, 6}, {10, 6}, {11, 6}, {8, 7}, {9, 7}, {10, 8}, {11, 7}};
    for (const auto [width, coded] : wells) {
        auto game = seededWell(10 + static_cast<std::uint64_t>(width), width);
        ContourRLGuru player(*game, codedWidth(coded, 3));
        std::mt19937 random(static_cast<std::uint32_t>(width));
        std::bernoulli_distribution filled(0.4);
        for (int trial = 0; trial < 60; ++trial) {
            // This is a view of the game's own cells, so the assignments below change the real
            // well that player and brute force both read. Every cell is assigned in every trial,
            // so nothing of the previous board remains.
            auto board = game->getBlocks();
            // Two rows at most, as the player meets them, and now and then four.
            const int firstRow = trial % 6 == 0 ? 0 : 2;
            for (std::size_t i = 0; i < board.size(); ++i)
                board[i] = static_cast<int>(i) >= firstRow * width && filled(random);
            for (int type = 0; type < 5; ++type) {
                SCOPED_TRACE(::testing::Message() << "width " << width << " coded " << coded
                                                  << " trial " << trial << " type " << type);
                game->setCurrentTetromino(&testing::pieceOfType(game->getSource(), type));
                CandidateList list;
                // The player goes first and the brute force then reads the same board, so
                // findTransitions also has to leave the well as it found it for the two to agree.
                player.findTransitions(list);
                const CandidateList expected = bruteForceCandidates(*game, player);
                // Stops the test here on a difference, since the loop below uses one index for
                // both lists.
                ASSERT_EQ(list.size(), expected.size());
                for (std::size_t i = 0; i < list.size(); ++i) {
                    EXPECT_EQ(list[i].mov, expected[i].mov) << i;
                    EXPECT_EQ(list[i].rot, expected[i].rot) << i;
                    // The sub-well number is 0 even for candidates from later windows, as mov
                    // already holds the column of the whole well.
                    EXPECT_EQ(list[i].well, 0) << i;
                    // Exact equality is right here: both sides should have read the same table
                    // entry, with no arithmetic in between.
                    EXPECT_EQ(list[i].value, expected[i].value) << i;
                    EXPECT_EQ(list[i].reward, expected[i].reward) << i;
                }
            }
        }
    }
}

TEST(ContourRLGuruWideWellTest, EightColumnGameChoosesByTheBruteForceRating) {
    ScratchDirectory scratch;
    auto game = seededWell(77, 8);
    ContourRLGuru player(*game, testing::seededPlayer(78));
    ASSERT_EQ(player.REDUCEDFULL, 3);
    // The checks below hold for greedy choices only; a random exploring move could land outside
    // the allowed boards.
    player.toggleExploring();
    player.toggleDebug();
    // A copy, because getValues gives a view of the live table and the comparison at the end would
    // otherwise set the table against itself.
    const std::vector<double> table(player.getValues().begin(), player.getValues().end());
    std::set<int> columnsPlayed;
    int rowsRemoved = 0;
    for (int decision = 0; decision < 3000; ++decision) {
        SCOPED_TRACE(::testing::Message() << "decision " << decision);
        // Everything expected is worked out before respond(), which moves the game on and so
        // changes the board and the current piece.
        const CandidateList expected = bruteForceRating(*game, player);
        const std::span<const bool> board = game->getBlocks();
        const std::vector<bool> before(board.begin(), board.end());
        const Tetromino& piece = *game->getCurrentTetromino();
        // Holds one resulting board for each tied candidate. The test doesn't predict which of
        // them the player takes; any of these boards will do.
        std::vector<std::vector<bool>> allowed;
        for (const PosMovRot* choice : greedyChoices(expected))
            allowed.push_back(wellAfter(*game, before, piece, *choice));
        const int score = game->getScore();

        // A new capture for each decision, so that the text holds only this decision's values.
        StreamCapture out(std::cout);
        player.respond();
        std::vector<double> expectedValues;
        for (const PosMovRot& m : expected) expectedValues.push_back(m.value);
        // The comparison is exact, so the debug output has to print enough digits for strtod to
        // give back the same double.
        ASSERT_EQ(mergedValuesShown(out.text()), expectedValues);

        // board is a view and by now shows the well after the move; before still holds the cells
        // from ahead of it.
        const std::vector<bool> after(board.begin(), board.end());
        ASSERT_NE(std::find(allowed.begin(), allowed.end(), after), allowed.end());
        EXPECT_EQ(player.getNextHashCode(), 0);
        rowsRemoved += game->getScore() - score;
        // The column is found by comparing boards, not asked of the player. Every placement that
        // would give this board is counted, so one decision can add several columns.
        for (const PosMovRot& m : expected)
            if (after == wellAfter(*game, before, piece, m)) columnsPlayed.insert(m.mov);
    }
    // No learning update on a well wider than the coded region.
    EXPECT_TRUE(std::equal(table.begin(), table.end(), player.getValues().begin()));
    // The game went everywhere: every column of the well was played, rows were removed.
    EXPECT_EQ(columnsPlayed.size(), 8U);
    EXPECT_GT(rowsRemoved, 0);
}

// ---------------------------------------------------------------------------------------------
// The whole-well learner

// The score of a game of uniformly random placements on a fresh seeded well.
int randomPlayScore(std::uint64_t seed, int width) {
    // The one seed drives both the pieces and the placements, so the score is the same on every
    // run. A column too far right for the piece is still played and lands wherever the piece
    // stops.
    auto game = seededWell(seed, width);
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    std::uniform_int_distribution<int> anyRot(0, 3);
    std::uniform_int_distribution<int> anyColumn(0, width - 1);
    while (!game->isDead()) PlacementMoves::play(*game, anyRot(random), anyColumn(random));
    return game->getScore();
}

TEST(ContourRLGuruWideWellTest, WholeWellLearnerOfSevenColumnsBeatsRandomPlay) {
    ScratchDirectory scratch;
    auto game = seededWell(5, 7);
    ContourRLGuru player(*game, codedWidth(7, 6));
    EXPECT_EQ(player.REDUCEDWIDTH, 7);
    EXPECT_EQ(player.REDUCEDFULL, 1);
    // Two rows of seven cells make 14 bits of code. Times 5 piece types, 4 rotations and 7
    // columns, that gives 2293760 table entries.
    EXPECT_EQ(player.ZANTHSPACE, 1 << 14);
    EXPECT_EQ(player.STATEACTIONSPACE, (1 << 14) * 5 * 4 * 7);
    EXPECT_EQ(player.getValues().size(), static_cast<std::size_t>(player.STATEACTIONSPACE));
    std::vector<int> scores;
    // The listener adds one score per finished game, so the 20 training games fill indices 0 to 19
    // and the two played without exploring are 20 and 21. It refers to scores, which is declared
    // outside the player.
    player.setGameListener([&scores](const GameRecord& record) { scores.push_back(record.score); });
    player.train(20);
    player.toggleExploring();
    player.train(2);
    ASSERT_EQ(scores.size(), 22U);
    // A lower score is better here, so the smaller of the two random games is the harder mark to
    // beat.
    const int random = std::min(randomPlayScore(5, 7), randomPlayScore(6, 7));
    EXPECT_LT(scores[20], random);
    EXPECT_LT(scores[21], random);
    EXPECT_LT(scores[21], scores[0]);
}

// The same well of eight is played with sub-wells of six and then as a whole. Only when the coded
// width equals the well's may the table change and the next state's code be kept.
TEST(ContourRLGuruWideWellTest, WholeWellLearnerLearnsAndSubWellPlayerDoesNot) {
    for (const int coded : {6, 8}) {
        SCOPED_TRACE(::testing::Message() << "coded width " << coded);
        ScratchDirectory scratch;
        auto game = seededWell(8, 8);
        ContourRLGuru player(*game, codedWidth(coded, 9));
        const std::vector<double> table(player.getValues().begin(), player.getValues().end());
        for (int decision = 0; decision < 200; ++decision) player.respond();
        const bool changed = !std::equal(table.begin(), table.end(), player.getValues().begin());
        EXPECT_EQ(changed, coded == 8);
        EXPECT_EQ(player.getNextHashCode() != 0, coded == 8);
    }
}

TEST(ContourRLGuruWideWellTest, WholeWellTableFileHoldsItsOwnLength) {
    ScratchDirectory scratch;
    auto wide = seededWell(3, 7);
    ContourRLGuru learner(*wide, codedWidth(7, 4));
    for (int decision = 0; decision < 50; ++decision) learner.respond();
    learner.save("seven.bin");
    auto builtGame = seededWell(3, 7);
    // Same well but the default coded width of six, so this player's table has 491520 entries
    // while the file holds 2293760.
    ContourRLGuru built(*builtGame, testing::seededPlayer(4));
    const std::vector<double> builtTable(built.getValues().begin(), built.getValues().end());
    {
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        built.load("seven.bin");
        // A file of the wrong length is reported on the error stream and throws nothing to the
        // caller. The check after this block shows that the player's own table survives the failed
        // load untouched.
        EXPECT_EQ(err.text(), "IO Exception thrown\n");
    }
    EXPECT_TRUE(std::equal(builtTable.begin(), builtTable.end(), built.getValues().begin()));
    auto again = seededWell(3, 7);
    // This player has made no decisions and has a seed of its own, so matching the learner's table
    // after 50 decisions has to come from the file.
    ContourRLGuru reloaded(*again, codedWidth(7, 5));
    {
        StreamCapture out(std::cout);
        reloaded.load("seven.bin");
    }
    EXPECT_TRUE(std::equal(learner.getValues().begin(), learner.getValues().end(),
                           reloaded.getValues().begin()));
}

// ---------------------------------------------------------------------------------------------
// What is refused

struct RefusalCase {
    const char* name;
    int wellWidth;
    int codedWidth;
    // Empty means that the free memory is not known. The size of the table is then not held
    // against it, and even coded width 11 is accepted.
    std::optional<std::uint64_t> memoryFree;
    // Empty when the widths are accepted, otherwise the complete message.
    std::optional<std::string> problem;
};

TEST(ContourRLGuruWideWellTest, TableProblemsNameTheSettingAndItsRange) {
    // Entries take 8 bytes. Coded width 10 needs 209715200 * 8 = 1677721600 bytes, shown as 1.7
    // GB. Coded width 8 needs 83886080, one byte more than the 83886079 offered, so it is refused
    // although both figures round to 84 MB.
    const RefusalCase cases[] = {
        {"the built player", 6, 6, std::nullopt, std::nullopt},
        {"sub-wells of six on ten columns", 10, 6, std::nullopt, std::nullopt},
        {"the whole well of ten columns, memory not known", 10, 10, std::nullopt, std::nullopt},
        {"sub-wells of six on eleven columns", 11, 6, std::nullopt, std::nullopt},
        {"the whole well of eleven columns, memory not known", 11, 11, std::nullopt, std::nullopt},
        {"coded width below six", 8, 5, std::nullopt,
         "coded width must be a whole number of at least 6 and at most the well's width of 8 "
         "columns, not 5"},
        {"coded width above the well's", 7, 8, std::nullopt,
         "coded width must be a whole number of at least 6 and at most the well's width of 7 "
         "columns, not 8"},
        {"a well too wide", 12, 6, std::nullopt,
         "the learning player needs a well of 6 to 11 columns, not 12"},
        {"a table larger than the memory free", 10, 10, std::uint64_t{1'000'000'000},
         "the value table of coded width 10 needs 1.7 GB, more than the 1.0 GB of memory this "
         "process may still take"},
        {"a table that fits", 8, 8, std::uint64_t{100'000'000}, std::nullopt},
        {"a table just too large", 8, 8, std::uint64_t{83'886'079},
         "the value table of coded width 8 needs 84 MB, more than the 84 MB of memory this "
         "process may still take"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContourRLGuru::tableProblem(c.wellWidth, c.codedWidth, 5, c.memoryFree),
                  c.problem);
    }
    // Entries are codes * piece types * rotations * columns: 4096 * 5 * 4 * 6 = 491520 for coded
    // width 6, and 65536 * 5 * 4 * 8 = 10485760 for 8.
    EXPECT_EQ(ContourRLGuru::tableEntries(6, 5), 491520);
    EXPECT_EQ(ContourRLGuru::tableEntries(8, 5), 10485760);
    EXPECT_EQ(ContourRLGuru::tableEntries(10, 5), 209715200);
}

TEST(ContourRLGuruWideWellTest, RefusedCodedWidthThrowsBeforeAnyTable) {
    auto game = seededWell(1, 7);
    // On a well of seven, 5 lies below the range, 8 just above it and 11 far above. A table for 11
    // would take about 7.4 GB, so a refusal that came only after allocating it would be costly.
    for (const int coded : {5, 8, 11}) {
        SCOPED_TRACE(::testing::Message() << "coded width " << coded);
        EXPECT_THROW({ ContourRLGuru refused(*game, codedWidth(coded, 1)); },
                     std::invalid_argument);
    }
}

}  // namespace
}  // namespace stakka
