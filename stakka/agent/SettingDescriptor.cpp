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

// Splits the type of a member pointer into the class that owns the field and the field's own type.
// The primary template is declared but not defined, so using it on anything other than a pointer
// to member fails to compile.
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
    // The owner's type picks the branch at compile time. It has to be if constexpr: applying a
    // pointer into PlayerSettings to the run's settings, or the reverse, would not compile, and
    // the branches not taken are discarded. With decltype(auto) the result is a reference to the
    // field itself, const when From is const, so the getters can read through it and the setters
    // can assign through it.
    if constexpr (std::is_same_v<typename Member<decltype(member)>::OwnerType, PlayerSettings>) {
        return (settings.player.*member);
    } else if constexpr (std::is_same_v<typename Member<decltype(member)>::OwnerType,
                                        LearnerSettings>) {
        return (settings.learner.*member);
    } else {
        // Any other owner lands here, so the member must belong to the run's settings themselves,
        // as width and exploreGames do. A setting kept in a further nested struct would need its
        // own branch above.
        return (settings.*member);
    }
}

// Widens the field to the variant alternative of its kind: double for a floating-point field,
// int64_t for the rest. The descriptor's kind must agree with the field's type, number with
// floating point and whole with an integer, because allows() and setNumber look for that same
// alternative.
template <auto member>
Value getNumber(const Settings& settings) {
    using Field = typename Member<decltype(member)>::FieldType;
    // The explicit cast settles which alternative the Value holds, so an integer field of 10 comes
    // out as int64_t 10 and not as the double 10.
    if constexpr (std::is_floating_point_v<Field>) {
        return static_cast<double>(fieldOf<member>(settings));
    } else {
        return static_cast<std::int64_t>(fieldOf<member>(settings));
    }
}

// The inverse of getNumber. It checks nothing itself: the value must have passed allows() for the
// descriptor that holds this setter.
template <auto member>
void setNumber(Settings& settings, const Value& value) {
    using Field = typename Member<decltype(member)>::FieldType;
    // std::get throws std::bad_variant_access when the value holds another alternative, for
    // instance a whole 1 handed to a floating-point field.
    if constexpr (std::is_floating_point_v<Field>) {
        fieldOf<member>(settings) = static_cast<Field>(std::get<double>(value));
    } else {
        // The cast narrows from 64 bits to the field's type without a check. The descriptor's
        // range is what keeps the number representable, so high must not exceed what the field can
        // hold.
        fieldOf<member>(settings) = static_cast<Field>(std::get<std::int64_t>(value));
    }
}

// A choice's field is an enumeration whose values index its names.
template <auto member, const auto& names>
Value getChoice(const Settings& settings) {
    // The enumerator is used directly as an index, with no bounds check. Reordering the
    // enumeration or its name array alone would make the settings read and write under the wrong
    // names.
    return std::string(names[static_cast<std::size_t>(fieldOf<member>(settings))]);
}

// Finds the name's position and turns it back into the enumerator of that value. With the names
// greedy and softmax, "softmax" matches at i = 1 and stores the enumerator whose value is 1.
template <auto member, const auto& names>
void setChoice(Settings& settings, const Value& value) {
    using Field = typename Member<decltype(member)>::FieldType;
    const std::string& name = std::get<std::string>(value);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name that matches nothing leaves the field as it was, with no report, so an unknown
        // name has to be caught by allows() or parse() beforehand.
        if (name == names[i]) fieldOf<member>(settings) = static_cast<Field>(i);
    }
}

// Held as a double because the descriptor's bounds are doubles; 2147483647 is well below 2^53, so
// the conversion is exact.
constexpr double MOST_GAMES = std::numeric_limits<int>::max();

using Learner = LearnerSettings::Learner;
// These masks carry one bit per learner and go into the learners field of the entries below, where
// usedBy() tests them. Bit i stands for the learner named at LEARNER_NAMES[i], which is how
// learnerNames() reads them back.
constexpr unsigned PLAYERS =
    LearnerSettings::bit(Learner::player) | LearnerSettings::bit(Learner::playerTable);
// differentialTd is left out, so the discount setting is not offered to its runs.
constexpr unsigned DISCOUNTED = LearnerSettings::bit(Learner::qLearning) |
                                LearnerSettings::bit(Learner::expectedSarsa) |
                                LearnerSettings::bit(Learner::afterstateTd);
// afterstateTd belongs to this group and to DISCOUNTED: it takes a discount as well as the trace
// and backup settings.
constexpr unsigned AFTERSTATE =
    LearnerSettings::bit(Learner::afterstateTd) | LearnerSettings::bit(Learner::differentialTd);
