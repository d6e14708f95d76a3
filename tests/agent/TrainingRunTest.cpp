// Seeded training runs: the seed fixes every game and the final table, each setting changes what
// it should, the phases follow the script, and finished games reach the caller as data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stakka/agent/TrainingRun.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

using Phase = GameRecord::Phase;

// Plays runs of four games (two exploring, one greedy, one evaluation) and compares the game
// records and value tables they leave behind. Most tests change one setting of shortRun and hand
// it to play, which returns copies of both results; tests that need the run itself, its player or
// its score log build a TrainingRun directly. As the seed fixes a run, a difference between two
// outcomes can be put down to the setting that was changed.
TrainingRun::Settings shortRun(std::uint64_t seed) {
    TrainingRun::Settings settings;
    settings.seed = seed;
    settings.exploreGames = 2;
    settings.greedyGames = 1;
    settings.evalGames = 1;
    return settings;
}

struct Outcome {
    std::vector<GameRecord> games;
    std::vector<double> table;
};

// The scratch folder is declared before the run, so it is destroyed after it and outlasts whatever
// the run does there. The table is copied out because the run, and the player that holds the
// values, end with this function.
Outcome play(const TrainingRun::Settings& settings) {
    testing::ScratchDirectory scratch;
    TrainingRun run(settings);
    Outcome outcome;
    outcome.games = run.run();
    const auto values = run.player().getValues();
    outcome.table.assign(values.begin(), values.end());
    return outcome;
}

TEST(TrainingRunTest, SameSeedGivesTheSameGamesAndTable) {
    const Outcome first = play(shortRun(42));
    const Outcome second = play(shortRun(42));
    EXPECT_EQ(first.games, second.games);
    // The doubles are compared exactly, with no tolerance: a repeated run has to reproduce every
    // value, not come close to it. EXPECT_TRUE keeps a failure to the message instead of printing
    // table entries.
    EXPECT_TRUE(first.table == second.table) << "final value tables differ";
    const Outcome other = play(shortRun(43));
    EXPECT_NE(first.games, other.games);
}

