// The twin on the table against the built player on the engine: the same seed and settings give
// the same games and the same final value table, bit for bit.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "stakka/agent/TrainingRun.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/learn/LearnerCatalog.h"
#include "stakka/learn/PlayerTwin.h"
#include "stakka/learn/TableTrainingRun.h"

namespace stakka {
namespace {

// Builds the table of a width on first use and keeps it for the rest of the program, so cases of
// equal width share one. The returned reference stays valid when another width is added, since a
// std::map does not move its elements.
const TransitionTable& tableOf(int width) {
    static std::map<int, TransitionTable> tables;
    auto found = tables.find(width);
    if (found == tables.end()) {
        PlacementSimulator simulator(width);
        found = tables.emplace(width, simulator.build(0)).first;
    }
    return found->second;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct TwinCase {
    const char* name;
    std::uint64_t seed;
    int width;
    double alpha;
    double gamma;
    int exploreOdds;
    int exploreGames;
    int greedyGames;
    int evalGames;
};

class PlayerTwinTest : public testing::TestWithParam<TwinCase> {};

TEST_P(PlayerTwinTest, PlaysThePlayersGamesAndLearnsItsTable) {
    const TwinCase& c = GetParam();
    TrainingRun::Settings settings;
    settings.seed = c.seed;
    settings.width = c.width;
    // The player's coded width has to follow the well's width, as the twin's table is built for
    // that same width.
    settings.player.codedWidth = c.width;
    settings.player.alpha = c.alpha;
    settings.player.gamma = c.gamma;
    settings.player.exploreOdds = c.exploreOdds;
    // The score log is thrown away; the records returned by the run are what is compared.
    settings.player.scoreLog = "/dev/null";
    settings.exploreGames = c.exploreGames;
    settings.greedyGames = c.greedyGames;
    settings.evalGames = c.evalGames;
    TrainingRun player(settings);
    const std::vector<GameRecord> played = player.run();

    // Set only after the player has run; all other settings are the same for both sides.
    settings.learner.learner = LearnerSettings::Learner::playerTable;
    const std::unique_ptr<SeedTraining> twin = LearnerCatalog::makeRun(settings, tableOf(c.width));
    const std::vector<GameRecord> twinned = twin->play({});
    // Rules out two equally short or empty lists: the case "built" must give 2 + 1 + 1 = 4
    // records.
    ASSERT_EQ(played.size(),
              static_cast<std::size_t>(c.exploreGames + c.greedyGames + c.evalGames));
    EXPECT_EQ(twinned, played);
    const auto ours = twin->values();
    const auto theirs = player.player().getValues();
    // Must stop the test on a mismatch, because the loop below indexes both tables by the size of
    // the first.
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t differing = 0;
    // Counts the differences, so a failure gives one number instead of a message for each entry.
    // The comparison is exact, with no tolerance.
    for (std::size_t i = 0; i < ours.size(); ++i) differing += ours[i] != theirs[i];
    EXPECT_EQ(differing, 0u) << "entries of the final table that differ";
    EXPECT_EQ(twin->encodedTable(), player.encodedTable());
}

// Some cases leave out the greedy or the evaluation games, so a phase of zero games is covered
// too.
INSTANTIATE_TEST_SUITE_P(
    SeedsAndSettings, PlayerTwinTest,
    testing::Values(TwinCase{"built", 1, 6, 0.2, 0.8, 16, 2, 1, 1},
                    TwinCase{"otherSeed", 77, 6, 0.2, 0.8, 16, 1, 1, 1},
                    TwinCase{"fastAndFarSighted", 5, 6, 0.7, 0.95, 3, 2, 1, 0},
                    TwinCase{"allRandom", 9, 6, 0.1, 0.5, 1, 1, 0, 1},
                    TwinCase{"sevenColumns", 3, 7, 0.2, 0.8, 16, 1, 1, 1},
                    TwinCase{"sevenColumnsOtherSettings", 11, 7, 0.5, 0.6, 4, 1, 0, 1}),
    [](const testing::TestParamInfo<TwinCase>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace stakka
