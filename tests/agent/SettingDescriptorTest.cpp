// The one list of settings: each entry reaches its own field and no other, its default is the
// library's and valid, its range holds at both edges, and its text reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "stakka/agent/SettingDescriptor.h"

namespace stakka {
namespace {

using Value = SettingDescriptor::Value;

// A valid value of the setting other than its default.
Value another(const SettingDescriptor& setting) {
    // The result must differ from the default, since a caller that sets the default again could
    // not tell whether the field was reached.
    const Value original = setting.defaultValue();
    switch (setting.kind) {
        case SettingDescriptor::Kind::number: {
            // A range from 0 to 1 gives 0.25, or 1 if 0.25 is already the default. Both lie inside
            // the range, so the value stays valid.
            const double quarter = setting.low + (setting.high - setting.low) / 4;
            return Value(Value(quarter) == original ? setting.high : quarter);
        }
        case SettingDescriptor::Kind::whole: {
            // With a low edge of 1 this gives 2, or 3 if the default is 2, so a whole-number range
            // has to reach at least two above its low edge.
            const auto low = static_cast<std::int64_t>(setting.low);
            return Value(Value(low + 1) == original ? low + 2 : low + 1);
        }
        case SettingDescriptor::Kind::choice:
            for (const char* name : setting.choices) {
                if (Value(std::string(name)) != original) return Value(std::string(name));
            }
    }
    // Reached when no choice differs from the default. The failure is recorded without stopping
    // the test, so a value still has to be returned.
    ADD_FAILURE() << setting.key << " has no second value";
    return original;
}

TEST(SettingDescriptorTest, NamesAreUniqueAndDefaultsAreTheLibrarysOwnAndValid) {
    std::set<std::string> keys, keywords, flags;
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        EXPECT_TRUE(keys.insert(setting.key).second) << setting.key;
        EXPECT_TRUE(keywords.insert(setting.keyword).second) << setting.keyword;
        EXPECT_TRUE(flags.insert(setting.flag).second) << setting.flag;
        // Compares addresses, so the lookup has to return the entry of the list itself and not an
        // equal copy.
        EXPECT_EQ(SettingDescriptor::byKey(setting.key), &setting);
        EXPECT_TRUE(setting.allows(setting.defaultValue())) << setting.key;
    }
    EXPECT_EQ(SettingDescriptor::byKey("seed"), nullptr);
    EXPECT_FALSE(TrainingRun::Settings{}.problem().has_value());

    // The defaults written in the settings' own declarations.
    const TrainingRun::Settings defaults;
    EXPECT_EQ(SettingDescriptor::byKey("alpha")->defaultValue(), Value(defaults.player.alpha));
    // The field is widened to the 64-bit integer that a Value holds for whole numbers.
    EXPECT_EQ(SettingDescriptor::byKey("explore_games")->defaultValue(),
              Value(std::int64_t{defaults.exploreGames}));
    EXPECT_EQ(SettingDescriptor::byKey("selection")->defaultValue(),
              Value(std::string(PlayerSettings::selectionName(defaults.player.selection))));
}

TEST(SettingDescriptorTest, EachSettingReachesItsOwnFieldAndNoOther) {
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        // Fresh settings for each entry, so that every field but the one set below still holds its
        // default when the others are compared.
        TrainingRun::Settings settings;
        const Value value = another(setting);
        setting.set(settings, value);
        EXPECT_EQ(setting.get(settings), value) << setting.key;
        // Each range on its own (the coded width must also fit the well: problem() checks both).
        EXPECT_FALSE(settings.rangeProblem().has_value()) << setting.key;
        for (const SettingDescriptor& other : SettingDescriptor::all()) {
            if (&other == &setting) continue;
            EXPECT_EQ(other.get(settings), other.defaultValue())
                << "setting " << setting.key << " changed " << other.key;
        }
    }
}