// The union of the two groups. The shared afterstateTd bit is simply set once, which leaves four
// learners: qLearning, expectedSarsa, afterstateTd and differentialTd.
constexpr unsigned NEW_LEARNERS = DISCOUNTED | AFTERSTATE;

// The order of the entries is the order all() hands out, so moving one reorders the run record's
// keys. A member an entry leaves out takes its default from the struct: bounds of 0, no choices,
// used by all learners, and a key that records must hold. An entry for a setting that existing
// records lack therefore needs absentMeansDefault. Designated initializers must follow the
// declaration order of the struct's members. The get and set of an entry must name the same field,
// which the compiler does not check.
const SettingDescriptor DESCRIPTORS[] = {
    {.key = "learner",
     .keyword = "learner",
     .flag = "--learner",
     .label = "learner",
     .typeName = "NAME",
     .help = "Who learns: player (the built player on the engine), player-table (its twin on "
             "the game's transition table: the same games and table, faster), q-learning, "
             "expected-sarsa, afterstate-td or differential-td (learners on the transition table)",
     .kind = SettingDescriptor::Kind::choice,
     .choices = LearnerSettings::LEARNER_NAMES,
     .absentMeansDefault = true,
     .learners = SettingDescriptor::ALL_LEARNERS & ~LearnerSettings::bit(Learner::player),
     .get = getChoice<&LearnerSettings::learner, LearnerSettings::LEARNER_NAMES>,
     .set = setChoice<&LearnerSettings::learner, LearnerSettings::LEARNER_NAMES>},
    {.key = "alpha",
     .keyword = "alpha",
     .flag = "--alpha",
     .label = "alpha",
     .typeName = "X",
     .help = "Learning rate, 0 to 1",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .learners = PLAYERS,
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
     .learners = PLAYERS,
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
     .learners = PLAYERS,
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
     .learners = LearnerSettings::bit(Learner::player),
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
     .learners = PLAYERS,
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
     .learners = LearnerSettings::bit(Learner::player),
     .get = getNumber<&Settings::evalWidth>,
     .set = setNumber<&Settings::evalWidth>},
    {.key = "step",
     .keyword = "step",
     .flag = "--step",
     .label = "step",
     .typeName = "X",
     .help = "Step size of a table learner's update, 0 to 1 (0: it never learns)",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .absentMeansDefault = true,
     .learners = NEW_LEARNERS,
     .get = getNumber<&LearnerSettings::step>,
     .set = setNumber<&LearnerSettings::step>},
    {.key = "step_decay",
     .keyword = "step_decay",
     .flag = "--step-decay",
     .label = "step decay",
     .typeName = "H",
     .help = "Visits over which each entry's step falls: step / (1 + n / H)^P after n visits; 0 "
             "keeps the step constant",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1e9,
     .absentMeansDefault = true,
     .learners = NEW_LEARNERS,
     .get = getNumber<&LearnerSettings::stepDecay>,
     .set = setNumber<&LearnerSettings::stepDecay>},
    {.key = "step_power",
     .keyword = "step_power",
     .flag = "--step-power",
     .label = "step power",
     .typeName = "P",
     .help = "Power P of the step's decay, 0 to 2",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 2.0,
     .absentMeansDefault = true,
     .learners = NEW_LEARNERS,
     .get = getNumber<&LearnerSettings::stepPower>,
     .set = setNumber<&LearnerSettings::stepPower>},
    {.key = "discount",
     .keyword = "discount",
     .flag = "--discount",
     .label = "discount",
     .typeName = "X",
     .help = "Discount of q-learning, expected-sarsa and afterstate-td, 0 to 1 (1 excluded)",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 0.999999,
     .absentMeansDefault = true,
     .learners = DISCOUNTED,
     .get = getNumber<&LearnerSettings::discount>,
     .set = setNumber<&LearnerSettings::discount>},
    {.key = "lambda",
     .keyword = "lambda_",
     .flag = "--lambda",
     .label = "lambda",
     .typeName = "X",
     .help = "Trace decay of the afterstate learners' TD(lambda), 0 to 1",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .absentMeansDefault = true,
     .learners = AFTERSTATE,
     .get = getNumber<&LearnerSettings::lambda>,
     .set = setNumber<&LearnerSettings::lambda>},
    {.key = "backup",
     .keyword = "backup",
     .flag = "--backup",
     .label = "backup",
     .typeName = "RULE",
     .help = "What the afterstate learners' board values move towards: greedy (the best "
             "candidate of the piece that came, whatever is played; exploring teaches nothing "
             "false) or played (the candidate played, on-policy)",
     .kind = SettingDescriptor::Kind::choice,
     .choices = LearnerSettings::BACKUP_NAMES,
     .absentMeansDefault = true,
     .learners = AFTERSTATE,
     .get = getChoice<&LearnerSettings::backup, LearnerSettings::BACKUP_NAMES>,
     .set = setChoice<&LearnerSettings::backup, LearnerSettings::BACKUP_NAMES>},
    {.key = "gain_step",
     .keyword = "gain_step",
     .flag = "--gain-step",
     .label = "gain step",
     .typeName = "X",
     .help = "Step of differential-td's gain (rows per landing): gain += this x each TD error, 0 "
             "to 1",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .absentMeansDefault = true,
     .learners = LearnerSettings::bit(Learner::differentialTd),
     .get = getNumber<&LearnerSettings::gainStep>,
     .set = setNumber<&LearnerSettings::gainStep>},
    {.key = "explore_start",
     .keyword = "explore_start",
     .flag = "--explore-start",
     .label = "explore start",
     .typeName = "X",
     .help = "Chance that a choice of the first exploring game is random, 0 to 1",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .absentMeansDefault = true,
     .learners = NEW_LEARNERS,
     .get = getNumber<&LearnerSettings::exploreStart>,
     .set = setNumber<&LearnerSettings::exploreStart>},
    {.key = "explore_end",
     .keyword = "explore_end",
     .flag = "--explore-end",
     .label = "explore end",
     .typeName = "X",
     .help = "Chance it falls to in a straight line over the exploring games, 0 to 1",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .absentMeansDefault = true,
     .learners = NEW_LEARNERS,
     .get = getNumber<&LearnerSettings::exploreEnd>,
     .set = setNumber<&LearnerSettings::exploreEnd>},
    {.key = "explore_fraction",
     .keyword = "explore_fraction",
     .flag = "--explore-fraction",
     .label = "explore fraction",
     .typeName = "X",
     .help = "Fraction of the exploring games over which the chance falls, 0 to 1; after them it "
             "stays at the end value (the greedy games explore nothing)",
     .kind = SettingDescriptor::Kind::number,
     .low = 0.0,
     .high = 1.0,
     .absentMeansDefault = true,
     .learners = NEW_LEARNERS,
     .get = getNumber<&LearnerSettings::exploreFraction>,
     .set = setNumber<&LearnerSettings::exploreFraction>},
    {.key = "initial",
     .keyword = "initial",
     .flag = "--initial",
     .label = "initial values",
     .typeName = "FILL",
     .help = "First values of a table learner: zero, random (uniform in [0, 1), as the player "
             "fills) or optimistic (-1 / (1 - discount) rows, better than any play)",
     .kind = SettingDescriptor::Kind::choice,
     .choices = LearnerSettings::INITIAL_NAMES,
     .absentMeansDefault = true,
     .learners = NEW_LEARNERS,
     .get = getChoice<&LearnerSettings::initial, LearnerSettings::INITIAL_NAMES>,
     .set = setChoice<&LearnerSettings::initial, LearnerSettings::INITIAL_NAMES>},
};

