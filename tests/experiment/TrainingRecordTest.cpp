// run.json as `stakka train` writes it: the reader of training folders reads every field back, the
// keys come in the agreed order, a path with quotes survives, and a new record replaces the old.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/experiment/TrainingRecord.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

// Writes records as JSON text with TrainingRecord and reads them with RunRecord::parse, so the two
// are held to one format. sample() builds a new filled record at each call; a test changes fields
// of its own copy and writes that. Two tests walk SettingDescriptor::all() instead, so a setting
// added there is tested without a change here, and learnerUsing picks a learner whose record holds
// it. The remaining tests cover key order, replacement of the file on disk and the time format.
TrainingRecord sample() {
    TrainingRun::Settings settings;
    // This is 2^64 - 1. A double would round it to 2^64, so the seed survives only if it is read
    // as an integer.
    settings.seed = 18446744073709551615u;
    settings.player.alpha = 0.1;
    settings.player.gamma = 0.95;
    settings.player.exploreOdds = 3;
    settings.player.selection = PlayerSettings::Selection::softMax;
    settings.exploreGames = 1500;
    settings.greedyGames = 0;
    settings.evalGames = 20;
    TrainingRecord record =
        TrainingRecord::of(settings, "1.0.0", std::string("/tmp/a \"quoted\" table.bin"));
    record.startTime = "2026-12-22T05:00:00Z";
    record.wallSeconds = 1.25;
    // 1500 explore, 0 greedy and 20 eval games make 1520, the whole script, which fits complete =
    // true.
    record.games = 1520;
    record.complete = true;
    return record;
}

TEST(TrainingRecordTest, TheReaderReadsEveryFieldBack) {
    std::string problem;
    const auto read = RunRecord::parse(sample().text(), problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->seed, 18446744073709551615u);
    EXPECT_EQ(read->exploreGames, 1500);
    EXPECT_EQ(read->greedyGames, 0);
    EXPECT_EQ(read->evalGames, 20);
    EXPECT_EQ(read->games, 1520);
    EXPECT_TRUE(read->complete);
    // The whole map is compared, so an extra setting fails as well as a missing one. Values are
    // held as text, and the widths are defaults that sample() leaves alone.
    const std::map<std::string, std::string> settings{
        {"alpha", "0.1"},
        {"coded_width", "6"},
        {"eval_games", "20"},
        {"eval_width", "0"},
        {"explore_games", "1500"},
        {"explore_odds", "3"},
        {"gamma", "0.95"},
        {"greedy_games", "0"},
        {"load_table", "/tmp/a \"quoted\" table.bin"},
        {"load_table_sha256", "none"},  // a record of a table without its checksum
        {"selection", "softmax"},
        {"width", "6"}};
    EXPECT_EQ(read->settings, settings);

    // The checksum of the loaded table is a setting: runs of one table name with other contents
    // are other configurations.
    TrainingRecord checked = sample();
    // A SHA-256 checksum in hex has 64 digits, and c is a valid one.
    checked.loadTableSha256 = std::string(64, 'c');
    const auto withChecksum = RunRecord::parse(checked.text(), problem);
    ASSERT_TRUE(withChecksum) << problem;
    EXPECT_EQ(withChecksum->loadTableSha256, std::string(64, 'c'));
    EXPECT_EQ(withChecksum->settings.at("load_table_sha256"), std::string(64, 'c'));

    TrainingRecord fresh = sample();
    // No table differs from a table without a checksum: load_table then reads "none" and the
    // checksum key is absent, where sample() gives the checksum as "none".
    fresh.loadTable.reset();
    fresh.complete = false;
    const auto stopped = RunRecord::parse(fresh.text(), problem);
    ASSERT_TRUE(stopped) << problem;
    EXPECT_FALSE(stopped->complete);
    EXPECT_EQ(stopped->settings.at("load_table"), "none");
    EXPECT_EQ(stopped->settings.count("load_table_sha256"), 0u) << "no table, no checksum";
}

