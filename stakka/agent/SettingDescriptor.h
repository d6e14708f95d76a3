// Every setting of a training run, the player's and the script's, described once: the field it
// sets, its flag, its key in a run record and in summaries, its Python keyword, its default (the
// library's own, read from a default-built TrainingRun::Settings), its range and its help text.
// The command line, the range checks, the run record's writer and reader, the summaries and the
// Python binding all go through this one list, so a new setting is one entry here plus its use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "stakka/agent/TrainingRun.h"

namespace stakka {

struct SettingDescriptor {
    enum class Kind {
        number,  // a double from low to high, NaN never
        whole,   // a whole number from low to high
        choice,  // one of the names in choices
    };
    // A number is a double, a whole number an int64_t, a choice its name.
    using Value = std::variant<double, std::int64_t, std::string>;

    const char* key;       // run.json key and summary column: "explore_odds"
    const char* keyword;   // keyword argument of the Python binding's train()
    const char* flag;      // `stakka train` flag: "--explore-odds"
    const char* label;     // in messages: "explore odds" (for a choice, what it chooses: "rule")
    const char* typeName;  // the flag's placeholder in --help: "X", "N", "RULE"
    const char* help;      // the flag's help text
    Kind kind;
    double low = 0.0;  // inclusive range of a number or a whole number
    double high = 0.0;
    std::span<const char* const> choices{};  // a choice's names, in the order of its enum
    // Records written before the setting existed lack its key; they read as the default. False
    // for the settings every record holds.
    bool absentMeansDefault = false;
    // The learners that use the setting (LearnerSettings::bit of each): only their runs take it
    // from a flag or a keyword and write it into their records.
    unsigned learners = ALL_LEARNERS;
    // The field itself.
    Value (*get)(const TrainingRun::Settings&);
    void (*set)(TrainingRun::Settings&, const Value&);  // only with a value that allows() accepts

    static constexpr unsigned ALL_LEARNERS = (1u << LearnerSettings::LEARNER_NAMES.size()) - 1;

    // Whether runs of this learner use the setting.
    bool usedBy(LearnerSettings::Learner learner) const {
        return (learners & LearnerSettings::bit(learner)) != 0;
    }
    // The names of the learners that use it, "q-learning, expected-sarsa or afterstate-td".
    std::string learnerNames() const;

    // The descriptors in the order of the run record's keys.
    static std::span<const SettingDescriptor> all();
    // The descriptor of a run-record key; nullptr for any other text.
    static const SettingDescriptor* byKey(std::string_view key);

    // The library's default, as a default-built TrainingRun::Settings holds it.
    Value defaultValue() const;
    // Whether a value has this setting's kind and lies in its range.
    bool allows(const Value& value) const;
    // The value that text spells exactly (a number, a whole number or a choice's name, by kind),
    // in range or not; none when the text spells no value of this kind.
    std::optional<Value> parse(std::string_view text) const;
    // The text of a value, read back by parse: the shortest round-trip text of a number.
    static std::string text(const Value& value);

    // The accepted values: "a number from 0 to 1", "a whole number of at least 1 and at most
    // 2147483647", "greedy or softmax".
    std::string rangeText() const;
    // One line saying what the setting accepts, for a refused value: "alpha must be a number from 0
    // to 1", "the rule is greedy or softmax".
    std::string refusal() const;
};

}  // namespace stakka
