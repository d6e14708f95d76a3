// Summaries as data, read back: the CSV's columns and the JSON's fields hold the figures of the
// configuration summary, settings as columns, and no interval where one seed gives none.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "stakka/analysis/SummaryFile.h"

namespace stakka {
namespace {

using Phase = GameRecord::Phase;

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        std::string cell;
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                row.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

class SummaryFileTest : public ::testing::Test {
  protected:
    SummaryFileTest() {
        // Two seeds of one configuration (means: explore 20 and 40, eval 5 and 7, exact 6 and 8),
        // one seed of another whose name holds a comma and a quote.
        recorded.name = "gamma 0.95";
        recorded.source = "runs/a/scores.csv";
        recorded.settings = {{"gamma", "0.95"}, {"alpha", "0.2"}};
        SeedRun one{.source = "a",
                    .seed = 1,
                    .games = {{1, Phase::explore, 20}, {2, Phase::eval, 5}},
                    .stopped = false,
                    .exactScore = 6.0,
                    .exactCurve = {}};
        SeedRun two{.source = "a",
                    .seed = 2,
                    .games = {{1, Phase::explore, 40}, {2, Phase::eval, 7}},
                    .stopped = false,
                    .exactScore = 8.0,
                    .exactCurve = {}};
        recorded.seeds = {one, two};
        bare.name = "odd, \"name\"";
        bare.source = "log";
        SeedRun alone;
        alone.source = "log";
        alone.games = {{1, Phase::explore, 30}};
        bare.seeds = {alone};
    }
    Configuration recorded;
    Configuration bare;
};

TEST_F(SummaryFileTest, CsvHoldsOneRowPerConfigurationAndPhase) {
    const ConfigurationSummary a(recorded, {});
    const ConfigurationSummary b(bare, {});
    const IntervalRule rule;
    const auto rows = csvRows(SummaryFile::csv({{&recorded, &a, 4.0}, {&bare, &b, 0.0}}, rule));
    ASSERT_EQ(rows.size(), 5u);  // the header, three phases of the first, one of the second
    const std::vector<std::string>& header = rows[0];
    const auto column = [&](const std::string& name) {
        const auto at = std::find(header.begin(), header.end(), name);
        EXPECT_NE(at, header.end()) << name;
        return static_cast<std::size_t>(at - header.begin());
    };
    for (const auto& row : rows) ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(rows[1][column("gamma")], "0.95");
    EXPECT_EQ(rows[1][column("alpha")], "0.2");
    EXPECT_EQ(rows[1][column("phase")], "explore");
    EXPECT_EQ(std::stod(rows[1][column("mean")]), 30.0);
    EXPECT_EQ(std::stod(rows[1][column("median")]), 30.0);
    EXPECT_EQ(rows[1][column("interval_method")], "t");
    EXPECT_EQ(std::stod(rows[1][column("interval_level")]), 0.95);
    // t(0.975; 1) = 12.706205 times half the distance of 20 and 40.
    EXPECT_NEAR(std::stod(rows[1][column("interval_low")]), 30.0 - 127.06205, 1e-4);
    EXPECT_EQ(rows[2][column("phase")], "eval");
    EXPECT_EQ(std::stod(rows[2][column("mean_over_optimum")]), 6.0 / 4.0);
    EXPECT_EQ(rows[3][column("phase")], "exact");
    EXPECT_EQ(rows[3][column("first_game")], "");
    EXPECT_EQ(std::stod(rows[3][column("mean")]), 7.0);
    EXPECT_EQ(rows[4][column("configuration")], "odd, \"name\"");
    EXPECT_EQ(rows[4][column("gamma")], "");
    EXPECT_EQ(rows[4][column("interval_low")], "");  // one seed: no interval
    EXPECT_EQ(rows[4][column("optimum")], "");
}

TEST_F(SummaryFileTest, JsonHoldsTheSameFigures) {
    const ConfigurationSummary a(recorded, {});
    const IntervalRule rule(IntervalRule::Method::bca, 0.9);
    const auto document = nlohmann::json::parse(SummaryFile::json({{&recorded, &a, 4.0}}, rule));
    EXPECT_EQ(document["interval"]["method"], "bca");
    EXPECT_EQ(document["interval"]["name"], "90% BCa bootstrap interval");
    const auto& configuration = document["configurations"][0];
    EXPECT_EQ(configuration["settings"]["gamma"], 0.95);
    EXPECT_EQ(configuration["seeds"], 2);
    ASSERT_EQ(configuration["phases"].size(), 3u);
    const auto& exact = configuration["phases"][2];
    EXPECT_EQ(exact["phase"], "exact");
    EXPECT_TRUE(exact["first_game"].is_null());
    EXPECT_EQ(exact["mean"], 7.0);
    EXPECT_EQ(exact["mean_over_optimum"], 7.0 / 4.0);
    // The exact BCa interval of two values: the resampled means' quantiles at 5% and 95%.
    EXPECT_EQ(exact["interval"][0], a.exact()->seeds.interval->low);
    EXPECT_EQ(exact["interval"][1], a.exact()->seeds.interval->high);
}

// Settings that are numbers are JSON numbers, read back as the values recorded; the others stay
// text, a table's name even where it spells a number. The CSV keeps every setting's text.
TEST_F(SummaryFileTest, JsonWritesNumberSettingsAsNumbers) {
    struct Case {
        const char* key;
        const char* text;  // as the reader keeps it
        nlohmann::json expected;
    };
    const std::vector<Case> cases{
        {"gamma", "0.95", 0.95},
        {"alpha", "1e-05", 1e-05},
        {"explore_games", "150", 150},
        {"explore_odds", "9007199254740993", 9007199254740993},  // past a double's exact range
        {"selection", "softmax", "softmax"},
        {"load_table", "none", "none"},
        {"load_table", "2024", "2024"},
        {"load_table_sha256", "0123456789", "0123456789"},
    };
    for (const Case& c : cases) {
        recorded.settings = {{c.key, c.text}};
        const ConfigurationSummary a(recorded, {});
        const std::vector<SummaryFile::Entry> entries{{&recorded, &a, 4.0}};
        const auto document = nlohmann::json::parse(SummaryFile::json(entries, IntervalRule()));
        const auto& setting = document["configurations"][0]["settings"][c.key];
        EXPECT_EQ(setting, c.expected) << c.key << " " << c.text;
        EXPECT_EQ(setting.is_string(), c.expected.is_string()) << c.key << " " << c.text;
        EXPECT_EQ(setting.is_number_float(), c.expected.is_number_float()) << c.key;
        const auto rows = csvRows(SummaryFile::csv(entries, IntervalRule()));
        const auto column = std::find(rows[0].begin(), rows[0].end(), c.key) - rows[0].begin();
        EXPECT_EQ(rows.at(1).at(static_cast<std::size_t>(column)), c.text) << c.key;
    }
}

}  // namespace
}  // namespace stakka