TEST(TrainingRecordTest, TheExactFigureIsReadBackAndNotASetting) {
    TrainingRecord record = sample();
    std::string problem;
    EXPECT_FALSE(RunRecord::parse(record.text(), problem)->exactScore);
    record.exact = ExactFigures{.rowsPerLanding = 0.18,
                                .rowsPerLandingError = 1e-10,
                                .score = 1812.5,
                                .scoreError = 4e-6,
                                .codesReached = 1600};
    const auto read = RunRecord::parse(record.text(), problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->exactScore, 1812.5);
    // The exact figure is a result, so two runs that differ only in it must still count as one
    // configuration.
    EXPECT_EQ(read->settings, RunRecord::parse(sample().text(), problem)->settings);
    // A figure that is no score is left out, the record kept.
    for (const char* exact :
         {R"("exact": {"score": -1})", R"("exact": {"score": "a lot"})", R"("exact": 3)"}) {
        std::string text = sample().text();
        // The last closing brace ends the record's outer object. Inserting a comma and the member
        // just before it keeps the text valid JSON, so only the odd figure is put to the test.
        text.insert(text.rfind('}'), std::string(",") + exact);
        const auto odd = RunRecord::parse(text, problem);
        ASSERT_TRUE(odd) << exact << ": " << problem;
        EXPECT_FALSE(odd->exactScore) << exact;
    }
}

// The first learner that uses the setting: a record holds only its learner's settings.
LearnerSettings::Learner learnerUsing(const SettingDescriptor& setting) {
    // The index is cast to a Learner, so LEARNER_NAMES must keep the order of the enum's values.
    for (std::size_t i = 0; i < LearnerSettings::LEARNER_NAMES.size(); ++i) {
        const auto learner = static_cast<LearnerSettings::Learner>(i);
        if (setting.usedBy(learner)) return learner;
    }
    return LearnerSettings::Learner::player;
}

TEST(TrainingRecordTest, EverySettingRoundTripsAtTheEdgesOfItsRange) {
    // Each setting at its lowest and highest value (each name of a choice) in a record of its own
    // (of a learner that uses it), the others at their defaults: the reader gives back every
    // setting as written, and names exactly those of the record's learner.
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        std::vector<SettingDescriptor::Value> values;
        if (setting.kind == SettingDescriptor::Kind::choice) {
            for (const char* name : setting.choices) values.emplace_back(std::string(name));
        } else if (setting.kind == SettingDescriptor::Kind::number) {
            // The third value lies a third of the way up the range. From 0 to 1 that is 0.333...,
            // which has no short decimal form, so it comes back equal only if the record writes
            // enough digits.
            values = {setting.low, setting.high, setting.low + (setting.high - setting.low) / 3};
        } else {
            values = {static_cast<std::int64_t>(setting.low),
                      static_cast<std::int64_t>(setting.high)};
        }
        for (const SettingDescriptor::Value& value : values) {
            TrainingRun::Settings written;
            written.seed = 42;
            // The learner is chosen before set() runs; the other way round, this line would undo a
            // setting that changes the learner itself. For the same reason the learner is read
            // again from written afterwards.
            written.learner.learner = learnerUsing(setting);
            setting.set(written, value);
            const auto learner = written.learner.learner;
            std::string problem;
            const auto read =
                RunRecord::parse(TrainingRecord::of(written, "1.0.0", {}).text(), problem);
            ASSERT_TRUE(read) << setting.key << ": " << problem;
            EXPECT_EQ(read->run.seed, 42u);
            std::vector<std::string> names;
            // A std::map is walked in key order, so the comparison with listed below also requires
            // settingNames() to be sorted.
            for (const auto& entry : read->settings) names.push_back(entry.first);
            std::vector<std::string> listed;
            // The list of names ends with a null pointer, which stops the loop.
            for (auto name = RunRecord::settingNames(); *name != nullptr; ++name) {
                // A record without a table holds no checksum of one, and none of the settings its
                // learner does not use.
                const SettingDescriptor* named = SettingDescriptor::byKey(*name);
                // A name without a descriptor is kept whatever the learner is, since nothing ties
                // it to one.
                if (std::string_view(*name) != "load_table_sha256" &&
                    (named == nullptr || named->usedBy(learner)))
                    listed.emplace_back(*name);
            }
            EXPECT_EQ(listed, names) << "settingNames() lists the keys of settings, in order";
            for (const SettingDescriptor& each : SettingDescriptor::all()) {
                // Comparing every setting, not just the one changed, catches a value that lands in
                // another setting's field. Settings the learner does not use are absent from the
                // record, so they agree only if the reader leaves them at their defaults.
                EXPECT_EQ(each.get(read->run), each.get(written))
                    << each.key << " in the record of " << setting.key << " = "
                    << SettingDescriptor::text(value);
                EXPECT_EQ(read->settings.count(each.key), each.usedBy(learner) ? 1u : 0u)
                    << each.key;
            }
        }
    }
}

