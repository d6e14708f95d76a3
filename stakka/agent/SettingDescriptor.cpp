// The list itself. Each entry reaches its field through a member pointer, so that the list names
// every field once; a field of PlayerSettings is reached through TrainingRun::Settings::player.
#include "stakka/agent/SettingDescriptor.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

using Value = SettingDescriptor::Value;
using Settings = TrainingRun::Settings;

template <typename>
struct Member;
template <typename Owner, typename Field>
struct Member<Field Owner::*> {
    using OwnerType = Owner;
    using FieldType = Field;
};

// The field that member names, in the run's settings or in the player's settings within them.
template <auto member, typename From>
decltype(auto) fieldOf(From& settings) {
    if constexpr (std::is_same_v<typename Member<decltype(member)>::OwnerType, PlayerSettings>) {
        return (settings.player.*member);
    } else {
        return (settings.*member);
    }
}

template <auto member>
Value getNumber(const Settings& settings) {
    using Field = typename Member<decltype(member)>::FieldType;
    if constexpr (std::is_floating_point_v<Field>) {
        return static_cast<double>(fieldOf<member>(settings));
    } else {
        return static_cast<std::int64_t>(fieldOf<member>(settings));
    }
}

template <auto member>
void setNumber(Settings& settings, const Value& value) {
    using Field = typename Member<decltype(member)>::FieldType;
    if constexpr (std::is_floating_point_v<Field>) {
        fieldOf<member>(settings) = static_cast<Field>(std::get<double>(value));
    } else {
        fieldOf<member>(settings) = static_cast<Field>(std::get<std::int64_t>(value));
    }
}

// A choice's field is an enumeration whose values index its names.
template <auto member, const auto& names>
Value getChoice(const Settings& settings) {
    return std::string(names[static_cast<std::size_t>(fieldOf<member>(settings))]);
}

template <auto member, const auto& names>
void setChoice(Settings& settings, const Value& value) {
    using Field = typename Member<decltype(member)>::FieldType;
    const std::string& name = std::get<std::string>(value);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i]) fieldOf<member>(settings) = static_cast<Field>(i);
    }
}

constexpr double MOST_GAMES = std::numeric_limits<int>::max();

const SettingDescriptor DESCRIPTORS[] = {
    {.key = "alpha",
     .keyword = "alpha",
     .flag = "--alpha",
     .label = "alpha",
     .typeName = "X",
     .help = "Learning rate, 0 to 1",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .get = getNumber<&PlayerSettings::alpha>,
     .set = setNumber<&PlayerSettings::alpha>},
    {.key = "gamma",
     .keyword = "gamma",
     .flag = "--gamma",
     .label = "gamma",
     .typeName = "X",
     .help = "Discount, 0 to 1",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .get = getNumber<&PlayerSettings::gamma>,
     .set = setNumber<&PlayerSettings::gamma>},
    {.key = "explore_odds",
     .keyword = "explore_odds",
     .flag = "--explore-odds",
     .label = "explore odds",
     .typeName = "N",
     .help = "While exploring, one choice in this many is random; at least 1",
     .kind = SettingDescriptor::Kind::whole,
     .low = 1.0,
     .high = std::numeric_limits<int>::max(),
     .get = getNumber<&PlayerSettings::exploreOdds>,
     .set = setNumber<&PlayerSettings::exploreOdds>},
    {.key = "selection",
     .keyword = "selection",
     .flag = "--selection",
     .label = "rule",
     .typeName = "RULE",
     .help = "Choice rule: greedy or softmax",
     .kind = SettingDescriptor::Kind::choice,
     .choices = PlayerSettings::SELECTION_NAMES,
     .get = getChoice<&PlayerSettings::selection, PlayerSettings::SELECTION_NAMES>,
     .set = setChoice<&PlayerSettings::selection, PlayerSettings::SELECTION_NAMES>},
    {.key = "width",
     .keyword = "width",
     .flag = "--width",
     .label = "width",
     .typeName = "W",
     .help = "Columns of the well, 6 to 11",
     .kind = SettingDescriptor::Kind::whole,
     .low = 6.0,
     .high = 11.0,
     .absentMeansDefault = true,
     .get = getNumber<&Settings::width>,
     .set = setNumber<&Settings::width>},
    {.key = "coded_width",
     .keyword = "coded_width",
     .flag = "--coded-width",
     .label = "coded width",
     .typeName = "C",
     .help = "Columns the value table codes, 6 to the well's width: 6 rates overlapping sub-wells "
             "of six columns (no learning on a wider well), the well's width learns on the whole "
             "well. The table holds 4^C x 5 x 4 x C values: 3.9 MB at 6, 84 MB at 8, 1.7 GB at 10, "
             "7.4 GB at 11; "
             "one that does not fit in memory is refused",
     .kind = SettingDescriptor::Kind::whole,
     .low = 6.0,
     .high = 11.0,
     .absentMeansDefault = true,
     .get = getNumber<&PlayerSettings::codedWidth>,
     .set = setNumber<&PlayerSettings::codedWidth>},
    {.key = "explore_games",
     .keyword = "explore_games",
     .flag = "--explore-games",
     .label = "explore games",
     .typeName = "N",
     .help = "Games with exploring and learning on",
     .kind = SettingDescriptor::Kind::whole,
     .low = 0.0,
     .high = MOST_GAMES,
     .get = getNumber<&Settings::exploreGames>,
     .set = setNumber<&Settings::exploreGames>},
    {.key = "greedy_games",
     .keyword = "greedy_games",
     .flag = "--greedy-games",
     .label = "greedy games",
     .typeName = "N",
     .help = "Then games with exploring off",
     .kind = SettingDescriptor::Kind::whole,
     .low = 0.0,
     .high = MOST_GAMES,
     .get = getNumber<&Settings::greedyGames>,
     .set = setNumber<&Settings::greedyGames>},
    {.key = "eval_games",
     .keyword = "eval_games",
     .flag = "--eval-games",
     .label = "eval games",
     .typeName = "N",
     .help = "Then games with learning off as well",
     .kind = SettingDescriptor::Kind::whole,
     .low = 0.0,
     .high = MOST_GAMES,
     .get = getNumber<&Settings::evalGames>,
     .set = setNumber<&Settings::evalGames>},
    {.key = "eval_width",
     .keyword = "eval_width",
     .flag = "--eval-width",
     .label = "eval width",
     .typeName = "W",
     .help = "Columns of the well of the evaluation games, 6 to 11 (0: the width itself): the "
             "trained table, frozen, plays them on a well of this width (transfer)",
     .kind = SettingDescriptor::Kind::whole,
     .low = 0.0,
     .high = 11.0,
     .absentMeansDefault = true,
     .get = getNumber<&Settings::evalWidth>,
     .set = setNumber<&Settings::evalWidth>},
};