// Shortest round-trip text of a double: "0.2", "1", "1e-05".
std::string shortest(double value) {
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer cannot run out and the error code is not looked at.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating zero; the end of the text comes from result.ptr.
    return std::string(buffer.data(), result.ptr);
}

// Prints a whole-number bound, which is stored as a double, in plain digits. shortest() may choose
// the exponent form when that is shorter: 100000 would read "1e+05".
std::string wholeText(double value) { return std::to_string(static_cast<std::int64_t>(value)); }

}  // namespace

// The span views the static table, so it and pointers to its entries stay valid for the life of
// the program.
std::span<const SettingDescriptor> SettingDescriptor::all() { return DESCRIPTORS; }

// Goes over the bits twice: the first pass counts the names, so that the second knows which one is
// last and takes " or " before it. A single learner gives its bare name, and an empty mask gives
// an empty text.
std::string SettingDescriptor::learnerNames() const {
    std::string names;
    std::size_t listed = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < LearnerSettings::LEARNER_NAMES.size(); ++i)
        count += (learners >> i) & 1u;
    for (std::size_t i = 0; i < LearnerSettings::LEARNER_NAMES.size(); ++i) {
        if (((learners >> i) & 1u) == 0) continue;
        // listed + 1 is the position of the name about to be added. For the three DISCOUNTED
        // learners the second name sees 2 against a count of 3 and gets a comma; the third sees 3
        // against 3 and gets " or ".
        if (listed > 0) names += listed + 1 == count ? " or " : ", ";
        names += LearnerSettings::LEARNER_NAMES[i];
        ++listed;
    }
    return names;
}

