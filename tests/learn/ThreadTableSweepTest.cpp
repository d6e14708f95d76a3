// A table learner's seeds on several threads at once: they share one transition table and score
// their tables exactly on it side by side, and give the same scores.csv and exact.csv as on one
// thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "stakka/analysis/GameAnalysis.h"
#include "stakka/experiment/TrainingSweep.h"
#include "stakka/learn/LearnerCatalog.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

// Runs one sweep of six seeds twice, with one job and with four, and compares the files both leave
// as raw text. Each pass writes to its own folder, while the analysis is built once and read by
// every run and every exact evaluation. The files are read only after the sweep's run has
// returned.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ThreadTableSweepTest, SeedsOnThreadsShareTheTableAndGiveTheFilesOfOneThread) {
    const testing::ScratchDirectory scratch;
    const GameAnalysis analysis(GameAnalysis::settingsFor(6), 6);
    std::string scores[2];
    std::string curves[2];
    for (const int jobs : {1, 4}) {
        TrainingSweep::Settings settings;
        settings.run.learner.learner = LearnerSettings::Learner::differentialTd;
        settings.run.exploreGames = 3;
        settings.run.greedyGames = 1;
        settings.seeds = {4, 1, 3, 2, 6, 5};
        settings.jobs = jobs;
        settings.out = scratch.path / ("jobs-" + std::to_string(jobs));
        std::filesystem::create_directory(settings.out);
        // The analysis is captured by reference, so it has to outlive the sweep; it is declared
        // outside the loop for that.
        settings.makeRun = [&](const TrainingRun::Settings& run) {
            return LearnerCatalog::makeRun(run, analysis.table());
        };
        // The run settings are copied into the closure because settings is moved into the sweep
        // below, and a reference would then read a moved-from object.
        settings.exactEvaluation = [&, run = settings.run](std::span<const double> values) {
            const auto result =
                analysis.evaluate(LearnerCatalog::greedyPolicy(run, analysis.table(), values));
            return std::optional<ExactFigures>(ExactFigures{.score = result.horizonScore});
        };
        settings.exactEvery = 2;
        TrainingSweep sweep(std::move(settings));
        const TrainingSweep::Outcome outcome = sweep.run({}, std::chrono::milliseconds(10));
        EXPECT_EQ(outcome.complete, 6u);
        EXPECT_TRUE(outcome.failures.empty());
        const std::size_t at = jobs == 1 ? 0 : 1;
        scores[at] = fileText(scratch.path / ("jobs-" + std::to_string(jobs)) / "scores.csv");
        curves[at] = fileText(scratch.path / ("jobs-" + std::to_string(jobs)) / "exact.csv");
    }
    EXPECT_EQ(scores[1], scores[0]);
    EXPECT_EQ(curves[1], curves[0]);
    // One heading line, then two rows for each of six seeds: 3 + 1 games with an evaluation every
    // 2 give 4 / 2 = 2, so 13 lines.
    EXPECT_EQ(std::count(curves[0].begin(), curves[0].end(), '\n'), 1 + 6 * 2);
}

}  // namespace
}  // namespace stakka
