// run.json through nlohmann::ordered_json, so the keys keep the order of the record's fields.
#include "stakka/experiment/TrainingRecord.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <variant>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/platform/FileReplacement.h"

namespace stakka {

// Whatever is not passed in keeps its default, so a record written before play says 0 games and
// not complete. The caller fills in the start time, the results and the checksums.
TrainingRecord TrainingRecord::of(const TrainingRun::Settings& settings, const std::string& version,
                                  const std::optional<std::string>& loadTable) {
    TrainingRecord record;
    record.version = version;
    record.settings = settings;
    record.loadTable = loadTable;
    return record;
}

std::string TrainingRecord::text() const {
    using Json = nlohmann::ordered_json;
    Json json;
    json["program"] = program;
    json["version"] = version;
    json["seed"] = settings.seed;
    // Only the settings the run's learner uses: a record of the built player holds the player's.
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        if (!setting.usedBy(settings.learner.learner)) continue;
        // The visitor passes the value on in its own type, so a number is written as a JSON number
        // and not as text.
        std::visit([&](const auto& value) { json[setting.key] = value; }, setting.get(settings));
    }
    // With a coded width below the well's the player learns nothing in any phase.
    json["learns"] = settings.learns();
    // The two load_table keys are written even without a table, as null, whereas "exact" and
    // "table_sha256" below are left out when there is none.
    json["load_table"] = loadTable ? Json(*loadTable) : Json(nullptr);
    json["load_table_sha256"] = loadTableSha256 ? Json(*loadTableSha256) : Json(nullptr);
    json["start_time"] = startTime;
    json["wall_seconds"] = wallSeconds;
    json["games"] = games;
    json["complete"] = complete;
    if (exact) {
        json["exact"] = {{"rows_per_landing", exact->rowsPerLanding},
                         {"rows_per_landing_error", exact->rowsPerLandingError},
                         {"score", exact->score},
                         {"score_error", exact->scoreError},
                         {"codes_reached", exact->codesReached}};
    }
    if (tableSha256) json["table_sha256"] = *tableSha256;
    // Made an object first, so that a provenance without fields would be written as {} and not as
    // null.
    json["provenance"] = Json::object();
    for (const auto& [key, value] : provenance.fields()) json["provenance"][key] = value;
    return json.dump(2) + "\n";
}

bool TrainingRecord::write(const std::filesystem::path& path) const {
    // FileReplacement::write returns an error code, which tests true on failure; hence the
    // negation.
    return !FileReplacement::write(path, text());
}

std::string TrainingRecord::utcText(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm utc{};
    // The sweep's threads may call this at the same moment. gmtime_r fills the caller's own
    // struct, where gmtime would share one between them.
    gmtime_r(&seconds, &utc);
    char buffer[32];
    // A four-digit year gives 20 characters, well within the buffer. The length returned leaves
    // out the closing null.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(buffer, length);
}

}  // namespace stakka