TEST(SettingDescriptorTest, RangesHoldAtTheirEdgesAndTheLibraryRefusesWhatTheyRefuse) {
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        std::vector<Value> inside, outside;
        switch (setting.kind) {
            case SettingDescriptor::Kind::number:
                inside = {setting.low, setting.high};
                // The nearest doubles beyond each edge show that no tolerance is applied. The
                // integer and the string are refused for their type, even where 0 lies in the
                // range.
                outside = {std::nextafter(setting.low, -INFINITY),
                           std::nextafter(setting.high, INFINITY), std::nan(""), std::int64_t{0},
                           std::string("0")};
                break;
            case SettingDescriptor::Kind::whole:
                inside = {static_cast<std::int64_t>(setting.low),
                          static_cast<std::int64_t>(setting.high)};
                // The last value is the low edge itself, held as a double: the right number in the
                // wrong type is refused.
                outside = {static_cast<std::int64_t>(setting.low) - 1,
                           static_cast<std::int64_t>(setting.high) + 1, setting.low};
                break;
            case SettingDescriptor::Kind::choice:
                for (const char* name : setting.choices) inside.emplace_back(std::string(name));
                // Names are matched exactly, so a capital letter is enough for a refusal.
                outside = {std::string("Greedy"), std::string(), std::int64_t{0}};
                break;
        }
        for (const Value& value : inside) {
            // The index printed is that of the type the value holds, not its place in the list.
            EXPECT_TRUE(setting.allows(value)) << setting.key << " " << value.index();
            // No other games beside it: the games of every phase together have a limit too.
            TrainingRun::Settings settings;
            // Cleared before the set, which may write one of these same three fields; the other
            // order would wipe out the value being tested.
            settings.exploreGames = settings.greedyGames = settings.evalGames = 0;
            setting.set(settings, value);
            EXPECT_FALSE(settings.rangeProblem().has_value()) << setting.key;
            // The text of a value reads back as the same value.
            EXPECT_EQ(setting.parse(SettingDescriptor::text(value)), value) << setting.key;
        }
        for (const Value& value : outside) {
            EXPECT_FALSE(setting.allows(value)) << setting.key << " " << value.index();
        }
        EXPECT_FALSE(setting.parse("").has_value()) << setting.key;
        // Leading space is refused, though the number after it may be valid; a parser that skips
        // blanks would let it through.
        EXPECT_FALSE(setting.parse(" 1").has_value()) << setting.key;
    }
}

TEST(SettingDescriptorTest, OutOfRangeFieldsAreRefusedWithTheSettingsLine) {
    TrainingRun::Settings settings;
    settings.player.exploreOdds = 0;
    EXPECT_EQ(settings.problem(),
              "explore odds must be a whole number of at least 1 and at most 2147483647");
    // The player's own check gives the same sentence, so the run's settings pass it on unaltered.
    EXPECT_EQ(settings.player.problem(), settings.problem());
    // Back to the defaults, so the earlier bad field cannot be the one reported next.
    settings = {};
    settings.evalGames = -1;
    EXPECT_EQ(settings.problem(),
              "eval games must be a whole number of at least 0 and at most 2147483647");
    // The coded width must fit the well as well as its range.
    settings = {};
    // 8 is within the fixed range of 6 to 11 but wider than the default well of 6, so only the
    // combined check refuses it.
    settings.player.codedWidth = 8;
    EXPECT_EQ(settings.rangeProblem(), std::nullopt);
    EXPECT_EQ(settings.problem(),
              "coded width must be a whole number of at least 6 and at most the well's width of 6 "
              "columns, not 8");
    settings.width = 8;
    EXPECT_EQ(settings.problem(), std::nullopt);
    // 12 breaks both the fixed range and the well's width of 8; the message is the one for the
    // fixed range.
    settings.player.codedWidth = 12;
    EXPECT_EQ(settings.problem(),
              "coded width must be a whole number of at least 6 and at most 11");
    EXPECT_EQ(SettingDescriptor::byKey("alpha")->refusal(), "alpha must be a number from 0 to 1");
    EXPECT_EQ(SettingDescriptor::byKey("selection")->refusal(), "the rule is greedy or softmax");
}

}  // namespace
}  // namespace stakka