TEST(TrainingRecordTest, ARecordedSettingOfTheWrongKindOrOutOfRangeIsRefused) {
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        TrainingRun::Settings run;
        run.learner.learner = learnerUsing(setting);
        const std::string text = TrainingRecord::of(run, "1.0.0", {}).text();
        // The opening quote keeps the search for "width": from stopping inside "coded_width":.
        const std::string key = std::string("\"") + setting.key + "\": ";
        const std::size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << setting.key;
        // A value ends at the comma after it, or at the newline if it is the last member.
        const std::size_t end = text.find_first_of(",\n", at + key.size());
        // "x" is the wrong kind for a number and an unknown name for a choice. 4294967296 is 2^32,
        // which would turn into 0 if it were cut to 32 bits before the range check.
        for (const std::string& wrong : {std::string("\"x\""), std::string("-1"),
                                         std::string("4294967296"), std::string("null")}) {
            std::string edited = text;
            // Only the value is exchanged: "explore_odds": 3, would become "explore_odds": null,
            // with the rest of the record still valid.
            edited.replace(at + key.size(), end - at - key.size(), wrong);
            std::string problem;
            EXPECT_FALSE(RunRecord::parse(edited, problem)) << setting.key << " " << wrong;
            EXPECT_NE(problem.find(std::string("no ") + setting.key), std::string::npos) << problem;
        }
    }
}

TEST(TrainingRecordTest, KeysComeInTheAgreedOrder) {
    const std::string text = sample().text();
    std::size_t at = 0;
    for (const char* key : {"program", "version", "seed", "alpha", "gamma", "explore_odds",
                            "selection", "explore_games", "greedy_games", "eval_games",
                            "load_table", "start_time", "wall_seconds", "games", "complete"}) {
        std::string quotedKey(1, '"');
        quotedKey.append(key).append("\":");
        // Each search starts where the previous key was found, so a key that comes too early is
        // not found. Keys missing from this list may stand in between.
        const std::size_t next = text.find(quotedKey, at);
        ASSERT_NE(next, std::string::npos) << key << "\n" << text;
        at = next;
    }
}

TEST(TrainingRecordTest, ANewRecordReplacesTheOldWhole) {
    const testing::ScratchDirectory scratch;
    const auto path = scratch.path / "run.json";
    TrainingRecord record = sample();
    record.complete = false;
    ASSERT_TRUE(record.write(path));
    // The new text is one character shorter, true for false, so writing over the old file without
    // cutting it would leave a stray byte at the end.
    record.complete = true;
    ASSERT_TRUE(record.write(path));
    EXPECT_EQ(testing::fileText(path), record.text());
    // The distance to the end iterator counts the folder's entries, and run.json must be the only
    // one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
    // write() does not create a missing folder; it reports the failure by returning false.
    EXPECT_FALSE(record.write(scratch.path / "absent" / "run.json"));
}

TEST(TrainingRecordTest, StartTimeIsUtcToTheSecond) {
    using namespace std::chrono;
    // The 999 milliseconds added below must be cut off, not rounded: 05:04:03.999 stays 05:04:03.
    const sys_seconds moment = sys_days{year{2026} / 12 / 22} + hours{5} + minutes{4} + seconds{3};
    EXPECT_EQ(TrainingRecord::utcText(moment + milliseconds{999}), "2026-12-22T05:04:03Z");
}

}  // namespace
}  // namespace stakka
