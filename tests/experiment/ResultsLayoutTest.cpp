// The names of a results folder, both ways: a seed's folder name and a scores.csv line are read
// back only as they are written.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "stakka/experiment/ResultsLayout.h"

namespace stakka {
namespace {

// Pairs each writer of a name or line with its reader: a value is written, read back and compared,
// and then near misses are given to the reader, which must return nothing for them. Literal texts
// pin the folder names and score lines, so changing writer and reader together still fails. The
// last test covers the numbering of games that those lines rely on.
TEST(ResultsLayoutTest, ASeedFolderIsReadOnlyByTheNameItIsGiven) {
    const struct {
        const char* name;
        // nullopt marks a name that must be refused. 18446744073709551615 is 2^64 - 1, the largest
        // seed; one more must be refused, not wrapped round to 0.
        std::optional<std::uint64_t> seed;
    } cases[] = {
        {"seed-3", 3},
        {"seed-0", 0},
        {"seed-18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"seed-003", std::nullopt},
        {"seed-00", std::nullopt},
        {"seed-3x", std::nullopt},
        {"seed-+3", std::nullopt},
        {"seed--3", std::nullopt},
        {"seed- 3", std::nullopt},
        {"seed-", std::nullopt},
        {"seed-18446744073709551616", std::nullopt},
        {"Seed-3", std::nullopt},
        {"seed_3", std::nullopt},
        {"3", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultsLayout::seedOf(c.name), c.seed) << c.name;
        if (c.seed) {
            EXPECT_EQ(ResultsLayout::seedFolderName(*c.seed), c.name);
        }
    }
    EXPECT_EQ(ResultsLayout::seedFolder("out", 12), std::filesystem::path("out/seed-12"));
}

TEST(ResultsLayoutTest, AScoresLineReadsBackAsTheRowItWasWrittenFrom) {
    const ResultsLayout::ScoresRow row{
        7, {.number = 151, .phase = GameRecord::Phase::greedy, .score = 1940}};
    const std::string line = ResultsLayout::scoresLine(row);
    EXPECT_EQ(line, "7,151,greedy,1940\n");
    // The writer ends its line with a newline and the reader takes the line without it, as
    // std::getline would hand it over.
    const auto back = ResultsLayout::scoresRow(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seed, 7u);
    EXPECT_EQ(back->game, row.game);
    EXPECT_EQ(ResultsLayout::scoresBlock(
                  2, {{1, GameRecord::Phase::explore, 5}, {2, GameRecord::Phase::eval, 0}}),
              "2,1,explore,5\n2,2,eval,0\n");
    for (const char* other : {"7,151,greedy", "7,151,greedy,1940,", "7,151,greedy,1940,1",
                              "7,151,Greedy,1940", "+7,151,greedy,1940", "7,151,greedy, 1940",
                              "7,,greedy,1940", "-7,151,greedy,1940", "", ",,,"}) {
        EXPECT_FALSE(ResultsLayout::scoresRow(other)) << other;
    }
}

TEST(ResultsLayoutTest, AnExactCurveLineReadsBackAsTheFiguresItWasWrittenFrom) {
    // 4.2e-06 has no exact binary form, so the equality checks below hold only if the line carries
    // enough digits to give back the same double.
    const ResultsLayout::ExactRow row{3, 150, 1813.9140625, 4.2e-06};
    const std::string line = ResultsLayout::exactLine(row);
    ASSERT_EQ(line.back(), '\n');
    const auto back = ResultsLayout::exactRow(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seed, 3u);
    EXPECT_EQ(back->game, 150);
    EXPECT_EQ(back->score, row.score);
    EXPECT_EQ(back->scoreError, row.scoreError);
    // Common number parsers accept nan and inf, so the reader has to refuse them on purpose.
    for (const char* other : {"3,150,1813.9", "3,150,1813.9,0,1", "3,x,1813.9,0", "-3,150,1813.9,0",
                              "3,150,nan,0", "3,150,inf,0", "3,150,,0"}) {
        EXPECT_FALSE(ResultsLayout::exactRow(other)) << other;
    }
}

TEST(ResultsLayoutTest, TheScriptNumbersItsGamesThroughEveryPhase) {
    TrainingRun::Settings script;
    script.exploreGames = 2;
    script.greedyGames = 1;
    script.evalGames = 2;
    EXPECT_EQ(ResultsLayout::scriptGames(script), 5);
    using Phase = GameRecord::Phase;
    // Games count from 1, hence game - 1 as the index: 1 and 2 explore, 3 is greedy, 4 and 5 are
    // eval.
    const Phase phases[] = {Phase::explore, Phase::explore, Phase::greedy, Phase::eval,
                            Phase::eval};
    for (int game = 1; game <= 5; ++game) {
        EXPECT_EQ(ResultsLayout::phaseOf(game, script), phases[game - 1]) << game;
    }
    // A phase of no games is skipped, so game 1 is already an eval game.
    script.exploreGames = 0;
    script.greedyGames = 0;
    EXPECT_EQ(ResultsLayout::phaseOf(1, script), Phase::eval);
    // The sum is 3 * 2147483647 = 6442450941, too large for a 32-bit int, so scriptGames must add
    // in 64 bits.
    script.exploreGames = script.greedyGames = script.evalGames = std::numeric_limits<int>::max();
    EXPECT_EQ(ResultsLayout::scriptGames(script),
              3 * std::int64_t{std::numeric_limits<int>::max()});
}

}  // namespace
}  // namespace stakka