// Shortest round-trip text of a double: "0.2", "1", "1e-05".
std::string shortest(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string wholeText(double value) { return std::to_string(static_cast<std::int64_t>(value)); }

}  // namespace

std::span<const SettingDescriptor> SettingDescriptor::all() { return DESCRIPTORS; }

const SettingDescriptor* SettingDescriptor::byKey(std::string_view key) {
    for (const SettingDescriptor& descriptor : DESCRIPTORS) {
        if (key == descriptor.key) return &descriptor;
    }
    return nullptr;
}

SettingDescriptor::Value SettingDescriptor::defaultValue() const { return get(Settings{}); }

bool SettingDescriptor::allows(const Value& value) const {
    switch (kind) {
        case Kind::number: {
            const double* number = std::get_if<double>(&value);
            return number != nullptr && *number >= low && *number <= high;  // false for NaN
        }
        case Kind::whole: {
            const std::int64_t* whole = std::get_if<std::int64_t>(&value);
            return whole != nullptr && static_cast<double>(*whole) >= low &&
                   static_cast<double>(*whole) <= high;
        }
        case Kind::choice: {
            const std::string* name = std::get_if<std::string>(&value);
            if (name == nullptr) return false;
            for (const char* choice : choices) {
                if (*name == choice) return true;
            }
            return false;
        }
    }
    return false;
}

std::optional<SettingDescriptor::Value> SettingDescriptor::parse(std::string_view text) const {
    switch (kind) {
        case Kind::number:
            if (const auto number = parseReal(text)) return Value(*number);
            return std::nullopt;
        case Kind::whole:
            if (const auto whole = parseNumber<std::int64_t>(text)) return Value(*whole);
            return std::nullopt;
        case Kind::choice:
            for (const char* choice : choices) {
                if (text == choice) return Value(std::string(text));
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::string SettingDescriptor::text(const Value& value) {
    if (const double* number = std::get_if<double>(&value)) return shortest(*number);
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*whole);
    }
    return std::get<std::string>(value);
}

std::string SettingDescriptor::rangeText() const {
    switch (kind) {
        case Kind::number:
            return "a number from " + shortest(low) + " to " + shortest(high);
        case Kind::whole:
            return "a whole number of at least " + wholeText(low) + " and at most " +
                   wholeText(high);
        case Kind::choice: {
            std::string names;
            for (std::size_t i = 0; i < choices.size(); ++i) {
                if (i > 0) names += i + 1 == choices.size() ? " or " : ", ";
                names += choices[i];
            }
            return names;
        }
    }
    return {};
}

std::string SettingDescriptor::refusal() const {
    if (kind == Kind::choice) return std::string("the ") + label + " is " + rangeText();
    return std::string(label) + " must be " + rangeText();
}

}  // namespace stakka
