// The record `stakka train` writes into every seed's folder as run.json (RunRecord reads it): the
// program and its version, the seed and every setting of the run, when it started, how long it
// took, how many games it finished, whether it played its whole script, and the build and command
// line that wrote it. A record is always
// replaced whole (FileReplacement: written beside the target, flushed, then renamed over it), so
// a reader never sees half of one.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "stakka/agent/TrainingRun.h"
#include "stakka/experiment/Provenance.h"

namespace stakka {

// The exact evaluation of a run's final table (its frozen greedy policy), as run.json's "exact".
struct ExactFigures {
    double rowsPerLanding = 0.0;
    double rowsPerLandingError = 0.0;
    double score = 0.0;  // expected rows of one game from the empty well
    double scoreError = 0.0;
    int codesReached = 0;
};

struct TrainingRecord {
    std::string program = "stakka";
    std::string version;
    // The seed and every setting of SettingDescriptor::all(), written in that order after the
    // seed; the player's seed and score log are not recorded.
    TrainingRun::Settings settings;
    std::optional<std::string> loadTable;  // the table the run started from; none: a fresh table
    std::optional<std::string> loadTableSha256;  // SHA-256 of that table's encoding, in hex
    std::string startTime;                       // UTC, as "2026-12-22T05:00:00Z"
    double wallSeconds = 0.0;
    int games = 0;                      // games finished
    bool complete = false;              // every game of the script finished
    std::optional<ExactFigures> exact;  // written as "exact" when the final table was evaluated
    // SHA-256 of the final table's file encoding, in hex, written as "table_sha256" when the
    // table was kept (--save-tables, --save-table): what a resume checks a kept table against.
    std::optional<std::string> tableSha256;
    // Where the record came from ("provenance": {"version", "commit", "compiler", "build_type",
    // "command_line"}): this build and process unless set otherwise.
    Provenance provenance = Provenance::current();

    // The record of a run with these settings, not yet started.
    static TrainingRecord of(const TrainingRun::Settings& settings, const std::string& version,
                             const std::optional<std::string>& loadTable);

    // The JSON text, keys in the order of the fields above (program, version, seed, the settings,
    // load_table, ...), ending in a newline.
    std::string text() const;

    // Replaces path with this record through FileReplacement, so that the target holds either the
    // old record or the new one, even after a crash. False when the file cannot be written.
    bool write(const std::filesystem::path& path) const;

    // A moment as UTC text of whole seconds, "2026-12-22T05:00:00Z".
    static std::string utcText(std::chrono::system_clock::time_point moment);
};

}  // namespace stakka
