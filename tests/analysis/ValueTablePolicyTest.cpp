// The frozen policy of a value table: the player's tie rule on hand-made lists, the rating and the
// choice of every width held against the player's own (its merged candidate list and its greedy
// rule on the same boards), the indexing checked against the player's own evaluation games, and
// tables whose policy is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/agent/TrainingRun.h"
#include "stakka/analysis/GameAnalysis.h"
#include "stakka/analysis/IntervalRule.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TwoSource.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

// The tables are built the first time a test asks for them (each test may run in a process of its
// own) and kept to the end.
class ValueTablePolicyTest : public ::testing::Test {
  protected:
    static const GameAnalysis& built() {
        static const GameAnalysis analysis{AverageCostSolver::Settings{}};
        return analysis;
    }
    // The transition table of a well of 6, 7 or 8 columns.
    static const TransitionTable& tableOf(int width) {
        if (width == 6) return built().table();
        if (width == 7) {
            static const TransitionTable seven = PlacementSimulator(7).build();
            return seven;
        }
        static const TransitionTable eight = PlacementSimulator(8).build();
        return eight;
    }
    static constexpr std::size_t TABLE = 4096 * 5 * 4 * 6;
};

std::size_t entriesOf(int codedWidth) {
    return static_cast<std::size_t>(ContourRLGuru::tableEntries(codedWidth, 5));
}

TEST_F(ValueTablePolicyTest, TiesFollowThePlayersRunningBest) {
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<double> probabilities;
    };
    const double e = 0.6e-5;  // within the tolerance of 1e-5, twice it is not
    const std::vector<Case> cases{
        {"one best", {0.1, 0.7, 0.3}, {0, 1, 0}},
        {"exact tie", {0.5, 0.2, 0.5}, {0.5, 0, 0.5}},
        {"within the tolerance below the best, after it", {0.5, 0.5 - e}, {0.5, 0.5}},
        // A higher value starts a new set, dropping earlier ones close below it.
        {"within the tolerance below the best, before it", {0.5 - e, 0.5}, {0, 1}},
        // The set is kept relative to the best when each joined: 0.5 + e joins 0.5 + 2e's set?
        // No: it comes first, and 0.5 + 2e above it starts anew; 0.5 + e after the best joins.
        {"a chain of near values", {0.5, 0.5 + e, 0.5 + 2 * e, 0.5 + e}, {0, 0, 0.5, 0.5}},
        {"nothing above the floor", {-2e7, -3e7}, {1, 0}},
        {"all equal", {0, 0, 0, 0}, {0.25, 0.25, 0.25, 0.25}},
    };
    for (const Case& c : cases) {
        const auto p = ValueTablePolicy::choiceProbabilities(c.values);
        ASSERT_EQ(p.size(), c.probabilities.size()) << c.name;
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_DOUBLE_EQ(p[i], c.probabilities[i]) << c.name << ", candidate " << i;
        }
    }
}