TEST(TrainingRunTest, GamesAreNumberedThroughThePhasesOfTheScript) {
    const Outcome outcome = play(shortRun(7));
    const std::vector<Phase> phases{Phase::explore, Phase::explore, Phase::greedy, Phase::eval};
    ASSERT_EQ(outcome.games.size(), phases.size());
    for (std::size_t i = 0; i < phases.size(); ++i) {
        // Numbers start at 1 and carry on across phases: the greedy game is number 3 and the
        // evaluation game number 4.
        EXPECT_EQ(outcome.games[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(outcome.games[i].phase, phases[i]) << "game " << i + 1;
        EXPECT_GE(outcome.games[i].score, 0);
    }
}

TEST(TrainingRunTest, EvaluationGamesLeaveTheTableAlone) {
    TrainingRun::Settings trained = shortRun(5);
    // Both runs train on the same three games of seed 5 and differ only in playing zero or two
    // evaluation games afterwards, so unequal tables would mean that evaluation had written to the
    // table.
    trained.evalGames = 0;
    TrainingRun::Settings evaluated = shortRun(5);
    evaluated.evalGames = 2;
    EXPECT_TRUE(play(trained).table == play(evaluated).table);
}

// Each setting, changed alone, gives a run that differs from the default one.
TEST(TrainingRunTest, EachSettingChangesTheRun) {
    // Every case below reuses this seed, so chance cannot account for a changed table.
    const Outcome reference = play(shortRun(11));
    struct Case {
        const char* name;
        void (*change)(PlayerSettings&);
    };
    const Case cases[] = {
        {"alpha", [](PlayerSettings& s) { s.alpha = 0.5; }},
        {"gamma", [](PlayerSettings& s) { s.gamma = 0.95; }},
        {"explore odds", [](PlayerSettings& s) { s.exploreOdds = 2; }},
        {"selection", [](PlayerSettings& s) { s.selection = PlayerSettings::Selection::softMax; }},
    };
    for (const Case& c : cases) {
        TrainingRun::Settings settings = shortRun(11);
        c.change(settings.player);
        const Outcome changed = play(settings);
        // Only the tables are compared, so a setting that altered the games but not the learned
        // values would fail here.
        EXPECT_FALSE(changed.table == reference.table) << c.name << " left the table unchanged";
    }
}

TEST(TrainingRunTest, PlayerTakesItsSettings) {
    testing::ScratchDirectory scratch;
    TrainingRun::Settings settings = shortRun(1);
    settings.player.alpha = 0.5;
    settings.player.gamma = 0.9;
    settings.player.exploreOdds = 3;
    settings.player.selection = PlayerSettings::Selection::softMax;
    TrainingRun run(settings);
    // The player already exists once the run is constructed, so its settings can be checked
    // without playing a game.
    const ContourRLGuru& player = run.player();
    EXPECT_EQ(player.ALPHA, 0.5);
    EXPECT_EQ(player.GAMMA, 0.9);
    EXPECT_EQ(player.EXPLOREODDS, 3);
    // The one selection setting shows up as two opposite flags: softMax turns EGREEDY off and
    // SOFTMAX on.
    EXPECT_FALSE(player.EGREEDY);
    EXPECT_TRUE(player.SOFTMAX);

    auto game = testing::seededGame(1);
    // A player built without settings shows the defaults, which differ from every value set above,
    // so the first half cannot pass on defaults alone.
    const ContourRLGuru built(*game);
    EXPECT_EQ(built.ALPHA, 0.2);
    EXPECT_EQ(built.GAMMA, 0.8);
    EXPECT_EQ(built.EXPLOREODDS, 16);
    EXPECT_TRUE(built.EGREEDY);
    EXPECT_FALSE(built.SOFTMAX);
}

TEST(TrainingRunTest, SettingsOutsideTheirRangesAreRefused) {
    struct Case {
        const char* name;
        void (*change)(TrainingRun::Settings&);
        // A fragment that the problem's text has to contain, which ties each refusal to the
        // setting that caused it.
        const char* mentions;
    };
    const Case cases[] = {
        {"alpha above 1", [](TrainingRun::Settings& s) { s.player.alpha = 1.5; }, "alpha"},
        {"negative alpha", [](TrainingRun::Settings& s) { s.player.alpha = -0.1; }, "alpha"},
        {"gamma NaN", [](TrainingRun::Settings& s) { s.player.gamma = std::nan(""); }, "gamma"},
        {"explore odds 0", [](TrainingRun::Settings& s) { s.player.exploreOdds = 0; }, "explore"},
        {"negative games", [](TrainingRun::Settings& s) { s.greedyGames = -1; }, "greedy"},
        // Each count within its range, but more games in all than a game number can name.
        {"games beyond a number",
         [](TrainingRun::Settings& s) {
             // With a 32-bit int the total is 3 * 2147483647 = 6442450941, so a sum kept in an int
             // would overflow before it could be checked.
             s.exploreGames = s.greedyGames = s.evalGames = std::numeric_limits<int>::max();
         },
         "in all"},
    };
    for (const Case& c : cases) {
        TrainingRun::Settings settings = shortRun(1);
        c.change(settings);
        const auto problem = settings.problem();
        // An assertion, not an expectation, because the next line dereferences the optional.
        ASSERT_TRUE(problem.has_value()) << c.name;
        EXPECT_NE(problem->find(c.mentions), std::string::npos) << *problem;
        // The constructor has to refuse the same settings that problem() describes.
        EXPECT_THROW(TrainingRun{settings}, std::invalid_argument) << c.name;
    }
    // The unchanged settings pass, so each refusal above comes from its one change.
    EXPECT_FALSE(shortRun(1).problem().has_value());
}

TEST(TrainingRunTest, ListenerAndScoreLogSeeEveryGame) {
    testing::ScratchDirectory scratch;
    TrainingRun::Settings settings = shortRun(3);
    settings.player.scoreLog = scratch.path / "games.log";
    TrainingRun run(settings);
    std::vector<GameRecord> heard;
    const std::vector<GameRecord> games = run.run([&](const GameRecord& g) { heard.push_back(g); });
    // The listener gets the same records in the same order as the returned vector.
    EXPECT_EQ(heard, games);
    const std::vector<std::string> lines =
        testing::linesOf(testing::fileText(settings.player.scoreLog));
    // Nine lines precede the first game, so game i stands at index 9 + i and four games make 13
    // lines.
    ASSERT_EQ(lines.size(), 9 + games.size());
    for (std::size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(lines[9 + i],
                  std::to_string(games[i].number) + "\t\t" + std::to_string(games[i].score));
    }
    // Once a log path is given, no second log may appear under the player's own name.
    EXPECT_FALSE(std::filesystem::exists(scratch.path / run.player().scoreLogName()));
}

TEST(TrainingRunTest, PhaseNames) {
    EXPECT_EQ(GameRecord::phaseName(Phase::explore), "explore");
    EXPECT_EQ(GameRecord::phaseName(Phase::greedy), "greedy");
    EXPECT_EQ(GameRecord::phaseName(Phase::eval), "eval");
    EXPECT_EQ(PlayerSettings::selectionFromName("softmax"), PlayerSettings::Selection::softMax);
    EXPECT_EQ(PlayerSettings::selectionFromName("greedy"), PlayerSettings::Selection::greedy);
    // Names are matched by exact case, and an unknown one gives an empty optional.
    EXPECT_FALSE(PlayerSettings::selectionFromName("Greedy").has_value());
}

// Each finished game says whether its line reached the score log, the evaluation games on another
// well too (their lines are written by the run, not by their player).
TEST(TrainingRunTest, GamesSayWhetherTheScoreLogTookThem) {
    const struct {
        const char* name;
        const char* log;  // empty: the player's own name in the working folder
        // 0 keeps the evaluation games on the run's own width; 8 moves them to another well.
        int evalWidth;
        bool logged;
    } cases[] = {
        {"a log that takes every line", "", 0, true},
        {"a full disk", "/dev/full", 0, false},
        {"a full disk, evaluation games on another well", "/dev/full", 8, false},
        {"evaluation games on another well", "", 8, true},
    };
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. Buffered output
    // meets that error only when it is flushed, so a flag taken from opening the log alone would
    // wrongly be true.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrainingRun::Settings settings = shortRun(3);
        settings.player.scoreLog = c.log;
        settings.evalWidth = c.evalWidth;
        const std::vector<GameRecord> games = play(settings).games;
        // Checked first, since the loop below would pass without testing anything if no games came
        // back.
        ASSERT_EQ(games.size(), 4u);
        for (const GameRecord& game : games) EXPECT_EQ(game.logged, c.logged) << game.number;
    }
}

}  // namespace
}  // namespace stakka
