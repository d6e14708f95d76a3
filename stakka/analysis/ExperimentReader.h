// Reads what `stakka curve` is given: score logs, run folders and scores.csv files, into
// configurations of seeds. A run folder is either the folder `stakka train --out DIR` made (DIR
// with scores.csv and one seed-N/ folder per seed) or one seed-N/ folder (run.json and the score
// log). Seeds whose run records hold the same settings (a loaded table's checksum among them) form
// one configuration; a score log or a scores.csv without records is a configuration of its own,
// and each run in a score log is one seed of it, with games 1-150 exploring and the rest greedy,
// as the trainer plays them.
//
// scores.csv: the header line "seed,game,phase,score", then one line per game; the phase is
// explore, greedy or eval; game numbers count from 1 through every phase of a seed; the lines of a
// seed may stand anywhere in the file.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stakka/agent/GameRecord.h"
#include "stakka/experiment/ResultsLayout.h"

namespace stakka {

struct SeedRun {
    std::string source;                 // the file its games came from
    std::optional<std::uint64_t> seed;  // none for a run of a bare score log
    std::vector<GameRecord> games;      // in ascending game numbers
    bool stopped = false;               // its run record says it stopped before the end
    std::optional<double> exactScore;   // the exact expected score of its final table, if recorded
    // The exact scores of its table after games (a training folder's exact.csv): (game, score)
    // in ascending game numbers; empty without one.
    std::vector<std::pair<int, double>> exactCurve;
};

struct Configuration {
    std::string source;                           // the input that first gave a seed of it
    std::map<std::string, std::string> settings;  // recorded settings; empty for a bare file
    std::string name;                             // for the legend: the settings that differ
                                                  // between configurations, or the file's name
    std::vector<SeedRun> seeds;
};

struct ReadMessage {
    std::string path;
    std::int64_t line = 0;  // 1-based; 0 for the file as a whole
    std::string text;       // printable: control characters escaped, long quotes cut
};

struct Experiment {
    std::vector<Configuration> configurations;  // in the order their first seed was read
    std::vector<ReadMessage> messages;          // at most MESSAGELIMIT per file, in reading order
    std::int64_t unlistedMessages = 0;          // messages beyond that limit, counted only
    std::map<std::string, std::int64_t> messagesPerFile;  // every message so far, by file
    std::vector<std::string> files;                       // every file read
    std::vector<std::string> fruitless;                   // inputs that gave no seed
};

class ExperimentReader {
  public:
    static constexpr std::int64_t MESSAGELIMIT = 20;  // messages kept per file

    // Reads every input in order; an input that cannot be read leaves a message and no seeds.
    static Experiment read(const std::vector<std::string>& inputs);

    // True when two of the configurations name the same load table with other checksums (the
    // file changed between their runs): only then does the checksum tell configurations apart
    // where their settings are listed by what differs.
    static bool tableContentsDiffer(const std::vector<Configuration>& configurations);

    using CsvRow = ResultsLayout::ScoresRow;
    // The rows of a scores.csv stream, in file order; every line that is not a row (after the
    // header, which must be the first line) becomes a message naming its line, and so does a
    // last line without its line feed (a write cut short), which is never read as a row.
    static std::vector<CsvRow> readScoresCsv(std::istream& in, const std::string& path,
                                             Experiment& experiment);
};

}  // namespace stakka
