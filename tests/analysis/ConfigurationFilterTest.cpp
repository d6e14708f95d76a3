// Picking configurations by their recorded settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stakka/analysis/ConfigurationFilter.h"

namespace stakka {
namespace {

TEST(ConfigurationFilterTest, MatchesEveryNamedSettingAsNumberOrText) {
    Configuration configuration;
    // Values are kept as text, so a filter's 0.950 can equal the recorded "0.95" only when both
    // are compared as numbers; "greedy" has to match as text.
    configuration.settings = {
        {"gamma", "0.95"}, {"explore_games", "1500"}, {"selection", "greedy"}};
    struct Case {
        const char* text;
        bool matches;
    };
    // Hyphens or spaces in a filter's setting name stand for the recorded underscore, and spaces
    // around the equals sign are ignored. In the last row gamma agrees but selection does not, and
    // one mismatch is enough to refuse.
    const std::vector<Case> cases{
        {"gamma=0.95", true},
        {"gamma=0.950", true},
        {"explore-games=1500,gamma=0.95", true},
        {"explore games = 1500", true},
        {"selection=greedy", true},
        {"gamma=0.8", false},
        {"gamma=0.95,selection=softmax", false},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto filter = ConfigurationFilter::parse(c.text, problem);
        // Stops the test here on a failed parse, since the next lines dereference the filter.
        ASSERT_TRUE(filter) << c.text << ": " << problem;
        EXPECT_EQ(filter->matches(configuration), c.matches) << c.text;
        // A setting that was not recorded counts as a mismatch.
        EXPECT_FALSE(filter->matches(Configuration{})) << c.text << " on a bare file";
    }
}

TEST(ConfigurationFilterTest, RefusesTextOfAnotherShapeWithOneLine) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // The trailing comma leaves an empty second part, which refuses the whole text although
    // gamma=0.9 is well formed.
    const std::vector<Case> cases{
        {"gamma", "is not SETTING=VALUE"},
        {"gamma=0.9,", "is not SETTING=VALUE"},
        {"momentum=0.9", "no setting \"momentum\"; the settings are alpha,"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(ConfigurationFilter::parse(c.text, problem)) << c.text;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
    }
}

}  // namespace
}  // namespace stakka