// A linear search that needs an exact, case-sensitive match. It looks at key alone, so a keyword
// or flag that differs from the key, such as "lambda_", is not found.
const SettingDescriptor* SettingDescriptor::byKey(std::string_view key) {
    for (const SettingDescriptor& descriptor : DESCRIPTORS) {
        // Comparing a string_view with the C string compares characters, not addresses.
        if (key == descriptor.key) return &descriptor;
    }
    return nullptr;
}

// Builds fresh settings on each call and reads the field through get, so a changed default in the
// settings structs shows up here without a second place to edit.
SettingDescriptor::Value SettingDescriptor::defaultValue() const { return get(Settings{}); }

// Tests the held alternative first and the range after it. No conversion between kinds takes
// place: an int64_t 1 is refused for alpha although 1 lies in its range, so callers must supply a
// double there.
bool SettingDescriptor::allows(const Value& value) const {
    switch (kind) {
        case Kind::number: {
            const double* number = std::get_if<double>(&value);
            return number != nullptr && *number >= low && *number <= high;  // false for NaN
        }
        case Kind::whole: {
            const std::int64_t* whole = std::get_if<std::int64_t>(&value);
            // Beyond 2^53 the conversion to double may round, but the bounds in the table go no
            // higher than 2147483647, so rounding cannot bring an outside value into range.
            return whole != nullptr && static_cast<double>(*whole) >= low &&
                   static_cast<double>(*whole) <= high;
        }
        // The list of names is the whole range of a choice; low and high play no part.
        case Kind::choice: {
            const std::string* name = std::get_if<std::string>(&value);
            if (name == nullptr) return false;
            for (const char* choice : choices) {
                if (*name == choice) return true;
            }
            return false;
        }
    }
    // Reached only when kind holds none of the enumerators. The switch has no default label, so
    // compilers that warn about unhandled enumerators can point here when a Kind is added.
    return false;
}

// Turns text into a value of this setting's kind and leaves the range to allows(). A caller can
// thus tell text of the wrong form from a number out of range: for width, "20" gives the whole
// number 20, which allows() then refuses because the limit is 11.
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
                // The result holds its own copy of the name, so it may outlive the text passed in.
                // Since just listed names get this far, a parsed choice is one that allows()
                // accepts.
                if (text == choice) return Value(std::string(text));
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// The alternative held decides the format, so no descriptor is needed. The text does not keep the
// kind: the double 1 and the whole number 1 both give "1", and it takes the parse() of the right
// descriptor to get the same value back.
std::string SettingDescriptor::text(const Value& value) {
    if (const double* number = std::get_if<double>(&value)) return shortest(*number);
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*whole);
    }
    // With double and int64_t ruled out, the string is the one alternative left.
    return std::get<std::string>(value);
}

// Builds the text from the same bounds and names that allows() tests, so a message cannot drift
// from the check when an entry is edited.
std::string SettingDescriptor::rangeText() const {
    switch (kind) {
        case Kind::number:
            // For discount this gives "a number from 0 to 0.999999"; the upper bound of
            // step_decay, 1e9, appears as "1e+09".
            return "a number from " + shortest(low) + " to " + shortest(high);
        case Kind::whole:
            return "a whole number of at least " + wholeText(low) + " and at most " +
                   wholeText(high);
        case Kind::choice: {
            std::string names;
            for (std::size_t i = 0; i < choices.size(); ++i) {
                // No separator goes before the first name, " or " before the last and a comma
                // before those between. With two names the second is already the last, which gives
                // "greedy or softmax" with no comma.
                if (i > 0) names += i + 1 == choices.size() ? " or " : ", ";
                names += choices[i];
            }
            return names;
        }
    }
    return {};
}

// A choice is worded apart because its label says what is chosen and its range is a bare list of
// names, which reads well after "is" but not after "must be".
std::string SettingDescriptor::refusal() const {
    // The std::string is needed here: a literal and label are both character pointers, and adding
    // two pointers does not compile.
    if (kind == Kind::choice) return std::string("the ") + label + " is " + rangeText();
    return std::string(label) + " must be " + rangeText();
}

}  // namespace stakka
