// Policies as action-indexed arrays: the round trip through the analysis's Policy on the built
// well's table, the reading of single-action rows and open pairs, and every refusal naming its
// pair, on a small hand-made table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/Policy.h"
#include "stakka/analysis/PolicyArrays.h"
#include "stakka/analysis/TransitionTable.h"

namespace stakka {
namespace {

// The built well's table, made once for the tests of this file.
const TransitionTable& builtTable() {
    static const TransitionTable table = PlacementSimulator(6).build();
    return table;
}

// Two codes, two piece types, a well two columns wide (eight actions): code 0 type 0 has the
// candidates of actions 0 (rotation 0, column 0) and 3 (rotation 1, column 1); code 1 type 1 has
// action 5; the other pairs have none.
TransitionTable smallTable() {
    TransitionTable table(2, 2);
    table.add(0, 0, {.rot = 0, .mov = 0, .rows = 0, .next = 1});
    table.add(0, 0, {.rot = 1, .mov = 1, .rows = 1, .next = 0});
    table.add(1, 1, {.rot = 2, .mov = 1, .rows = 0, .next = 0});
    return table;
}
constexpr int SMALLWIDTH = 2;
constexpr int SMALLACTIONS = 8;

void expectSameChoices(const Policy& a, const Policy& b, const TransitionTable& table) {
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const std::size_t n = table.candidates(code, type).size();
            ASSERT_EQ(a.candidateProbabilities(code, type, n),
                      b.candidateProbabilities(code, type, n))
                << "code " << code << " type " << type;
        }
    }
}

TEST(PolicyArraysTest, DeterministicPolicyRoundTripsThroughActions) {
    const TransitionTable& table = builtTable();
    const Policy myopic = Policy::myopic(table);
    const std::vector<std::int64_t> actions = PolicyArrays::actions(myopic, table, 6);
    ASSERT_EQ(actions.size(), 4096u * 5u);
    for (const std::int64_t action : actions) ASSERT_TRUE(action >= 0 && action < 24) << action;
    const Policy back = PolicyArrays::fromActions(table, 6, actions);
    expectSameChoices(back, myopic, table);
    EXPECT_EQ(PolicyArrays::actions(back, table, 6), actions);
    // The same policy as probabilities: every row one action, read back as fixed choices.
    const Policy fromRows =
        PolicyArrays::fromProbabilities(table, 6, PolicyArrays::probabilities(myopic, table, 6));
    EXPECT_FALSE(fromRows.mixes());
    EXPECT_EQ(PolicyArrays::actions(fromRows, table, 6), actions);
}

TEST(PolicyArraysTest, StochasticPolicyRoundTripsThroughProbabilities) {
    const TransitionTable& table = builtTable();
    const Policy uniform = Policy::uniform(table);
    const std::vector<double> weights = PolicyArrays::probabilities(uniform, table, 6);
    ASSERT_EQ(weights.size(), 4096u * 5u * 24u);
    const Policy back = PolicyArrays::fromProbabilities(table, 6, weights);
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const std::size_t n = table.candidates(code, type).size();
            const std::vector<double> want = uniform.candidateProbabilities(code, type, n);
            const std::vector<double> got = back.candidateProbabilities(code, type, n);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_NEAR(got[i], want[i], 1e-15) << "code " << code << " type " << type;
        }
    }
    const std::vector<double> again = PolicyArrays::probabilities(back, table, 6);
    for (std::size_t i = 0; i < weights.size(); ++i) ASSERT_NEAR(again[i], weights[i], 1e-15);
    // No pair is fixed, so no action stands for any of them.
    for (const std::int64_t action : PolicyArrays::actions(uniform, table, 6))
        ASSERT_EQ(action, PolicyArrays::OPEN);
}

