// Parsed with nlohmann-json without exceptions; a record missing a field or holding a field of the
// wrong type is refused as a whole, naming the field.
#include "stakka/experiment/RunRecord.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace stakka {

namespace {

// The list ends with nullptr because parse and the callers of settingNames get no count and walk
// it to that mark. A name added here becomes a required field: parse refuses records without it.
constexpr const char* SETTINGS[] = {"alpha",        "eval_games", "explore_games",
                                    "explore_odds", "gamma",      "greedy_games",
                                    "load_table",   "selection",  nullptr};

// Gives none alike for a missing field, a fraction such as 4.0, a negative number and one above
// the int range.
std::optional<int> count(const nlohmann::json& object, const char* name) {
    const auto field = object.find(name);
    if (field == object.end() || !field->is_number_integer()) {
        return std::nullopt;
    }
    // A number above 2^63 - 1 turns negative when read as int64, so 2^64 - 1 becomes -1 and the
    // range test refuses it.
    const auto value = field->get<std::int64_t>();
    if (value < 0 || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Null and the string "none" give the same text, while 1 and 1.0 stay different.
std::string valueText(const nlohmann::json& value) {
    if (value.is_null()) {
        return "none";
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

}  // namespace

const char* const* RunRecord::settingNames() { return SETTINGS; }

std::optional<RunRecord> RunRecord::parse(const std::string& text, std::string& problem) {
    // With false as the third argument, bad syntax yields a discarded value instead of an
    // exception.
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    RunRecord record;
    const auto seed = object.find("seed");
    if (seed == object.end() || !seed->is_number_unsigned()) {
        problem = "no seed (a whole number from 0 to 2^64 - 1)";
        return std::nullopt;
    }
    record.seed = seed->get<std::uint64_t>();
    for (auto [name, target] :
         {std::pair{"explore_games", &record.exploreGames},
          std::pair{"greedy_games", &record.greedyGames},
          std::pair{"eval_games", &record.evalGames}, std::pair{"games", &record.games}}) {
        const auto value = count(object, name);
        if (!value) {
            problem = std::string("no ") + name + " (a whole number from 0)";
            return std::nullopt;
        }
        *target = *value;
    }
    const auto complete = object.find("complete");
    // A missing or non-boolean field is no refusal here; the run just counts as unfinished.
    record.complete = complete != object.end() && complete->is_boolean() && complete->get<bool>();
    for (const char* const* name = SETTINGS; *name != nullptr; ++name) {
        const auto field = object.find(*name);
        if (field == object.end()) {
            problem = std::string("no ") + *name;
            return std::nullopt;
        }
        // The three phase counts, already read as numbers, are stored here again as text.
        record.settings[*name] = valueText(*field);
    }
    return record;
}

}  // namespace stakka