TEST_F(ValueTablePolicyTest, TablesThatDoNotFitTheWellAreRefused) {
    struct Case {
        const char* name;
        std::size_t length;
        int well;
        std::optional<int> coded;
        const char* message;  // part of the one line
    };
    const Case cases[] = {
        {"empty", 0, 6, std::nullopt, "a value table of 0 entries fits no coded width of 6 to 11"},
        {"one short", TABLE - 1, 6, std::nullopt, "fits no coded width"},
        {"five columns", TABLE / 6 * 5, 6, std::nullopt, "fits no coded width"},
        {"seven columns of six-wide codes", 4096 * 5 * 4 * 7, 6, std::nullopt,
         "fits no coded width"},
        {"coded wider than the well", entriesOf(8), 7, std::nullopt,
         "a value table of coded width 8 (10485760 entries), wider than the well of 7 columns"},
        {"another coded width than asked", TABLE, 8, 8,
         "a value table of 491520 entries, not the 10485760 of coded width 8"},
        {"coded width asked wider than the well", TABLE, 6, 7,
         "coded width must be a whole number of at least 6 and at most the well's width of 6 "
         "columns, not 7"},
        {"coded width asked below 6", TABLE, 8, 5, "not 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = ValueTablePolicy::problem(c.length, 5, c.well, c.coded);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.message), std::string::npos) << *problem;
        EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
        if (c.well == 6) {
            const std::vector<double> values(c.length, 0.0);
            EXPECT_THROW(built().evaluateTable(values, c.coded), std::invalid_argument);
            if (!c.coded) {
                EXPECT_THROW(ValueTablePolicy(6, built().table(), values), std::invalid_argument);
            }
        }
    }
    for (const int coded : {6, 7, 8}) {
        EXPECT_FALSE(ValueTablePolicy::problem(entriesOf(coded), 5, 8)) << coded;
        EXPECT_FALSE(ValueTablePolicy::problem(entriesOf(coded), 5, 8, coded)) << coded;
        EXPECT_EQ(ValueTablePolicy::codedWidthOf(entriesOf(coded), 5), coded);
    }
    // A table's policy is played on the well it was made for, not on another well's table.
    const std::vector<double> values(TABLE, 0.0);
    EXPECT_THROW((void)ValueTablePolicy(8, built().table(), values).policy(built().table()),
                 std::invalid_argument);
}

// A table of equal values ties everywhere, so the player chooses uniformly among all it rates:
// exactly the random reference, on the built well and on eight columns by sub-wells of six or
// seven or by the whole well. On the wider well that holds only if the sub-wells together rate
// every placement of the whole well and nothing else, at every code random play reaches.
TEST_F(ValueTablePolicyTest, ATableOfEqualValuesPlaysUniformly) {
    const std::vector<double> flat(TABLE, 0.25);
    const auto uniform = built().evaluateTable(flat);
    EXPECT_NEAR(uniform.horizonScore, built().random().horizonScore, 1e-6);
    EXPECT_NEAR(uniform.gain(), built().random().gain(), 1e-10);
    EXPECT_EQ(uniform.reachable, built().random().reachable);

    const Policy random = Policy::uniform(tableOf(8));
    const std::vector<int> reached = random.reachableFrom(tableOf(8), 0);
    for (const int coded : {6, 7, 8}) {
        SCOPED_TRACE(::testing::Message() << "coded width " << coded);
        const std::vector<double> equal(entriesOf(coded), -3.5);
        const ValueTablePolicy frozen(8, tableOf(coded), equal);
        const Policy policy = frozen.policy(tableOf(8));
        ASSERT_EQ(policy.reachableFrom(tableOf(8), 0), reached);
        for (const int code : reached) {
            for (int type = 0; type < 5; ++type) {
                const std::size_t n = tableOf(8).candidates(code, type).size();
                ASSERT_EQ(policy.candidateProbabilities(code, type, n),
                          std::vector<double>(n, 1.0 / static_cast<double>(n)))
                    << "code " << code << " type " << type;
            }
        }
    }
}

// Every board code of the eight-column well, every piece: the sub-wells of six and of seven
// columns together rate each placement of the whole well once, and nothing else.
TEST_F(ValueTablePolicyTest, SubWellsRateEveryPlacementOfTheWholeWellOnce) {
    for (const int coded : {6, 7}) {
        const std::vector<double> values(entriesOf(coded), 0.0);
        const ValueTablePolicy frozen(8, tableOf(coded), values);
        for (int code = 0; code < tableOf(8).codes(); ++code) {
            for (int type = 0; type < 5; ++type) {
                std::vector<std::pair<int, int>> rated;
                for (const auto& r : frozen.rated(static_cast<std::uint32_t>(code), type))
                    rated.emplace_back(r.rot, r.column);
                std::vector<std::pair<int, int>> listed;
                for (const Placement& p : tableOf(8).candidates(code, type))
                    listed.emplace_back(p.rot, p.mov);
                std::sort(rated.begin(), rated.end());
                ASSERT_EQ(rated, listed)
                    << "coded " << coded << " code " << code << " type " << type;
            }
        }
    }
}

// A value table whose entries lie on a few levels 0.6e-5 apart, so that near-ties, chains of them
// and their order in the list decide many choices.
std::vector<double> tableOfNearTies(int codedWidth, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 3);
    std::bernoulli_distribution high(0.5);
    std::vector<double> values(entriesOf(codedWidth));
    for (double& value : values) value = (high(random) ? 0.001 : 0.0) + level(random) * 0.6e-5;
    return values;
}

