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

}  // namespace
}  // namespace stakka
