// Training runs on wider wells: the real well takes the run's width and the player its coded
// width; with the coded width below the well's the player rates sub-wells and its table never
// changes, with the whole well coded it learns (its greedy games beat uniformly random play by
// far); the evaluation games may play the trained table on a well of another width, and eval
// widths that do not fit are refused before anything is built; an evaluation line that cannot
// be logged is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "stakka/agent/TrainingRun.h"
#include "support/ScratchDirectory.h"
#include "support/StreamCapture.h"

namespace stakka {
namespace {

TrainingRun::Settings wellOf(int width, int codedWidth) {
    TrainingRun::Settings settings;
    settings.seed = 11;
    settings.width = width;
    settings.player.codedWidth = codedWidth;
    settings.exploreGames = 3;
    settings.greedyGames = 2;
    return settings;
}

TEST(TrainingRunWidthTest, SubWellPlayerLearnsNothing) {
    const TrainingRun::Settings settings = wellOf(8, 6);
    EXPECT_FALSE(settings.learns());
    TrainingRun run(settings);
    EXPECT_EQ(run.game().getWidth(), 8);
    const std::vector<double> before(run.player().getValues().begin(),
                                     run.player().getValues().end());
    const std::vector<GameRecord> games = run.run();
    ASSERT_EQ(games.size(), 5u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), run.player().getValues().begin(),
                           run.player().getValues().end()));
}

// Uniformly random play removes 8049 rows in a 10000-landing game on seven columns (the exact
// figure of `stakka optimum --width 7`); three exploring games are enough to end far below it.
TEST(TrainingRunWidthTest, WholeWellLearnerLearnsOnSevenColumns) {
    const TrainingRun::Settings settings = wellOf(7, 7);
    EXPECT_TRUE(settings.learns());
    TrainingRun run(settings);
    const std::vector<double> before(run.player().getValues().begin(),
                                     run.player().getValues().end());
    const std::vector<GameRecord> games = run.run();
    ASSERT_EQ(games.size(), 5u);
    EXPECT_FALSE(std::equal(before.begin(), before.end(), run.player().getValues().begin(),
                            run.player().getValues().end()));
    for (const GameRecord& game : games) {
        if (game.phase == GameRecord::Phase::greedy) {
            EXPECT_LT(game.score, 8049 / 2) << game.number;
        }
    }
}

TEST(TrainingRunWidthTest, EvalWidthsThatDoNotFitAreRefused) {
    TrainingRun::Settings evaluated = wellOf(7, 7);
    evaluated.evalWidth = 6;
    EXPECT_EQ(evaluated.problem(), "eval width must be at least the coded width, 7, not 6");
    evaluated.evalWidth = 3;
    EXPECT_EQ(evaluated.problem(), "eval width must be 0 (the width itself) or 6 to 11, not 3");
    EXPECT_THROW(TrainingRun{evaluated}, std::invalid_argument);
    evaluated.evalWidth = 12;
    EXPECT_EQ(evaluated.problem(),
              "eval width must be a whole number of at least 0 and at most 11");
    evaluated.evalWidth = 8;
    EXPECT_EQ(evaluated.problem(), std::nullopt);
}

// A table trained on six columns plays its evaluation games on eight: frozen (the trained table
// is not changed), numbered on from the training's games, in one section of the run's score log,
// and on the other well (its games are not those of the evaluation on six, and they are still far
// better than uniformly random play on eight columns, 7474 rows).
TEST(TrainingRunWidthTest, EvaluationOnAnotherWidthPlaysTheTrainedTableThere) {
    const testing::ScratchDirectory scratch;
    const auto runOf = [&](int evalWidth, const char* log) {
        TrainingRun::Settings settings = wellOf(6, 6);
        settings.evalGames = 2;
        settings.evalWidth = evalWidth;
        settings.player.scoreLog = scratch.path / log;
        return settings;
    };
    TrainingRun there(runOf(8, "eight.log"));
    const std::vector<GameRecord> eight = there.run();
    TrainingRun here(runOf(0, "six.log"));
    const std::vector<GameRecord> six = here.run();
    TrainingRun same(runOf(6, "same.log"));
    EXPECT_EQ(same.run(), six) << "eval width 6 on a six-column run is the run itself";

    ASSERT_EQ(eight.size(), 7u);
    ASSERT_EQ(six.size(), 7u);
    for (std::size_t i = 0; i < eight.size(); ++i) {
        EXPECT_EQ(eight[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(eight[i].phase, six[i].phase);
        if (i < 5) {
            EXPECT_EQ(eight[i], six[i]) << "the training is the same";
        }
    }
    EXPECT_NE(std::vector(eight.begin() + 5, eight.end()), std::vector(six.begin() + 5, six.end()));
    for (std::size_t i = 5; i < eight.size(); ++i) {
        EXPECT_LT(eight[i].score, 7474 / 2);
    }
    EXPECT_TRUE(std::equal(there.player().getValues().begin(), there.player().getValues().end(),
                           here.player().getValues().begin(), here.player().getValues().end()));

    std::ifstream in(scratch.path / "eight.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("Game\t\tHeight"), text.rfind("Game\t\tHeight")) << text;
    EXPECT_NE(text.find("\n7\t\t" + std::to_string(eight.back().score) + "\n"), std::string::npos)
        << text;
}

// An evaluation game on the other well whose line cannot go into the score log is reported as
// the player reports its own ("Missing Class"), and still reaches the caller.
TEST(TrainingRunWidthTest, AnEvaluationLineThatCannotBeLoggedIsReported) {
    const testing::ScratchDirectory scratch;
    TrainingRun::Settings settings = wellOf(6, 6);
    settings.evalGames = 2;
    settings.evalWidth = 7;
    settings.player.scoreLog = scratch.path / "run.log";
    TrainingRun run(settings);
    testing::StreamCapture err(std::cerr);
    const std::vector<GameRecord> games = run.run([&](const GameRecord& game) {
        // Once training is over, the log's name is taken by a folder.
        if (game.number == settings.exploreGames + settings.greedyGames) {
            std::filesystem::remove(settings.player.scoreLog);
            std::filesystem::create_directory(settings.player.scoreLog);
        }
    });
    EXPECT_EQ(games.size(), 7u);
    EXPECT_EQ(err.text(), "Missing Class\nMissing Class\n");
}

// Evaluation games on another width keep a second table beside the trained one for the whole
// run: the memory must hold both, or the run is refused before anything is built.
TEST(TrainingRunWidthTest, AnotherEvalWidthNeedsRoomForTwoTables) {
    TrainingRun::Settings settings = wellOf(8, 8);  // tables of 84 MB
    const std::uint64_t free = 100'000'000;
    EXPECT_EQ(settings.problem(free), std::nullopt);
    settings.evalWidth = 8;
    EXPECT_EQ(settings.problem(free), std::nullopt) << "the run's own width: one table";
    settings.evalWidth = 9;
    EXPECT_EQ(settings.problem(free),
              "eval width 9 needs a second value table of coded width 8: the two need 168 MB, "
              "more than the 100 MB of memory this process may still take");
    EXPECT_EQ(settings.problem(std::uint64_t{200'000'000}), std::nullopt);
    EXPECT_EQ(settings.problem(std::nullopt), std::nullopt) << "memory not known";
}

}  // namespace
}  // namespace stakka
