// Parsed with nlohmann-json without exceptions; a record missing a field or holding a field of the
// wrong type or outside its range is refused as a whole, naming the field.
#include "stakka/experiment/RunRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <vector>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/experiment/Checksum.h"

namespace stakka {

namespace {

std::optional<int> count(const nlohmann::json& object, const char* name) {
    const auto field = object.find(name);
    if (field == object.end() || !field->is_number_integer()) {
        return std::nullopt;
    }
    const auto value = field->get<std::int64_t>();
    if (value < 0 || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string valueText(const nlohmann::json& value) {
    if (value.is_null()) {
        return "none";
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

// The value of a setting as its descriptor's kind; none for JSON of another kind.
std::optional<SettingDescriptor::Value> settingValue(const SettingDescriptor& setting,
                                                     const nlohmann::json& value) {
    switch (setting.kind) {
        case SettingDescriptor::Kind::number:
            if (value.is_number()) return SettingDescriptor::Value(value.get<double>());
            break;
        case SettingDescriptor::Kind::whole:
            if (value.is_number_integer() &&
                (!value.is_number_unsigned() ||
                 value.get<std::uint64_t>() <=
                     static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
                return SettingDescriptor::Value(value.get<std::int64_t>());
            }
            break;
        case SettingDescriptor::Kind::choice:
            if (value.is_string()) return SettingDescriptor::Value(value.get<std::string>());
            break;
    }
    return std::nullopt;
}

nlohmann::json jsonOf(const SettingDescriptor::Value& value) {
    return std::visit([](const auto& held) { return nlohmann::json(held); }, value);
}

// Every key of RunRecord::settings: the descriptors', load_table and, beside a table, its checksum
// (RunRecord::LOAD_TABLE_SHA256).
constexpr const char* LOAD_TABLE = "load_table";

}  // namespace

const char* const* RunRecord::settingNames() {
    static const std::vector<const char*> names = [] {
        std::vector<const char*> list{LOAD_TABLE, LOAD_TABLE_SHA256};
        for (const SettingDescriptor& setting : SettingDescriptor::all())
            list.push_back(setting.key);
        std::sort(list.begin(), list.end(),
                  [](const char* a, const char* b) { return std::string_view(a) < b; });
        list.push_back(nullptr);
        return list;
    }();
    return names.data();
}

std::optional<RunRecord> RunRecord::parse(const std::string& text, std::string& problem) {
    // The parser keeps the last of two equal keys; the record is refused instead, since which one
    // the writer meant cannot be told.
    std::vector<std::set<std::string>> keys;  // of each object being read, outermost first
    std::optional<std::string> repeated;
    const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            keys.emplace_back();
        } else if (event == Event::object_end && !keys.empty()) {
            keys.pop_back();
        } else if (event == Event::key && !keys.empty() &&
                   !keys.back().insert(parsed.get<std::string>()).second && !repeated) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    const nlohmann::json object = nlohmann::json::parse(text, watch, false);
    if (object.is_discarded() || !object.is_object()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    if (repeated) {
        problem = "the key " + nlohmann::json(*repeated).dump() + " is given twice";
        return std::nullopt;
    }
    RunRecord record;
    const auto seed = object.find("seed");
    if (seed == object.end() || !seed->is_number_unsigned()) {
        problem = "no seed (a whole number from 0 to 2^64 - 1)";
        return std::nullopt;
    }
    record.seed = seed->get<std::uint64_t>();
    record.run.seed = record.seed;
    const auto games = count(object, "games");
    if (!games) {
        problem = "no games (a whole number from 0)";
        return std::nullopt;
    }
    record.games = *games;
    const auto complete = object.find("complete");
    record.complete = complete != object.end() && complete->is_boolean() && complete->get<bool>();
    if (const auto exact = object.find("exact"); exact != object.end() && exact->is_object()) {
        const auto score = exact->find("score");
        if (score != exact->end() && score->is_number() && std::isfinite(score->get<double>()) &&
            score->get<double>() >= 0.0) {
            record.exactScore = score->get<double>();
        }
    }
    if (const auto table = object.find("table_sha256");
        table != object.end() && table->is_string() && isSha256Text(table->get<std::string>())) {
        record.tableSha256 = table->get<std::string>();
    }
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        const auto field = object.find(setting.key);
        // The learner comes first, so every later setting knows whether the run used it; one it
        // did not use keeps its default and is no setting of the configuration.
        if (field == object.end() &&
            (setting.absentMeansDefault || !setting.usedBy(record.run.learner.learner))) {
            if (setting.usedBy(record.run.learner.learner))
                record.settings[setting.key] = valueText(jsonOf(setting.defaultValue()));
            continue;
        }
        const auto value = field == object.end() ? std::nullopt : settingValue(setting, *field);
        if (!value || !setting.allows(*value)) {
            problem = std::string("no ") + setting.key + " (" + setting.rangeText() + ")";
            return std::nullopt;
        }
        setting.set(record.run, *value);
        // The value's own text, not the record's spelling of it: "gamma": 1 and "gamma": 1.0 are
        // one setting, and seeds of equal settings one configuration.
        if (setting.usedBy(record.run.learner.learner))
            record.settings[setting.key] = valueText(jsonOf(*value));
    }
    const auto loadTable = object.find(LOAD_TABLE);
    if (loadTable == object.end() || !(loadTable->is_null() || loadTable->is_string())) {
        problem = "no load_table (a file name or null)";
        return std::nullopt;
    }
    record.settings[LOAD_TABLE] = valueText(*loadTable);
    if (const auto sha = object.find(LOAD_TABLE_SHA256); sha != object.end() && sha->is_string()) {
        record.loadTableSha256 = sha->get<std::string>();
    }
    // Two runs that loaded other contents under one file name started from other tables: the
    // checksum is a setting of its own wherever a table is named ("none" in a record without it).
    if (loadTable->is_string()) {
        record.settings[LOAD_TABLE_SHA256] = record.loadTableSha256.value_or("none");
    }
    record.exploreGames = record.run.exploreGames;
    record.greedyGames = record.run.greedyGames;
    record.evalGames = record.run.evalGames;
    return record;
}

}  // namespace stakka
