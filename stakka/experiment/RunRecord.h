// The record `stakka train` leaves in every seed's folder (seed-N/run.json): one JSON object with
// the program and its version, the seed, the player's and the script's settings, the start time,
// the wall time, the games finished and whether the script ran to its end. Two seeds belong to the
// same configuration when their settings (every recorded field but the seed, the program, the
// times and the outcome; the loaded table's checksum with its name) are equal.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "stakka/agent/TrainingRun.h"

namespace stakka {

struct RunRecord {
    std::uint64_t seed = 0;
    int exploreGames = 150;
    int greedyGames = 50;
    int evalGames = 0;
    int games = 0;
    bool complete = false;
    // The exact expected score of the run's final table ("exact": {"score": ...}); none when the
    // record has no exact evaluation, or one that is not a finite number of at least 0.
    std::optional<double> exactScore;
    // The SHA-256 of the table the run started from, in hex ("load_table_sha256"); none when the
    // record names no table or comes from a version that did not record it.
    std::optional<std::string> loadTableSha256;
    // The SHA-256 of the run's final table as it was kept ("table_sha256"); none when no table
    // was kept or the record names none as sha256Text writes it.
    std::optional<std::string> tableSha256;
    // The seed and every setting of SettingDescriptor::all() as recorded (a setting that a record
    // from before its time lacks holds its default); the player's seed and score log are defaults.
    TrainingRun::Settings run;
    // The settings by their keys (each SettingDescriptor's key, load_table and, when load_table
    // names a file, load_table_sha256: "none" if the record lacks it), each value as JSON text
    // (strings without quotes, null as "none"), in name order.
    std::map<std::string, std::string> settings;

    // The key of the loaded table's checksum in settings.
    static constexpr const char* LOAD_TABLE_SHA256 = "load_table_sha256";

    // Reads a record from its JSON text; on failure returns none and sets problem to one line.
    // Every setting must have its descriptor's kind and lie in its range.
    static std::optional<RunRecord> parse(const std::string& text, std::string& problem);
    // Every key settings may hold, in name order, ending in nullptr.
    static const char* const* settingNames();
};

}  // namespace stakka
