// The twin's choice against the player's running choice: the same candidate and the same draws
// for every list, among them lists where the ways of finding the ties could part (ties within a
// pair of lanes and across them, signed zeros, values that are not numbers, odd lengths, lists
// longer than its mask).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stakka/agent/SarsaRule.h"
#include "stakka/learn/TwinChoice.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {
namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double TIE = SarsaRule::TIE;
constexpr double START = SarsaRule::START;

// The candidate of both choices for each phase and seed, and the draws after them.
void expectTheRunningChoice(const std::vector<double>& values) {
    for (const bool exploring : {false, true}) {
        for (const int odds : {1, 3, 16}) {
            for (std::uint64_t seed = 1; seed <= 40; ++seed) {
                RandomStream running(seed);
                RandomStream twin(seed);
                std::vector<int> tiedA(values.size());
                std::vector<int> tiedB(values.size());
                const int expected = SarsaRule::choose(
                    values.size(), [&](std::size_t i) { return values[i]; }, tiedA.data(),
                    exploring, odds,
                    [&](std::size_t n) { return running.below(static_cast<std::uint32_t>(n)); });
                std::vector<double> room(values.size());
                const int got = TwinChoice::choose(
                    values.size(), [&](std::size_t i) { return values[i]; }, room.data(),
                    tiedB.data(), exploring, odds,
                    [&](std::size_t n) { return twin.below(static_cast<std::uint32_t>(n)); });
                ASSERT_EQ(got, expected) << "seed " << seed << " odds " << odds;
                ASSERT_EQ(twin.next(), running.next()) << "the draws parted, seed " << seed;
            }
        }
    }
}

struct ValueList {
    const char* name;
    std::vector<double> values;
};

class TwinChoiceTest : public testing::TestWithParam<ValueList> {};

TEST_P(TwinChoiceTest, MakesTheRunningChoiceAndItsDraws) {
    expectTheRunningChoice(GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, TwinChoiceTest,
    testing::Values(
        ValueList{"one", {0.5}}, ValueList{"two", {0.5, 0.7}}, ValueList{"three", {0.7, 0.5, 0.7}},
        ValueList{"distinct", {0.1, 0.7, 0.3, 0.69, 0.2}},
        ValueList{"allEqual", {-3.0, -3.0, -3.0, -3.0, -3.0}},
        // Ties of an early best are dropped when a later value beats it by more than TIE, and a
        // value within TIE of the running best but above it starts a set of its own.
        ValueList{"droppedTies", {1.0, 1.0 - TIE / 2, 1.0 + TIE / 2, 1.0, 1.0 + TIE / 4}},
        ValueList{"tieAtTheEdge", {2.0, 2.0 - TIE, 2.0 - TIE * 0.999, 2.0 + TIE * 0.999}},
        ValueList{"signedZeros", {-0.0, 0.0, -0.0, 1e-7}},
        ValueList{"zerosInEveryLane", {-1.0, -0.0, -2.0, 0.0, 0.0, -0.0, -1.0, -0.0, 0.0}},
        ValueList{"notANumber", {NAN_VALUE, 0.25, NAN_VALUE, 0.25, -1.0}},
        ValueList{"onlyNotANumber", {NAN_VALUE, NAN_VALUE, NAN_VALUE}},
        ValueList{"notANumberInEveryLane",
                  {NAN_VALUE, 1.0, NAN_VALUE, NAN_VALUE, 1.0, NAN_VALUE, 0.5, NAN_VALUE, 1.0}},
        // Nothing above the running best's start: ties near it are taken without a reset.
        ValueList{"belowTheStart", {-START, -START - TIE / 2, -2 * START, -START + TIE / 2}},
        ValueList{"farBelow", {-2 * START, -3 * START, -4 * START}},
        ValueList{"justAboveTheStart", {-START - 1.0, -START + 1e-3, -START + 1e-3 - TIE / 2}},
        ValueList{"infinities", {-INFINITY, INFINITY, 1.0, INFINITY}},
        // So large that TIE is lost in rounding: equal values are no ties.
        ValueList{"hugeValues", {1e12 - 1, 1e12, 1e12, 5.0, 1e12, 1e12 - 1e-4}},
        ValueList{"aloneInTheLastLane", {0.5, 0.9, 0.3, 0.2, 0.8, 0.1, 0.7, 0.3, 0.6, 0.2, 0.5,
                                         0.1, 0.4, 0.3, 0.3, 0.2, 0.1, 0.1, 0.0, 0.2, 0.4, 0.95}},
        ValueList{"tiesAcrossLanes",
                  {0.5, 0.9, 0.9 - TIE / 2, 0.2, 0.9 + TIE / 4, 0.1, 0.9, 0.3, 0.9 - TIE / 3}}),
    [](const testing::TestParamInfo<ValueList>& each) { return std::string(each.param.name); });

// Lists of every length up to beyond the mask's 64 bits: of values close enough to tie often and
// far enough apart to drop ties, with signed zeros and values that are not numbers among them;
// and of distinct values, as a learned table gives.
TEST(TwinChoiceLengthTest, MakesTheRunningChoiceOnListsOfEveryLength) {
    const double near[] = {0.5,  0.5 - TIE / 2, 0.5 + TIE / 2, 0.5 - TIE, 0.5 + TIE * 1.5, 0.4,
                           -0.0, 0.0,           NAN_VALUE,     -START,    -1.0e12};
    RandomStream draws(2027);
    for (std::size_t length = 1; length <= 70; ++length) {
        for (int list = 0; list < 6; ++list) {
            std::vector<double> values(length);
            for (double& value : values)
                value = list < 3 ? near[draws.below(std::size(near))] : draws.unitDouble();
            // A learned table's lists: distinct values, the largest alone or with a tie planted.
            if (list == 4) values[draws.below(static_cast<std::uint32_t>(length))] = 1.0;
            if (list == 5) {
                values[draws.below(static_cast<std::uint32_t>(length))] = 1.0;
                values[draws.below(static_cast<std::uint32_t>(length))] = 1.0 - TIE / 2;
            }
            SCOPED_TRACE(testing::Message() << "length " << length << " list " << list);
            expectTheRunningChoice(values);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace stakka
