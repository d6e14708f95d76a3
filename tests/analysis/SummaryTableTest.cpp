// The printed table of a configuration: its columns stay apart whatever the figures' widths.
#include <gtest/gtest.h>

#include "stakka/analysis/SummaryTable.h"

namespace stakka {
namespace {

TEST(SummaryTableTest, FiguresAsWideAsTheirColumnsStayApart) {
    // Means, medians and extremes of ten characters ("12345678.0"), the width of their columns.
    Configuration configuration;
    configuration.name = "wide";
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
        SeedRun run;
        run.seed = seed;
        run.games.push_back({.number = 1, .phase = GameRecord::Phase::explore, .score = 12345678});
        configuration.seeds.push_back(run);
    }
    const ConfigurationSummary summary(configuration, ConfigurationSummary::Settings{});
    const std::string text = SummaryTable::text(1, configuration, summary, IntervalRule(), 0.0);
    EXPECT_EQ(text.find("12345678.012345678.0"), std::string::npos) << text;
    EXPECT_NE(text.find("12345678.0 "), std::string::npos) << text;
}

// The note under a table of few seeds says which way the interval errs: a t interval is wide, a
// bootstrap one too narrow (it resamples only the seeds it has).
TEST(SummaryTableTest, FewSeedsGetTheNoteOfTheirIntervalMethod) {
    const auto noteOf = [](int seeds, IntervalRule::Method method) {
        Configuration configuration;
        configuration.name = "few";
        for (int seed = 1; seed <= seeds; ++seed) {
            SeedRun run;
            run.seed = static_cast<std::uint64_t>(seed);
            run.games.push_back(
                {.number = 1, .phase = GameRecord::Phase::explore, .score = 1000 + 37 * seed});
            configuration.seeds.push_back(run);
        }
        ConfigurationSummary::Settings settings;
        settings.rule = IntervalRule(method, 0.95);
        const ConfigurationSummary summary(configuration, settings);
        const std::string text = SummaryTable::text(1, configuration, summary, settings.rule, 0.0);
        const auto note = text.find("note: ");
        return note == std::string::npos ? std::string() : text.substr(note);
    };
    using Method = IntervalRule::Method;
    struct Case {
        int seeds;
        Method method;
        const char* expected;  // empty: no note
    };
    for (const Case& c :
         {Case{3, Method::studentT, "an interval is wide by nature"}, Case{5, Method::studentT, ""},
          Case{3, Method::bca, "too narrow by nature"},
          Case{12, Method::bca, "too narrow by nature"}, Case{20, Method::bca, ""},
          Case{1, Method::bca, ""}}) {
        const std::string note = noteOf(c.seeds, c.method);
        if (*c.expected == '\0') {
            EXPECT_EQ(note, "") << c.seeds << " seeds";
        } else {
            EXPECT_NE(note.find(c.expected), std::string::npos) << c.seeds << " seeds: " << note;
        }
        if (c.method == Method::bca) {
            EXPECT_EQ(note.find("wide"), std::string::npos) << note;
        }
    }
}

}  // namespace
}  // namespace stakka
