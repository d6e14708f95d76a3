// Numbers are written with the shortest text that reads back as the same double (the JSON
// library's own for JSON, the program's numberText for CSV), so a summary read back holds the
// figures exactly.
#include "stakka/analysis/SummaryFile.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <variant>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/experiment/Provenance.h"
#include "stakka/platform/FileReplacement.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

std::string lowered(const std::string& text) {
    std::string out = text;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes beyond ASCII.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool endsWith(const std::string& text, const std::string& ending) {
    // The length test must come first: for a text shorter than the ending, the subtraction after
    // it would wrap around.
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The shortest text that reads back as the same double ("0.95", "1835.0", "1.0E-5").
std::string number(double value) { return numberText(value); }

std::set<std::string> settingKeys(const std::vector<SummaryFile::Entry>& entries) {
    // The set merges the keys of all configurations without duplicates and in sorted order. One
    // entry recording "alpha" and another "gamma" give both columns, and csv() walks the same set
    // for the header and for every row, which keeps the cells under their names.
    std::set<std::string> keys;
    for (const auto& entry : entries) {
        for (const auto& [name, value] : entry.configuration->settings) keys.insert(name);
    }
    return keys;
}

// A setting as JSON: a number or a whole number as a JSON number, as run.json holds it; a choice,
// a table's name and anything that does not read as its kind as the text.
nlohmann::ordered_json settingJson(const std::string& key, const std::string& text) {
    const SettingDescriptor* setting = SettingDescriptor::byKey(key);
    // An unknown key has no descriptor to say how to read it, so it takes the same path as a
    // choice and stays text.
    if (setting == nullptr || setting->kind == SettingDescriptor::Kind::choice) return text;
    const auto value = setting->parse(text);
    if (!value) return text;
    // The parsed value is a variant; visiting it passes the alternative it holds to the JSON
    // constructor, so a whole number is not turned into a floating-point one.
    return std::visit([](const auto& held) { return nlohmann::ordered_json(held); }, *value);
}

}  // namespace

SummaryFile::ProvenanceColumns SummaryFile::provenanceColumns() {
    ProvenanceColumns columns;
    for (const auto& [key, value] : Provenance::current().fields()) {
        columns.header += ',';
        // The program's version is renamed here because these columns share one header line with
        // the settings and need a name that tells whose version it is.
        columns.header += key == std::string_view("version") ? "stakka_version" : key;
        // Each field brings its own leading comma, so both strings can be appended directly to a
        // line that already has content, and header and values stay in the same order.
        columns.values += ',';
        columns.values += csvField(value);
    }
    return columns;
}

bool SummaryFile::wantsJson(const std::string& file) { return endsWith(lowered(file), ".json"); }

bool SummaryFile::namesSummary(const std::string& file) {
    // This is stricter than write(), which accepts any name and falls back to CSV when the ending
    // is not ".json".
    return wantsJson(file) || endsWith(lowered(file), ".csv");
}

std::string SummaryFile::csv(const std::vector<Entry>& entries, const IntervalRule& rule) {
    const std::set<std::string> keys = settingKeys(entries);
    std::string out = "configuration,source";
    for (const std::string& key : keys) {
        out += ',';
        out += csvField(key);
    }
    out +=
        ",phase,first_game,last_game,seeds,mean,interval_low,interval_high,interval_method,"
        "interval_level,median,iqm,lowest,highest,optimum,mean_over_optimum";
    // The provenance closes every row, its version as stakka_version beside the settings.
    const auto [header, origin] = provenanceColumns();
    out += header;
    out += "\n";
    for (const Entry& entry : entries) {
        // The cells that describe the configuration are the same for all of its phases, so they
        // are built once and repeated at the start of each row.
        std::string prefix =
            csvField(entry.configuration->name) + "," + csvField(entry.configuration->source);
        for (const std::string& key : keys) {
            const auto found = entry.configuration->settings.find(key);
            prefix += ',';
            // A setting this configuration does not record leaves an empty cell: the comma is
            // already written, so the later columns do not shift.
            if (found != entry.configuration->settings.end()) prefix += csvField(found->second);
        }
        for (const PhaseSummary& phase : entry.summary->phases()) {
            const SampleSummary& s = phase.seeds;
            // The order of these fields must match the header literal above. Where a pair of
            // values is absent, a lone comma stands for two empty fields: a phase without a game
            // range and with 5 seeds gives "name,,,5". This holds for the games, the interval
            // bounds and the optimum with its ratio. Method and level come from the rule and are
            // filled in even when the row has no interval. The origin follows without a comma
            // because it begins with one.
            out +=
                prefix + "," + phase.name + "," +
                (phase.phase
                     ? std::to_string(phase.firstGame) + "," + std::to_string(phase.lastGame)
                     : std::string(",")) +
                "," + std::to_string(s.count) + "," + number(s.mean) + "," +
                (s.interval ? number(s.interval->low) + "," + number(s.interval->high)
                            : std::string(",")) +
                "," + std::string(IntervalRule::methodName(rule.method())) + "," +
                number(rule.level()) + "," + number(s.median) + "," + number(s.interquartileMean) +
                "," + number(s.lowest) + "," + number(s.highest) + "," +
                (entry.optimum > 0.0 ? number(entry.optimum) + "," + number(s.mean / entry.optimum)
                                     : std::string(",")) +
                origin + "\n";
        }
    }
    return out;
}

std::string SummaryFile::json(const std::vector<Entry>& entries, const IntervalRule& rule) {
    using Json = nlohmann::ordered_json;
    // The ordered JSON type keeps keys in insertion order, so the order of the assignments below
    // is the order in the written document.
    Json document;
    document["interval"] = {{"method", std::string(IntervalRule::methodName(rule.method()))},
                            {"name", rule.name()},
                            {"level", rule.level()}};
    const Provenance provenance = Provenance::current();
    document["provenance"] = Json::object();
    for (const auto& [key, value] : provenance.fields()) document["provenance"][key] = value;
    // Setting an explicit empty array makes a summary without entries read as [] instead of null;
    // the empty objects and arrays set below do the same for settings, provenance and phases.
    document["configurations"] = Json::array();
    for (const Entry& entry : entries) {
        Json configuration;
        configuration["name"] = entry.configuration->name;
        configuration["source"] = entry.configuration->source;
        configuration["settings"] = Json::object();
        for (const auto& [name, value] : entry.configuration->settings) {
            configuration["settings"][name] = settingJson(name, value);
        }
        // This is the number of seeds the configuration holds, while "seeds" in a phase row is the
        // sample count of that phase; the two need not agree.
        configuration["seeds"] = entry.configuration->seeds.size();
        configuration["optimum"] = entry.optimum > 0.0 ? Json(entry.optimum) : Json(nullptr);
        configuration["phases"] = Json::array();
        for (const PhaseSummary& phase : entry.summary->phases()) {
            const SampleSummary& s = phase.seeds;
            Json row;
            row["phase"] = phase.name;
            // A phase without a game range gets null here, where the CSV leaves its cells empty,
            // so readers can tell it from a real game number.
            row["first_game"] = phase.phase ? Json(phase.firstGame) : Json(nullptr);
            row["last_game"] = phase.phase ? Json(phase.lastGame) : Json(nullptr);
            row["seeds"] = s.count;
            row["mean"] = s.mean;
            row["interval"] =
                s.interval ? Json::array({s.interval->low, s.interval->high}) : Json(nullptr);
            row["median"] = s.median;
            row["iqm"] = s.interquartileMean;
            row["lowest"] = s.lowest;
            row["highest"] = s.highest;
            // The same test guards the optimum above, so the two are null together and there is no
            // division by zero. A mean of 50 against an optimum of 200 gives 0.25.
            row["mean_over_optimum"] =
                entry.optimum > 0.0 ? Json(s.mean / entry.optimum) : Json(nullptr);
            configuration["phases"].push_back(row);
        }
        document["configurations"].push_back(configuration);
    }
    return document.dump(2) + "\n";
}

std::optional<std::string> SummaryFile::write(const std::string& file,
                                              const std::vector<Entry>& entries,
                                              const IntervalRule& rule) {
    // The whole text is built before the file is touched, so an exception while formatting leaves
    // an existing summary as it was.
    const std::string text = wantsJson(file) ? json(entries, rule) : csv(entries, rule);
    // An error code converts to true only when it holds an error, so success falls through to the
    // empty result.
    if (const std::error_code error = FileReplacement::write(file, text)) {
        return "cannot write the summary " + printableText(file) + ": " + error.message();
    }
    return std::nullopt;
}

}  // namespace stakka
