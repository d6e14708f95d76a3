// The sweep's own writes against files that appear while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/TrainingSweep.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

TEST(TrainingSweepTest, ATableMadeWhileTheSeedPlaysIsNeverReplaced) {
    const testing::ScratchDirectory scratch;
    TrainingSweep::Settings settings;
    settings.run.exploreGames = 20;
    settings.run.greedyGames = 0;
    settings.seeds = {1};
    settings.out = scratch.path / "run";
    std::filesystem::create_directory(settings.out);
    settings.saveTable = (scratch.path / "t{seed}.bin").string();
    const auto table = scratch.path / "t1.bin";
    TrainingSweep sweep(settings);
    bool made = false;
    // The first tick comes a millisecond in, long before twenty games are played.
    const TrainingSweep::Outcome outcome = sweep.run(
        [&] {
            if (!made) std::ofstream(table) << "the user's own file";
            made = true;
        },
        std::chrono::milliseconds(1));
    ASSERT_TRUE(made);
    EXPECT_EQ(testing::fileText(table), "the user's own file");
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_NE(outcome.failures[0].find("was made during the run, and tables are never overwritten"),
              std::string::npos)
        << outcome.failures[0];
    EXPECT_NE(outcome.failures[0].find("--resume plays it again"), std::string::npos);
    // Without its table the seed is not finished: a resumed run plays it again.
    EXPECT_EQ(outcome.complete, 0u);
    EXPECT_EQ(outcome.stopped, 1u);
    EXPECT_EQ(testing::fileText(settings.out / "scores.csv"),
              std::string(ResultsLayout::SCORES_HEADER) + "\n");
}

TEST(TrainingSweepTest, TheExactCurveKeepsTheLastWholeBlockOfEachFinishedSeedInSeedOrder) {
    // Seed 3's block twice (a resumed run played it again), seed 2's block of a seed that never
    // finished, a line a kill cut short, and seed 1 last.
    const std::string text =
        "seed,game,score,score_error\n"
        "3,100,500,0\n3,200,480,0\n"
        "2,100,600,0\n"
        "3,100,501,0\n3,200,481,0\n"
        "1,100,700,0\n1,200,650,0\n"
        "4,10";
    EXPECT_EQ(TrainingSweep::sortedExact(text, {1, 3}),
              "seed,game,score,score_error\n"
              "1,100,700,0\n1,200,650,0\n"
              "3,100,501,0\n3,200,481,0\n");
    EXPECT_EQ(TrainingSweep::sortedExact("", {1}), "seed,game,score,score_error\n");
}

}  // namespace
}  // namespace stakka
