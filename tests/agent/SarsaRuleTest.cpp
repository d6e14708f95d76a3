// The choice over gathered values against the running choice: the same candidate and the same
// draws for every list, among them the ones where the two ways of finding ties could part.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stakka/agent/SarsaRule.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {
namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double TIE = SarsaRule::TIE;
constexpr double START = SarsaRule::START;

struct ValueList {
    const char* name;
    std::vector<double> values;
};

class SarsaRuleTest : public testing::TestWithParam<ValueList> {};

TEST_P(SarsaRuleTest, GatheredChoiceMakesTheRunningChoiceAndItsDraws) {
    const std::vector<double>& values = GetParam().values;
    for (const bool exploring : {false, true}) {
        for (const int odds : {1, 3, 16}) {
            for (std::uint64_t seed = 1; seed <= 40; ++seed) {
                RandomStream running(seed);
                RandomStream gathered(seed);
                std::vector<int> tiedA(values.size());
                std::vector<int> tiedB(values.size());
                const int expected = SarsaRule::choose(
                    values.size(), [&](std::size_t i) { return values[i]; }, tiedA.data(),
                    exploring, odds,
                    [&](std::size_t n) { return running.below(static_cast<std::uint32_t>(n)); });
                std::vector<double> room(values.size());
                const int got = SarsaRule::chooseAmong(
                    values.size(), [&](std::size_t i) { return values[i]; }, room.data(),
                    tiedB.data(), exploring, odds,
                    [&](std::size_t n) { return gathered.below(static_cast<std::uint32_t>(n)); });
                ASSERT_EQ(got, expected) << "seed " << seed << " odds " << odds;
                ASSERT_EQ(gathered.next(), running.next()) << "the draws parted, seed " << seed;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SarsaRuleTest,
    testing::Values(
        ValueList{"one", {0.5}}, ValueList{"distinct", {0.1, 0.7, 0.3, 0.69, 0.2}},
        ValueList{"allEqual", {-3.0, -3.0, -3.0, -3.0}},
        // Ties of an early best are dropped when a later value beats it by more than TIE, and a
        // value within TIE of the running best but above it starts a set of its own.
        ValueList{"droppedTies", {1.0, 1.0 - TIE / 2, 1.0 + TIE / 2, 1.0, 1.0 + TIE / 4}},
        ValueList{"tieAtTheEdge", {2.0, 2.0 - TIE, 2.0 - TIE * 0.999, 2.0 + TIE * 0.999}},
        ValueList{"signedZeros", {-0.0, 0.0, -0.0, 1e-7}},
        ValueList{"notANumber", {NAN_VALUE, 0.25, NAN_VALUE, 0.25, -1.0}},
        ValueList{"onlyNotANumber", {NAN_VALUE, NAN_VALUE}},
        // Nothing above the running best's start: ties near it are taken without a reset.
        ValueList{"belowTheStart", {-START, -START - TIE / 2, -2 * START, -START + TIE / 2}},
        ValueList{"farBelow", {-2 * START, -3 * START}},
        ValueList{"justAboveTheStart", {-START - 1.0, -START + 1e-3, -START + 1e-3 - TIE / 2}},
        ValueList{"infinities", {-INFINITY, INFINITY, 1.0, INFINITY}},
        // So large that TIE is lost in rounding: equal values are no ties.
        ValueList{"hugeValues", {1e12 - 1, 1e12, 1e12, 5.0, 1e12, 1e12 - 1e-4}},
        // Lists long enough to be searched four at a time, the best and its ties in every lane.
        ValueList{"tiesAcrossLanes",
                  {0.5, 0.9, 0.9 - TIE / 2, 0.2, 0.9 + TIE / 4, 0.1, 0.9, 0.3, 0.9 - TIE / 3}},
        ValueList{"zerosAcrossLanes", {-1.0, -0.0, -2.0, 0.0, 0.0, -0.0, -1.0, -0.0, 0.0}},
        ValueList{"notANumberAcrossLanes",
                  {NAN_VALUE, 1.0, NAN_VALUE, NAN_VALUE, 1.0, NAN_VALUE, 0.5, NAN_VALUE, 1.0}},
        ValueList{"aWholePiece", {0.31,
                                  -12.5,
                                  0.77,
                                  0.77 + TIE / 2,
                                  -100.0,
                                  0.05,
                                  0.77 - TIE / 2,
                                  0.6,
                                  -3.25,
                                  0.77,
                                  0.42,
                                  0.91,
                                  0.91 - TIE * 0.75,
                                  0.13,
                                  -0.5,
                                  0.91,
                                  0.88,
                                  0.2,
                                  0.91 + TIE / 8,
                                  0.0,
                                  0.66,
                                  0.91 - TIE * 1.5,
                                  0.4,
                                  0.91}}),
    [](const testing::TestParamInfo<ValueList>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace stakka
