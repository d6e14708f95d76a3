// Each table learner's choice and update on a tiny hand-made table, against values worked out by
// hand: board code 0 with piece 0 has two candidates, A (rotation 0, column 0: removes a row and
// leaves board 1) and B (rotation 1, column 2: removes nothing and leaves board 2); boards 1 and 2
// have one candidate each for piece 0, back to board 0.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stakka/learn/AfterstateTd.h"
#include "stakka/learn/DifferentialTd.h"
#include "stakka/learn/ExpectedSarsa.h"
#include "stakka/learn/QLearning.h"
#include "stakka/learn/StepSize.h"

namespace stakka {
namespace {

constexpr int WIDTH = 6;
constexpr int CODES = 1 << (2 * WIDTH);

TransitionTable tinyTable() {
    TransitionTable table(CODES, 5);
    table.add(0, 0, Placement{.rot = 0, .mov = 0, .rows = 1, .next = 1});  // A
    table.add(0, 0, Placement{.rot = 1, .mov = 2, .rows = 0, .next = 2});  // B
    table.add(1, 0, Placement{.rot = 0, .mov = 0, .rows = 0, .next = 0});
    table.add(2, 0, Placement{.rot = 0, .mov = 0, .rows = 0, .next = 0});
    return table;
}

LearnerSettings constantStep(double step) {
    LearnerSettings settings;
    settings.step = step;
    settings.stepDecay = 0.0;
    settings.discount = 0.5;
    return settings;
}

std::vector<double> boardValues(double one, double two) {
    std::vector<double> values(CODES, 0.0);
    values[1] = one;
    values[2] = two;
    return values;
}

TEST(LearnerUpdateTest, AfterstateTdPlayedBacksUpTheLandingThatHappened) {
    const TransitionTable table = tinyTable();
    LearnerSettings settings = constantStep(0.5);
    settings.backup = LearnerSettings::Backup::played;
    AfterstateTd learner(table, settings, 1);
    ASSERT_TRUE(learner.setValues(boardValues(0.0, 4.0)));
    learner.startGame(false, 0.0, true);
    // A costs 1 + 0.5 x 0 = 1, B 0 + 0.5 x 4 = 2: A.
    EXPECT_EQ(learner.choose(0, 0, table.candidates(0, 0)), 0);
    // Board 0 moves half way to 1 + 0.5 x value(1) = 1.
    learner.learn(1, 1, 0);
    EXPECT_DOUBLE_EQ(learner.values()[0], 0.5);
    // Board 1 to 0 + 0.5 x value(0) = 0.25: half way from 0.
    EXPECT_EQ(learner.choose(1, 0, table.candidates(1, 0)), 0);
    learner.learn(0, 0, 0);
    EXPECT_DOUBLE_EQ(learner.values()[1], 0.125);
}

TEST(LearnerUpdateTest, AfterstateTdGreedyBacksUpTheBestCandidateWhateverIsPlayed) {
    const TransitionTable table = tinyTable();
    AfterstateTd learner(table, constantStep(0.5), 1);
    ASSERT_TRUE(learner.setValues(boardValues(3.0, 0.0)));
    // Every choice random: the update is made before it, towards the best candidate, B at
    // 0 + 0.5 x 0 = 0 (A would be 1 + 1.5).
    learner.startGame(true, 1.0, true);
    (void)learner.choose(0, 0, table.candidates(0, 0));
    EXPECT_DOUBLE_EQ(learner.values()[0], 0.0);
    ASSERT_TRUE(learner.setValues(boardValues(3.0, 2.0)));
    (void)learner.choose(0, 0, table.candidates(0, 0));
    EXPECT_DOUBLE_EQ(learner.values()[0], 0.5);  // half way to 0 + 0.5 x 2 = 1
}

TEST(LearnerUpdateTest, DifferentialTdTracksTheGainFromItsErrors) {
    const TransitionTable table = tinyTable();
    LearnerSettings settings = constantStep(0.5);
    settings.gainStep = 0.1;
    DifferentialTd learner(table, settings, 1);
    ASSERT_TRUE(learner.setValues(boardValues(0.0, 4.0)));
    learner.startGame(false, 0.0, true);
    // A costs 1 + 0, B 0 + 4: A; error 1 - gain 0 - value(0) 0 = 1.
    EXPECT_EQ(learner.choose(0, 0, table.candidates(0, 0)), 0);
    EXPECT_DOUBLE_EQ(learner.values()[0], 0.5);
    EXPECT_DOUBLE_EQ(learner.gain(), 0.1);
    // Board 1: its one candidate costs 0 + value(0) 0.5; error 0.5 - 0.1 - 0 = 0.4.
    learner.learn(1, 1, 0);
    (void)learner.choose(1, 0, table.candidates(1, 0));
    EXPECT_DOUBLE_EQ(learner.values()[1], 0.2);
    EXPECT_DOUBLE_EQ(learner.gain(), 0.14);
}

TEST(LearnerUpdateTest, TracesCarryAnErrorBackToEarlierBoards) {
    const TransitionTable table = tinyTable();
    LearnerSettings settings = constantStep(0.5);
    settings.backup = LearnerSettings::Backup::played;
    settings.lambda = 0.5;
    AfterstateTd learner(table, settings, 1);
    ASSERT_TRUE(learner.setValues(boardValues(0.0, 4.0)));
    learner.startGame(false, 0.0, true);
    (void)learner.choose(0, 0, table.candidates(0, 0));
    learner.learn(1, 1, 0);  // error 1 at board 0: value 0.5
    (void)learner.choose(1, 0, table.candidates(1, 0));
    // Error at board 1: 0 + 0.5 x 0.5 - 0 = 0.25; board 1 takes 0.5 x 0.25, board 0 (its trace
    // faded by 0.5 x 0.5) 0.5 x 0.25 x 0.25 more.
    learner.learn(0, 0, 0);
    EXPECT_DOUBLE_EQ(learner.values()[1], 0.125);
    EXPECT_DOUBLE_EQ(learner.values()[0], 0.5 + 0.03125);
}

// The entry of (code, piece, rotation, column) in the action-value learners' table.
std::size_t entry(int code, int piece, int rot, int mov) {
    return ((static_cast<std::size_t>(code) * 5 + static_cast<std::size_t>(piece)) * 4 +
            static_cast<std::size_t>(rot)) *
               WIDTH +
           static_cast<std::size_t>(mov);
}

template <class Learner>
std::vector<double> actionValues(const Learner& learner) {
    return {learner.values().begin(), learner.values().end()};
}

TEST(LearnerUpdateTest, ActionValueTablesHoldNanWhereNoPlacementIs) {
    const TransitionTable table = tinyTable();
    QLearning learner(table, WIDTH, constantStep(0.5), 1);
    const std::vector<std::int64_t> shape{CODES, 5, 4, WIDTH};
    EXPECT_EQ(learner.tableShape(), shape);
    const auto values = actionValues(learner);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(CODES) * 5 * 4 * WIDTH);
    EXPECT_EQ(values[entry(0, 0, 0, 0)], 0.0);
    EXPECT_EQ(values[entry(0, 0, 1, 2)], 0.0);
    EXPECT_TRUE(std::isnan(values[entry(0, 0, 0, 1)]));
    EXPECT_TRUE(std::isnan(values[entry(0, 1, 0, 0)]));
}

TEST(LearnerUpdateTest, QLearningAndExpectedSarsaBackUpTheNextDecision) {
    const TransitionTable table = tinyTable();
    // Board 0's entries A = 2, B = 3; board 1's one entry 4; the rest of board 0's zero.
    const auto start = [](const TableLearner& learner) {
        std::vector<double> values(learner.values().begin(), learner.values().end());
        values[entry(0, 0, 0, 0)] = 2.0;
        values[entry(0, 0, 1, 2)] = 3.0;
        values[entry(1, 0, 0, 0)] = 4.0;
        return values;
    };
    QLearning q(table, WIDTH, constantStep(0.5), 1);
    ASSERT_TRUE(q.setValues(start(q)));
    q.startGame(false, 0.0, true);
    EXPECT_EQ(q.choose(0, 0, table.candidates(0, 0)), 0);  // A, the least
    // Towards 1 + 0.5 x min over board 1's piece-0 entries (4) = 3: half way from 2.
    q.learn(1, 1, 0);
    EXPECT_DOUBLE_EQ(q.values()[entry(0, 0, 0, 0)], 2.5);

    // Expected SARSA, exploring at 0.5: from board 0 with A = 2, B = 3 back to board 0, the next
    // decision is worth 0.5 x 2 + 0.5 x (2 + 3) / 2 = 2.25. Its one exploring draw may take B.
    ExpectedSarsa sarsa(table, WIDTH, constantStep(0.5), 1);
    ASSERT_TRUE(sarsa.setValues(start(sarsa)));
    sarsa.startGame(true, 0.5, true);
    const int chosen = sarsa.choose(0, 0, table.candidates(0, 0));
    const std::size_t played = chosen == 0 ? entry(0, 0, 0, 0) : entry(0, 0, 1, 2);
    const double before = sarsa.values()[played];
    const int rows = table.candidates(0, 0)[static_cast<std::size_t>(chosen)].rows;
    sarsa.learn(rows, 0, 0);
    EXPECT_DOUBLE_EQ(sarsa.values()[played], before + 0.5 * (rows + 0.5 * 2.25 - before));
}

TEST(LearnerUpdateTest, AnEntrysStepFallsWithItsVisits) {
    LearnerSettings settings;
    settings.step = 0.2;
    settings.stepDecay = 30.0;
    settings.stepPower = 1.0;
    EXPECT_DOUBLE_EQ(StepSize(settings).after(0), 0.2);
    EXPECT_DOUBLE_EQ(StepSize(settings).after(30), 0.1);
    settings.stepPower = 2.0;
    EXPECT_DOUBLE_EQ(StepSize(settings).after(30), 0.05);
    settings.stepDecay = 0.0;
    EXPECT_DOUBLE_EQ(StepSize(settings).after(1000), 0.2);
}

TEST(LearnerUpdateTest, NothingIsLearnedOutsideTheLearningGames) {
    const TransitionTable table = tinyTable();
    AfterstateTd learner(table, constantStep(0.5), 1);
    ASSERT_TRUE(learner.setValues(boardValues(0.0, 4.0)));
    learner.startGame(false, 0.0, false);
    (void)learner.choose(0, 0, table.candidates(0, 0));
    learner.learn(1, 1, 0);
    EXPECT_EQ(learner.values()[0], 0.0);
}

}  // namespace
}  // namespace stakka
