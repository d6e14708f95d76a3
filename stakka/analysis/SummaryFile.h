// Summaries as data: one row per configuration and phase, written as CSV or JSON. A row holds the
// configuration's name, source and recorded settings (one CSV column per setting that any
// configuration records, by its record key), the phase, its games, the seeds, the mean over seeds,
// the interval (low, high, method and level; empty without one), median, interquartile mean,
// lowest and highest seed, the optimum the figures are measured against and the mean as a
// multiple of it, and where the summary came from (Provenance: CSV columns stakka_version, commit,
// compiler, build_type, command_line closing every row; JSON "provenance" before
// "configurations").
//
// CSV: a header line, then one line per row; text fields holding a comma, a quote or a line break
// are quoted, with quotes doubled. JSON: {"interval": {"method", "name", "level"},
// "configurations": [{"name", "source", "settings": {...}, "seeds", "optimum", "phases": [{"phase",
// "first_game", "last_game", "seeds", "mean", "interval": [low, high], "median", "iqm", "lowest",
// "highest", "mean_over_optimum"}]}]}, each setting that is a number as a JSON number (as in
// run.json), the others as strings; a figure that does not exist is null.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stakka/analysis/ConfigurationSummary.h"
#include "stakka/analysis/ExperimentReader.h"
#include "stakka/analysis/IntervalRule.h"

namespace stakka {

class SummaryFile {
  public:
    struct Entry {
        const Configuration* configuration = nullptr;   // borrowed
        const ConfigurationSummary* summary = nullptr;  // borrowed
        double optimum = 0.0;  // the optimum of the configuration's game; <= 0: none
    };

    // True for a name ending in ".json" (any letter case); everything else is written as CSV.
    // The provenance columns that close every CSV summary's lines (the version as
    // stakka_version): the header's and the values', each field after a comma.
    struct ProvenanceColumns {
        std::string header;
        std::string values;
    };
    static ProvenanceColumns provenanceColumns();

    static bool wantsJson(const std::string& file);
    // True for a name ending in ".csv" or ".json", in any letter case.
    static bool namesSummary(const std::string& file);

    static std::string csv(const std::vector<Entry>& entries, const IntervalRule& rule);
    static std::string json(const std::vector<Entry>& entries, const IntervalRule& rule);

    // Writes the summary in the format its name asks for, replacing a file of that name safely
    // (FileReplacement); one line saying what failed instead.
    static std::optional<std::string> write(const std::string& file,
                                            const std::vector<Entry>& entries,
                                            const IntervalRule& rule);
};

}  // namespace stakka
