// The per-run table: means by game number over the standard ranges and the ratio to the optimum.
#include <gtest/gtest.h>

#include <string>

#include "stakka/report/RunSummary.h"

namespace stakka {
namespace {

// Feeds RunSummary with runs built in memory and checks both its numbers and the text of its
// table. This helper numbers the games from 1 without gaps and takes each score from a function of
// the game number, so expected means can be worked out by hand; only lambdas without captures
// convert to its parameter. The tests go from a full run to a short one and then to one lacking
// game 1 and its header. Table checks look for fragments, leaving the layout free to change.
ScoreRun runOf(int games, int (*score)(int)) {
    ScoreRun run;
    run.firstLine = 2;
    run.date = "Mon Mar 02 10:00:00 CET 2026";
    for (int g = 1; g <= games; ++g) {
        run.games.push_back({.game = g, .score = score(g), .line = g + 10});
    }
    return run;
}

TEST(RunSummaryTest, FullRunGivesEveryMeanAndTheRatioOfTheLastToTheOptimum) {
    // Score 1000 - g: games 1-10 average 994.5, 141-150 854.5, 151-200 824.5.
    const ScoreRun run = runOf(200, [](int g) { return 1000 - g; });
    const RunSummary summary(run);
    EXPECT_EQ(summary.firstGame(), 999);
    EXPECT_DOUBLE_EQ(*summary.mean({1, 10}), 994.5);
    EXPECT_DOUBLE_EQ(*summary.mean({141, 150}), 854.5);
    EXPECT_DOUBLE_EQ(*summary.mean({151, 200}), 824.5);

    // The optimum is half of the last mean, 824.5 / 412.25 = 2, which the table must print as
    // 2.00.
    const std::string table = summary.table(1, 412.25);
    EXPECT_NE(table.find("run 1: 200 games from line 2, started Mon Mar 02"), std::string::npos)
        << table;
    EXPECT_NE(table.find("994.5"), std::string::npos) << table;
    EXPECT_NE(table.find("/ optimum"), std::string::npos) << table;
    EXPECT_NE(table.find("2.00"), std::string::npos) << table;
}

TEST(RunSummaryTest, ShortRunMarksPartialAndMissingRanges) {
    const ScoreRun run = runOf(145, [](int) { return 50; });
    const RunSummary summary(run);
    // Of the range 141-150 a run of 145 games holds games 141 to 145, hence 5. The range 151-200
    // holds none, and its mean is then an empty optional, not 0.
    EXPECT_EQ(summary.count({141, 150}), 5);
    EXPECT_FALSE(summary.mean({151, 200}).has_value());
    const std::string table = summary.table(2, 10.0);
    EXPECT_NE(table.find("(5 of 10 games)"), std::string::npos) << table;
    // No mean after exploring, so no ratio either.
    EXPECT_EQ(table.substr(table.size() - 2), "-\n") << table;
}

TEST(RunSummaryTest, RunWithoutGameOneOrHeaderSaysSo) {
    ScoreRun run;
    run.headerMissing = true;
    run.firstLine = 1;
    run.games.push_back({.game = 4, .score = 9, .line = 1});
    const RunSummary summary(run);
    // firstGame() goes by the game number: the run has an entry, but it is game 4, so there is no
    // value.
    EXPECT_FALSE(summary.firstGame().has_value());
    // With game 4 alone there is no mean for 151-200 to set against the optimum, so the 0 passed
    // here does not matter to the text checked.
    const std::string table = summary.table(1, 0.0);
    EXPECT_NE(table.find("without a header"), std::string::npos) << table;
}

}  // namespace
}  // namespace stakka
