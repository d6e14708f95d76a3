// Reading the run record of a seed: the record `stakka train` writes, and hostile records, each
// refused with one line naming what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stakka/experiment/RunRecord.h"

namespace stakka {
namespace {

// The valid record that the other tests start from, changed by one text edit at a time. Its seed
// is 2^64 - 1, the largest an unsigned 64-bit integer holds and more than a double can hold
// exactly, and its 207 games are 150 + 50 + 7. The JSON has no spaces after its colons, and the
// patterns given to replaced() depend on that.
const std::string GOOD =
    R"({"program":"stakka","version":"1.0.0","seed":18446744073709551615,"alpha":0.2,)"
    R"("gamma":0.95,"explore_odds":16,"selection":"softmax","explore_games":150,)"
    R"("greedy_games":50,"eval_games":7,"load_table":null,)"
    R"("start_time":"2026-12-22T05:00:00Z","wall_seconds":1.23,"games":207,"complete":true})";

// The whole map is compared, so a surplus key fails as surely as a missing one. The record names
// neither width, coded_width nor eval_width, yet the parser must supply 6, 6 and 0 for them, and a
// null load_table must come out as the text "none".
TEST(RunRecordTest, TrainersRecordGivesSeedCountsAndSettings) {
    std::string problem;
    const auto record = RunRecord::parse(GOOD, problem);
    ASSERT_TRUE(record.has_value()) << problem;
    EXPECT_EQ(record->seed, 18446744073709551615u);
    EXPECT_EQ(record->exploreGames, 150);
    EXPECT_EQ(record->greedyGames, 50);
    EXPECT_EQ(record->evalGames, 7);
    EXPECT_EQ(record->games, 207);
    EXPECT_TRUE(record->complete);
    // The settings are everything that tells configurations apart; the seed and times are not.
    EXPECT_EQ(record->settings, (std::map<std::string, std::string>{
                                    {"alpha", "0.2"},
                                    {"coded_width", "6"},
                                    {"eval_games", "7"},
                                    {"eval_width", "0"},
                                    {"explore_games", "150"},
                                    {"explore_odds", "16"},
                                    {"gamma", "0.95"},
                                    {"greedy_games", "50"},
                                    {"load_table", "none"},
                                    {"selection", "softmax"},
                                    {"width", "6"},
                                }));
}

// Edits a copy of GOOD at the first place where the pattern occurs. The pattern must occur:
// otherwise find gives npos and replace throws std::out_of_range, so a case that no longer matches
// GOOD fails instead of testing the unedited record.
std::string replaced(const std::string& from, const std::string& to) {
    std::string text = GOOD;
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Settings are compared as text, so the parser has to bring each number to one spelling: 9.5e-1
// must become the same string as 0.95, or equal configurations would count as different ones.
TEST(RunRecordTest, OneValueSpelledOtherwiseIsTheSameSetting) {
    // What another JSON writer may make of the trainer's 0.95 and 0.2.
    const std::vector<std::string> spellings{
        GOOD,
        replaced("\"gamma\":0.95", "\"gamma\":9.5e-1"),
        replaced("\"alpha\":0.2", "\"alpha\":2E-1"),
        replaced("\"alpha\":0.2", "\"alpha\":0.20000"),
    };
    std::string problem;
    const auto reference = RunRecord::parse(GOOD, problem);
    ASSERT_TRUE(reference) << problem;
    for (const std::string& text : spellings) {
        const auto record = RunRecord::parse(text, problem);
        ASSERT_TRUE(record) << text << ": " << problem;
        EXPECT_EQ(record->settings, reference->settings) << text;
    }
    // A whole-number discount and its decimal form.
    const auto whole = RunRecord::parse(replaced("\"gamma\":0.95", "\"gamma\":1"), problem);
    const auto decimal = RunRecord::parse(replaced("\"gamma\":0.95", "\"gamma\":1.0"), problem);
    ASSERT_TRUE(whole && decimal) << problem;
    EXPECT_EQ(whole->settings, decimal->settings);
    // The common spelling keeps a decimal point for a number that may be fractional, while a count
    // such as explore_odds stays a bare "16".
    EXPECT_EQ(decimal->settings.at("gamma"), "1.0");
}

TEST(RunRecordTest, HostileRecordsAreRefusedNamingTheProblem) {
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    // Numbers sit just past a limit: 18446744073709551616 is 2^64, one more than the seed can
    // hold, and 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits. A value
    // that is present but unusable gets the same "no <key>" message as a missing one. The nested
    // case is 100000 brackets deep, so a parser that recursed without a bound could run out of
    // stack.
    const std::vector<Case> cases{
        {"empty", "", "not a JSON object"},
        {"not JSON", "seed=1", "not a JSON object"},
        {"an array", "[1, 2]", "not a JSON object"},
        {"cut short", GOOD.substr(0, GOOD.size() / 2), "not a JSON object"},
        {"no seed", replaced("\"seed\":18446744073709551615,", ""), "no seed"},
        {"negative seed", replaced("18446744073709551615", "-1"), "no seed"},
        {"seed past 64 bits", replaced("18446744073709551615", "18446744073709551616"), "no seed"},
        {"seed as text", replaced("18446744073709551615", "\"7\""), "no seed"},
        {"negative game count", replaced("\"eval_games\":7", "\"eval_games\":-7"), "no eval_games"},
        {"game count past int", replaced("\"games\":207", "\"games\":4294967296"), "no games"},
        {"fractional game count", replaced("\"greedy_games\":50", "\"greedy_games\":5.5"),
         "no greedy_games"},
        {"a setting missing", replaced("\"gamma\":0.95,", ""), "no gamma"},
        {"a key twice", replaced("\"gamma\":0.95,", "\"gamma\":0.95,\"gamma\":0.5,"),
         "the key \"gamma\" is given twice"},
        {"a setting out of range", replaced("\"gamma\":0.95", "\"gamma\":1.5"), "no gamma"},
        {"an unknown rule", replaced("\"softmax\"", "\"best\""), "no selection"},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), "not a JSON object"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that a message left by an earlier one cannot satisfy
        // the search below.
        std::string problem;
        const auto record = RunRecord::parse(c.text, problem);
        EXPECT_FALSE(record.has_value()) << c.name;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
    }
}

}  // namespace
}  // namespace stakka