// For wells of 6 to 10 columns and tables of the well's own coded width or a narrower one: on
// random boards, every piece, the policy's rating is the player's own candidate list (its
// findTransitions, merged by its multiToSingle where it merges), value for value in the same
// order, and the candidates the policy gives a positive probability are those the player's own
// greedy rule (exploring off) picks, each about equally often.
TEST_F(ValueTablePolicyTest, RatingsAndChoicesAreThePlayersOwn) {
    struct Case {
        int well;
        int coded;
    };
    const Case cases[] = {{6, 6}, {7, 7}, {7, 6}, {8, 6}, {8, 7}, {9, 7}, {10, 6}};
    constexpr int DRAWS = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "well " << c.well << ", coded width " << c.coded);
        auto set = std::make_unique<TwoSource>();
        set->seed(static_cast<std::uint64_t>(c.well * 10 + c.coded));
        ContourStakka game(std::move(set), c.well);
        PlayerSettings settings = testing::seededPlayer(static_cast<std::uint64_t>(c.well));
        settings.codedWidth = c.coded;
        ContourRLGuru player(game, settings);
        player.toggleExploring();
        ASSERT_TRUE(player.setValues(tableOfNearTies(c.coded, static_cast<std::uint32_t>(c.well))));
        const ValueTablePolicy frozen(c.well, tableOf(c.coded), player.getValues());
        PlacementSimulator whole(c.well);
        std::mt19937 random(static_cast<std::uint32_t>(c.well + c.coded));
        std::uniform_int_distribution<std::uint32_t> anyCode(0, (1U << (2 * c.well)) - 1);
        int ties = 0;
        for (int trial = 0; trial < 30; ++trial) {
            const std::uint32_t code = trial == 0 ? 0 : anyCode(random);
            const std::span<bool> board = game.getBlocks();
            for (std::size_t i = 0; i < board.size(); ++i) {
                const auto bit = static_cast<std::int64_t>(i) - 2 * c.well;
                board[i] = bit >= 0 && ((code >> bit) & 1U) != 0;
            }
            for (int type = 0; type < 5; ++type) {
                SCOPED_TRACE(::testing::Message() << "code " << code << ", piece " << type);
                game.setCurrentTetromino(&testing::pieceOfType(game.getSource(), type));
                ContourRLGuru::CandidateList list;
                player.findTransitions(list);
                if (c.coded < c.well) list = player.multiToSingle(list);
                const auto rated = frozen.rated(code, type);
                ASSERT_EQ(rated.size(), list.size());
                for (std::size_t i = 0; i < list.size(); ++i) {
                    EXPECT_EQ(rated[i].rot, list[i].rot) << i;
                    EXPECT_EQ(rated[i].column, list[i].mov) << i;
                    EXPECT_EQ(rated[i].value, list[i].value) << i;
                }
                const std::vector<Placement> candidates =
                    whole.candidates(static_cast<int>(code), type);
                const std::vector<double> p = frozen.probabilities(code, type, candidates);
                std::map<std::size_t, int> picked;  // candidate index: times the player took it
                for (int draw = 0; draw < DRAWS; ++draw) {
                    const auto& choice = list[static_cast<std::size_t>(player.greedy(list))];
                    const auto at =
                        std::find_if(candidates.begin(), candidates.end(), [&](const Placement& q) {
                            return q.rot == choice.rot && q.mov == choice.mov;
                        });
                    ASSERT_NE(at, candidates.end());
                    ++picked[static_cast<std::size_t>(at - candidates.begin())];
                }
                std::size_t open = 0;
                for (std::size_t i = 0; i < p.size(); ++i) {
                    if (p[i] == 0.0) {
                        EXPECT_EQ(picked.count(i), 0U) << "candidate " << i;
                        continue;
                    }
                    ++open;
                    // Binomial(DRAWS, p): well within six standard deviations.
                    const double expected = DRAWS * p[i];
                    const double spread = std::sqrt(expected * (1.0 - p[i]));
                    EXPECT_NEAR(picked[i], expected, 6.0 * spread + 1.0) << "candidate " << i;
                }
                EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1.0, 1e-12);
                if (open > 1) ++ties;
            }
        }
        EXPECT_GT(ties, 10) << "the table makes near-ties";
    }
}

// The exact figure of a lightly trained table against 200 evaluation games that the player itself
// plays with it, learning and exploring off: the figure must lie inside the games' 99.9% t
// interval (a wide level, so that a change of the random streams does not fail a sound build).
TEST_F(ValueTablePolicyTest, ExactFigureOfATableAgreesWithTheGamesThePlayerPlaysWithIt) {
    TrainingRun::Settings settings;
    settings.seed = 11;
    settings.exploreGames = 10;
    settings.greedyGames = 0;
    settings.evalGames = 200;
    TrainingRun run(settings);
    const std::vector<GameRecord> games = run.run();
    ASSERT_EQ(games.size(), 210u);
    std::vector<double> scores;
    for (const GameRecord& game : games) {
        if (game.phase == GameRecord::Phase::eval) scores.push_back(game.score);
    }
    ASSERT_EQ(scores.size(), 200u);
    const auto values = run.player().getValues();  // unchanged through the evaluation games
    const auto exact = built().evaluateTable(values);
    EXPECT_TRUE(exact.converged);
    const auto interval = IntervalRule(IntervalRule::Method::studentT, 0.999).meanInterval(scores);
    ASSERT_TRUE(interval);
    EXPECT_GE(exact.horizonScore, interval->low);
    EXPECT_LE(exact.horizonScore, interval->high);
}

}  // namespace
}  // namespace stakka