TEST(PolicyArraysTest, ReadsOpenPairsSingleActionRowsAndMixedRows) {
    const TransitionTable table = smallTable();
    // Actions: code 0 type 0 plays action 3 (its second candidate), the rest are open.
    const std::vector<std::int64_t> actions{3, -1, -1, -1};
    const Policy chosen = PolicyArrays::fromActions(table, SMALLWIDTH, actions);
    EXPECT_EQ(chosen.choice(0, 0), 1);
    EXPECT_EQ(chosen.choice(0, 1), Policy::NONE);
    EXPECT_EQ(chosen.choice(1, 1), Policy::NONE);
    EXPECT_EQ(PolicyArrays::actions(chosen, table, SMALLWIDTH), actions);

    std::vector<double> rows(2 * 2 * SMALLACTIONS, 0.0);
    rows[0] = 0.25;                            // code 0 type 0: action 0
    rows[3] = 0.75;                            // and action 3
    rows[(1 * 2 + 1) * SMALLACTIONS + 5] = 1;  // code 1 type 1: action 5 only
    const Policy mixed = PolicyArrays::fromProbabilities(table, SMALLWIDTH, rows);
    EXPECT_EQ(mixed.choice(0, 0), Policy::MIXED);
    EXPECT_EQ(mixed.candidateProbabilities(0, 0, 2), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(mixed.choice(1, 1), 0);  // one positive entry: a fixed choice, no list kept
    EXPECT_EQ(mixed.choice(1, 0), Policy::NONE);
    EXPECT_EQ(PolicyArrays::probabilities(mixed, table, SMALLWIDTH), rows);
    // Only the codes asked for get actions.
    const std::vector<int> second{1};
    EXPECT_EQ(PolicyArrays::actions(mixed, table, SMALLWIDTH, second),
              (std::vector<std::int64_t>{-1, -1, -1, 5}));
}

TEST(PolicyArraysTest, RefusesArraysThatNoPolicyOfTheTableMatches) {
    const TransitionTable table = smallTable();
    struct ActionCase {
        const char* name;
        std::vector<std::int64_t> actions;
        const char* message;
    };
    const ActionCase actionCases[] = {
        {"not a candidate", {1, -1, -1, -1}, "policy[0, 0] = 1 is not a legal action there"},
        {"pair without candidates", {-1, -1, 5, -1}, "policy[1, 0] = 5 is not a legal action"},
        {"below open", {-2, -1, -1, -1}, "policy[0, 0] = -2 is not a legal action"},
        {"too short", {0, -1, -1}, "the actions hold 3 entries, not the 4 of the table"},
    };
    for (const ActionCase& c : actionCases) {
        try {
            PolicyArrays::fromActions(table, SMALLWIDTH, c.actions);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }

    struct RowCase {
        const char* name;
        int action;  // of code 0 type 0
        double value;
        const char* message;
    };
    const RowCase rowCases[] = {
        {"negative", 0, -0.5, "policy[0, 0] holds -0.5"},
        {"not a number", 0, std::numeric_limits<double>::quiet_NaN(), "policy[0, 0] holds"},
        {"infinite", 3, std::numeric_limits<double>::infinity(), "policy[0, 0] holds inf"},
        {"illegal action", 2, 1.0, "policy[0, 0] gives the illegal action 2 a probability"},
        {"sum short of 1", 0, 0.5, "policy[0, 0] sums to 0.5"},
    };
    for (const RowCase& c : rowCases) {
        std::vector<double> rows(2 * 2 * SMALLACTIONS, 0.0);
        rows[static_cast<std::size_t>(c.action)] = c.value;
        try {
            PolicyArrays::fromProbabilities(table, SMALLWIDTH, rows);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    EXPECT_THROW(PolicyArrays::fromProbabilities(table, SMALLWIDTH, std::vector<double>(31, 0.0)),
                 std::invalid_argument);
}

// A row that came from float32 misses 1 by its rounding: accepted with float's epsilon per entry,
// refused without it, and a row off by more than that refused with its sum in full.
TEST(PolicyArraysTest, RowsOfANarrowerTypeMayMissOneByItsRounding) {
    const TransitionTable table = smallTable();
    std::vector<double> rows(2 * 2 * SMALLACTIONS, 0.0);
    rows[0] = static_cast<float>(0.1);  // with the other, 1 - 2.2e-8
    rows[3] = static_cast<float>(0.9);
    const double epsilon = std::numeric_limits<float>::epsilon();
    EXPECT_NO_THROW(PolicyArrays::fromProbabilities(table, SMALLWIDTH, rows, epsilon));
    try {
        PolicyArrays::fromProbabilities(table, SMALLWIDTH, rows);
        ADD_FAILURE() << "a float32 row accepted as a float64 one";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("sums to 0.9999999776,"), std::string::npos)
            << e.what();
    }
    rows[0] += 1e-5;
    EXPECT_THROW(PolicyArrays::fromProbabilities(table, SMALLWIDTH, rows, epsilon),
                 std::invalid_argument);
}

}  // namespace
}  // namespace stakka
