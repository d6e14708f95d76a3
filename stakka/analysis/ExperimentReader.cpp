// Inputs are classified by what they are on disk: a folder holding scores.csv is a training
// folder, a folder holding run.json or the score log is one seed's folder, any other folder is
// searched for seed-N/ folders; a file whose name ends in ".csv" is a scores.csv, any other file a
// score log. Configurations are keyed by their recorded settings, or by the input for a bare file.
#include "stakka/analysis/ExperimentReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "stakka/analysis/ScoreLogReader.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

// The trainer's script: its games after the exploring ones are greedy, however many it plays.
const TrainingRun::Settings& trainerScript() {
    // Built once, at the first call, and shared by every score log that has no usable run.json to
    // give its script.
    static const TrainingRun::Settings script = [] {
        TrainingRun::Settings trainer;
        trainer.exploreGames = 150;
        trainer.greedyGames = std::numeric_limits<int>::max();
        return trainer;
    }();
    return script;
}

// In bytes (1048576). A record's size is held against this before its text is read into memory.
constexpr std::uintmax_t LARGEST_RUN_RECORD = 1 << 20;
constexpr std::size_t LONGEST_CSV_LINE = 4096;

// Adds messages to the experiment, at most MESSAGELIMIT per file, however many readers add them.
class Messages {
  public:
    explicit Messages(Experiment& into) : experiment(into) {}

    void add(const std::string& path, std::int64_t line, std::string text) {
        // The count lives in the experiment and not here, so the Messages of Reading and the one
        // in readScoresCsv draw on the same allowance for a path. The message that exceeds the
        // limit and those after it only raise unlistedMessages.
        if (++experiment.messagesPerFile[path] > ExperimentReader::MESSAGELIMIT) {
            ++experiment.unlistedMessages;
            return;
        }
        experiment.messages.push_back({path, line, std::move(text)});
    }

  private:
    Experiment& experiment;
};

// The kind of a file found inside a folder, which is opened only if it is a regular file: a FIFO
// would wait for a writer and a device might never end.
enum class Found { none, regular, other };
// Follows links, so a link to a regular file counts as regular. The answer other, as opposed to
// none, lets callers report an odd entry where they pass over an absent one in silence.
Found found(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error || !fs::exists(status)) {
        // A link that leads nowhere, or round in a loop, is there all the same.
        return fs::is_symlink(fs::symlink_status(file, error)) ? Found::other : Found::none;
    }
    return fs::is_regular_file(status) ? Found::regular : Found::other;
}

// The seed a folder's name gives, by the one rule of ResultsLayout; none for any other name.
std::optional<std::uint64_t> folderSeed(const fs::path& folder) {
    return ResultsLayout::seedOf(folder.filename().string());
}

// Gathers the inputs into one experiment. Each input is classified and handed to a reader, which
// builds SeedRuns, picks their configuration by key (recorded or bare) and passes them to add,
// which drops repeated seeds. Configurations are therefore shared across inputs: seeds of equal
// settings from two folders end up together. Call input for each path first and finish once at the
// end.
class Reading {
  public:
    explicit Reading(Experiment& into) : experiment(into), messages(into) {}

    void input(const std::string& path) {
        // An input is fruitless when the total number of seeds has not grown, so also when all its
        // seeds had already been read from an earlier input.
        const std::size_t before = seedCount();
        // Seeds added before an exception stay in the experiment; just the rest of this input is
        // lost.
        try {
            classify(path);
        } catch (const std::exception& error) {
            // A damaged entry (a link loop, a folder that cannot be read) ends this input only.
            say(path, 0, "cannot read " + printableText(path) + ": " + printableText(error.what()));
        }
        if (seedCount() == before) {
            experiment.fruitless.push_back(path);
        }
    }

    void finish() { nameConfigurations(); }

    void say(const std::string& path, std::int64_t line, std::string text) {
        messages.add(path, line, std::move(text));
    }

  private:
    std::size_t seedCount() const {
        std::size_t count = 0;
        for (const Configuration& configuration : experiment.configurations) {
            count += configuration.seeds.size();
        }
        return count;
    }

    void classify(const std::string& path) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error || !fs::exists(status)) {
            say(path, 0, "cannot open " + printableText(path) + ": no such file or folder");
        } else if (fs::is_directory(status)) {
            folder(path);
        } else if (fs::is_regular_file(status) || fs::is_fifo(status)) {
            // The ending is compared with its case, so "A.CSV" is read as a score log. The length
            // test comes first because size() - 4 would wrap around for a shorter path and compare
            // would throw.
            if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0) {
                // The folder is passed along because exact.csv and the seeds' run.json files are
                // looked for beside the file.
                scoresCsv(path, fs::path(path).parent_path());
            } else {
                bareScoreLog(path);
            }
        } else {
            say(path, 0, "cannot read " + printableText(path) + ": not a file, pipe or folder");
        }
    }

    // Says why a file found in a folder is not read; true when it is a regular file.
    bool readable(const fs::path& file) {
        if (found(file) == Found::regular) return true;
        say(file.string(), 0, "skipped, not a regular file");
        return false;
    }

    void folder(const fs::path& path) {
        // Presence decides, not readability: a scores.csv that is not a regular file is reported
        // and ends the folder, without falling back on its seed folders.
        if (found(path / ResultsLayout::SCORES) != Found::none) {
            if (readable(path / ResultsLayout::SCORES))
                scoresCsv((path / ResultsLayout::SCORES).string(), path);
        } else if (found(path / ResultsLayout::RECORD) != Found::none ||
                   found(path / ResultsLayout::SCORE_LOG) != Found::none) {
            seedFolder(path);
        } else {
            std::vector<fs::path> seeds;
            // With an error code the iteration does not throw; it stops at the first error, and
            // the seed folders found up to then are still read below.
            std::error_code error;
            for (fs::directory_iterator entry(path, error), end; !error && entry != end;
                 entry.increment(error)) {
                std::error_code unknown;
                // Only the folders stakka train names: not a seed-007 or seed-7x of another hand.
                if (!folderSeed(entry->path())) continue;
                if (entry->is_directory(unknown)) {
                    seeds.push_back(entry->path());
                } else if (unknown) {
                    say(entry->path().string(), 0, "skipped: " + unknown.message());
                }
            }
            if (error) say(path.string(), 0, "cannot read the folder: " + error.message());
            if (seeds.empty()) {
                say(path.string(), 0,
                    "no scores.csv, run.json, score log or seed-N folder in " +
                        printableText(path.string()));
                return;
            }
            // Directory order is unspecified, so sorting gives the configurations and their seeds
            // a repeatable order. It goes by text: seed-10 comes before seed-2.
            std::sort(seeds.begin(), seeds.end());
            for (const fs::path& seed : seeds) {
                // Caught for each folder, so one damaged seed does not cost the ones after it, as
                // the handler in input would.
                try {
                    seedFolder(seed);
                } catch (const std::exception& failure) {
                    say(seed.string(), 0, "skipped: " + printableText(failure.what()));
                }
            }
        }
    }

    // The record of a seed's folder; none, with a message, when it is not one or belongs to
    // another seed than the folder's name says.
    std::optional<RunRecord> record(const fs::path& file) {
        if (!readable(file)) return std::nullopt;
        std::error_code error;
        const auto size = fs::file_size(file, error);
        std::ifstream in(file, std::ios::binary);
        if (error || !in) {
            return std::nullopt;
        }
        // Listed before parsing, so a record that is then refused still appears among the
        // experiment's files.
        experiment.files.push_back(file.string());
        std::string problem;
        std::optional<RunRecord> parsed;
        if (size > LARGEST_RUN_RECORD) {
            problem = "larger than " + std::to_string(LARGEST_RUN_RECORD) + " bytes";
        } else {
            std::string text(static_cast<std::size_t>(size), '\0');
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            // The file may have shrunk since its size was taken. Without the cut the text would
            // end in NUL characters that the parser would see.
            text.resize(static_cast<std::size_t>(in.gcount()));
            parsed = RunRecord::parse(text, problem);
        }
        const auto named = folderSeed(file.parent_path());
        // A record with seed 4 in a folder seed-3 is refused, as its settings may belong to
        // another run. In a folder whose name gives no seed there is nothing to compare, and the
        // record's own seed stands.
        if (parsed && named && parsed->seed != *named) {
            problem = "its seed " + std::to_string(parsed->seed) + " is not the folder's";
            parsed.reset();
        }
        if (!parsed) {
            say(file.string(), 0,
                "not a run record (" + problem +
                    "); its seed is read as a configuration of its own");
        }
        return parsed;
    }

    // Reads one seed from its score log, with run.json adding seed number, settings and script
    // when it is usable. The record is looked up with found first, so that a missing one is no
    // cause for a message; the log is then read under a configuration of its own.
    void seedFolder(const fs::path& path) {
        const auto runRecord = found(path / ResultsLayout::RECORD) == Found::none
                                   ? std::nullopt
                                   : record(path / ResultsLayout::RECORD);
        const fs::path logFile = path / ResultsLayout::SCORE_LOG;
        if (!readable(logFile)) return;
        ScoreLog log = readLog(logFile.string());
        // Leaves before a configuration is asked for, since asking creates one, and a
        // configuration without seeds would then take part in the naming.
        if (log.runs.empty()) {
            return;
        }
        // This refers to an element of a vector that grows with each new configuration, so no
        // other configuration may be requested while it is in use; add does not request one.
        Configuration& configuration =
            runRecord ? recorded(*runRecord, path.string()) : bare(path.string());
        // A log can hold several runs. With a record they all carry the same seed, so add keeps
        // the first and reports the others; without one they have no seed and all of them are
        // kept.
        for (const ScoreRun& run : log.runs) {
            SeedRun seed;
            seed.source = logFile.string();
            if (runRecord) {
                seed.seed = runRecord->seed;
                seed.stopped = !runRecord->complete;
                seed.exactScore = runRecord->exactScore;
            }
            for (const GameScore& game : run.games) {
                seed.games.push_back({.number = game.game,
                                      .phase = ResultsLayout::phaseOf(
                                          game.game, runRecord ? runRecord->run : trainerScript()),
                                      .score = game.score});
            }
            add(configuration, std::move(seed));
        }
    }

    // Here every run of the log becomes a seed without a number, all in one configuration keyed by
    // the path. Phases come from the trainer's script, as there is no record to consult.
    void bareScoreLog(const std::string& path) {
        ScoreLog log = readLog(path);
        if (log.runs.empty()) {
            return;
        }
        Configuration& configuration = bare(path);
        for (const ScoreRun& run : log.runs) {
            SeedRun seed;
            seed.source = path;
            for (const GameScore& game : run.games) {
                seed.games.push_back({.number = game.game,
                                      .phase = ResultsLayout::phaseOf(game.game, trainerScript()),
                                      .score = game.score});
            }
            add(configuration, std::move(seed));
        }
    }

    // The exact curves of a training folder's exact.csv, by seed, each in ascending games; a line
    // that is not "seed,game,score,score_error" is said and left out.
    std::map<std::uint64_t, std::vector<std::pair<int, double>>> exactCurves(const fs::path& file) {
        std::map<std::uint64_t, std::vector<std::pair<int, double>>> curves;
        std::error_code error;
        // The exact curve is optional, so its absence gives an empty result and no message.
        if (!fs::is_regular_file(file, error)) return curves;
        std::ifstream in(file, std::ios::binary);
        experiment.files.push_back(file.string());
        std::string line;
        std::int64_t number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (number == 1) continue;  // the header
            const auto row = ResultsLayout::exactRow(line);
            if (!row) {
                say(file.string(), number,
                    "not a line of " + std::string(ResultsLayout::EXACT_HEADER) + ": " +
                        printableText(line, 200));
                continue;
            }
            // The row's score_error is not kept; the curve holds just the number of games and the
            // score.
            curves[row->seed].emplace_back(row->game, row->score);
        }
        for (auto& [seed, curve] : curves) std::stable_sort(curve.begin(), curve.end());
        return curves;
    }

    // Groups the rows by seed, puts each seed's games in order without repeats, joins what
    // exact.csv and the seed's run.json say, and files the run under a configuration. The record
    // adds to the rows or raises a message about them; it never replaces their games or phases.
    void scoresCsv(const std::string& path, const fs::path& folderPath) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            say(path, 0, "cannot open " + printableText(path));
            return;
        }
        experiment.files.push_back(path);
        const auto rows = ExperimentReader::readScoresCsv(in, path, experiment);
        std::map<std::uint64_t, SeedRun> seeds;
        // The map sorts by seed number, whereas this keeps the order in which seeds first appear
        // in the file, which becomes their order in the configuration.
        std::vector<std::uint64_t> order;
        for (const auto& row : rows) {
            auto [entry, inserted] = seeds.try_emplace(row.seed);
            if (inserted) {
                entry->second.source = path;
                entry->second.seed = row.seed;
                order.push_back(row.seed);
            }
            entry->second.games.push_back(row.game);
        }
        if (rows.empty()) {
            say(path, 0, "no games in " + printableText(path));
            return;
        }
        std::map<std::uint64_t, std::vector<std::pair<int, double>>> curves =
            exactCurves(folderPath / ResultsLayout::EXACT_CURVE);
        for (const std::uint64_t seed : order) {
            SeedRun& run = seeds[seed];
            // A seed absent from exact.csv gets an empty curve here. Moving out of the map is
            // possible because order names each seed once.
            run.exactCurve = std::move(curves[seed]);
            // Stability matters: games of the same number keep their file order, so the removal
            // below leaves the first one. If game 2 is listed with score 30 and later with 50, the
            // 30 stays. Sorting also makes repeats neighbours, which adjacent_find and unique rely
            // on.
            std::stable_sort(
                run.games.begin(), run.games.end(),
                [](const GameRecord& a, const GameRecord& b) { return a.number < b.number; });
            const auto repeated = std::adjacent_find(
                run.games.begin(), run.games.end(),
                [](const GameRecord& a, const GameRecord& b) { return a.number == b.number; });
            // The message names just the lowest repeated game, while the erase removes the repeats
            // of all games.
            if (repeated != run.games.end()) {
                say(path, 0,
                    "seed " + std::to_string(seed) + " lists game " +
                        std::to_string(repeated->number) + " more than once; the first is kept");
                run.games.erase(std::unique(run.games.begin(), run.games.end(),
                                            [](const GameRecord& a, const GameRecord& b) {
                                                return a.number == b.number;
                                            }),
                                run.games.end());
            }
            const fs::path recordFile =
                ResultsLayout::seedFolder(folderPath, seed) / ResultsLayout::RECORD;
            const auto runRecord =
                found(recordFile) == Found::none ? std::nullopt : record(recordFile);
            if (runRecord) {
                // Counted after repeats are gone, so a block written twice does not look like
                // extra games.
                const auto rowCount = static_cast<std::int64_t>(run.games.size());
                // With a script of 2000 games and a record not yet complete, 2000 rows leave the
                // run not stopped and 1200 rows mark it stopped.
                const std::int64_t script = ResultsLayout::scriptGames(runRecord->run);
                // A mismatch is only reported; the rows in this file remain the seed's games.
                if (runRecord->complete && rowCount != runRecord->games) {
                    say(path, 0,
                        "seed " + std::to_string(seed) + ": its run.json records " +
                            countText(runRecord->games, "game") + ", but this file holds " +
                            std::to_string(rowCount));
                }
                // A block is written only when the seed has played its whole script: a record
                // that does not say so yet was cut off right after it.
                run.stopped = !runRecord->complete && rowCount != script;
                run.exactScore = runRecord->exactScore;
            }
            // Chosen per seed, so one file can feed several configurations when its records differ
            // in their settings. Seeds without a usable record share the one keyed by this path.
            Configuration& configuration = runRecord ? recorded(*runRecord, path) : bare(path);
            add(configuration, std::move(run));
        }
        // The runs in the map have been moved from by now; missingSeeds looks only at its keys.
        missingSeeds(path, folderPath, seeds);
    }

    // Seeds whose records in the training folder say complete but whose games are not in its
    // scores.csv: said, since they would be left out unseen.
    void missingSeeds(const std::string& path, const fs::path& folderPath,
                      const std::map<std::uint64_t, SeedRun>& seeds) {
        std::error_code error;
        std::vector<fs::path> records;
        for (fs::directory_iterator entry(folderPath, error), end; !error && entry != end;
             entry.increment(error)) {
            const auto seed = folderSeed(entry->path());
            if (seed && seeds.count(*seed) == 0 &&
                found(entry->path() / ResultsLayout::RECORD) == Found::regular) {
                records.push_back(entry->path() / ResultsLayout::RECORD);
            }
        }
        // Sorted so that the messages come in the same order on every file system.
        std::sort(records.begin(), records.end());
        for (const fs::path& file : records) {
            std::error_code ignored;
            // When the size cannot be had, file_size returns the largest uintmax_t, which also
            // exceeds the limit, so this one test skips both cases.
            if (fs::file_size(file, ignored) > LARGEST_RUN_RECORD) continue;
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            std::string problem;
            const auto runRecord = RunRecord::parse(text.str(), problem);
            // An unfinished run is expected to be missing from scores.csv, and one with no games
            // has nothing to miss, so neither is mentioned.
            if (runRecord && runRecord->complete && runRecord->games > 0) {
                say(path, 0,
                    "seed " + std::to_string(runRecord->seed) +
                        ": its run.json says complete with " + countText(runRecord->games, "game") +
                        ", but this file holds none of them; left out");
            }
        }
    }

    // Reads a log and copies its messages into the experiment, where they count towards the limit
    // for this path together with those of other readers.
    ScoreLog readLog(const std::string& path) {
        ScoreLog log = ScoreLogReader::readFile(path);
        // The log is listed among the files unless it could not be opened, which is recognised by
        // the start of the first message. This ties the code to the wording in ScoreLogReader: if
        // that text changes, unopened files would be listed too.
        if (!log.runs.empty() || log.messages.empty() ||
            log.messages.front().text.rfind("cannot open", 0) != 0) {
            experiment.files.push_back(path);
        }
        for (const LogMessage& message : log.messages) {
            say(path, message.line, message.text);
        }
        experiment.unlistedMessages += log.unlistedMessages;
        // Speaks up only when the reader itself said nothing, so that a log without games never
        // goes unexplained.
        if (log.runs.empty() && log.messages.empty()) {
            say(path, 0, "no games in the score log");
        }
        return log;
    }

    // The key is made of all settings, one to a line, as in "settings\ngamma=0.95". Records that
    // agree in every setting share a configuration wherever they were found, and its source
    // remains the first place.
    Configuration& recorded(const RunRecord& runRecord, const std::string& source) {
        std::string key = "settings";
        for (const auto& [name, value] : runRecord.settings) {
            key += "\n" + name + "=" + value;
        }
        Configuration& configuration = configurationFor(key, source);
        configuration.settings = runRecord.settings;
        return configuration;
    }

    Configuration& bare(const std::string& source) {
        // The leading word keeps a path from ever equalling a key built from settings.
        return configurationFor("file\n" + source, source);
    }

    Configuration& configurationFor(const std::string& key, const std::string& source) {
        // The size before the push is the position the new element will have. Positions are stored
        // because pointers would dangle when the vector grows. configurations and seen must grow
        // together, as one position serves both.
        const auto [entry, inserted] = index.try_emplace(key, experiment.configurations.size());
        if (inserted) {
            experiment.configurations.push_back({});
            experiment.configurations.back().source = source;
            seen.emplace_back();
        }
        return experiment.configurations[entry->second];
    }

    // The configuration must be an element of experiment.configurations, not a copy: its address
    // gives the position in seen.
    void add(Configuration& configuration, SeedRun run) {
        const auto position =
            static_cast<std::size_t>(&configuration - experiment.configurations.data());
        // The insertion is itself the test for a repeat, so the first reading of a seed wins, in
        // the order of the inputs. A run without a seed number is never taken for a repeat.
        if (run.seed && !seen[position].insert(*run.seed).second) {
            say(run.source, 0,
                "seed " + std::to_string(*run.seed) +
                    " of this configuration was read already; read once only");
            return;
        }
        configuration.seeds.push_back(std::move(run));
    }

    // A configuration with records is named by the settings in which the recorded configurations
    // differ; a bare file by its path. The loaded table's checksum counts only where it tells
    // apart tables of one name: elsewhere the name says as much.
    void nameConfigurations() {
        std::set<std::string> differing;
        // Comparing with the first recorded configuration is enough to find differing values: if
        // two others disagree on a setting, at least one of them disagrees with the first.
        const Configuration* first = nullptr;
        for (const Configuration& configuration : experiment.configurations) {
            if (configuration.settings.empty()) {
                continue;
            }
            if (first == nullptr) {
                first = &configuration;
                continue;
            }
            for (const auto& [name, value] : configuration.settings) {
                const auto other = first->settings.find(name);
                if (name != RunRecord::LOAD_TABLE_SHA256 &&
                    (other == first->settings.end() || other->second != value)) {
                    differing.insert(name);
                }
            }
        }
        if (ExperimentReader::tableContentsDiffer(experiment.configurations)) {
            differing.insert(RunRecord::LOAD_TABLE_SHA256);
        }
        for (Configuration& configuration : experiment.configurations) {
            if (configuration.settings.empty()) {
                configuration.name = printableText(configuration.source, 60);
                continue;
            }
            // The set is ordered, so every name lists its settings alphabetically: with
            // explore_games and gamma differing, "explore games 1500, gamma 0.95".
            std::string name;
            for (const std::string& setting : differing) {
                std::string label = setting;
                std::replace(label.begin(), label.end(), '_', ' ');
                const auto value = configuration.settings.find(setting);
                name += (name.empty() ? "" : ", ") + label + " " +
                        (value == configuration.settings.end() ? std::string("none")
                                                               : shortenedText(value->second, 40));
            }
            // No setting differs when, for instance, there is a single recorded configuration; the
            // name would be empty without this.
            configuration.name = name.empty() ? "recorded settings" : name;
        }
    }

    Experiment& experiment;
    Messages messages;
    std::map<std::string, std::size_t> index;   // configuration key -> position
    std::vector<std::set<std::uint64_t>> seen;  // seeds read, per configuration
};

}  // namespace

Experiment ExperimentReader::read(const std::vector<std::string>& inputs) {
    Experiment experiment;
    Reading reading(experiment);
    for (const std::string& input : inputs) {
        reading.input(input);
    }
    // Names depend on how the configurations differ from each other, so they can be given only
    // after the last input.
    reading.finish();
    return experiment;
}

bool ExperimentReader::tableContentsDiffer(const std::vector<Configuration>& configurations) {
    std::map<std::string, std::string> checksums;  // load table -> the first checksum seen
    for (const Configuration& configuration : configurations) {
        const auto table = configuration.settings.find("load_table");
        const auto sha = configuration.settings.find(RunRecord::LOAD_TABLE_SHA256);
        if (table == configuration.settings.end() || sha == configuration.settings.end()) continue;
        // Each table is compared with its first checksum only, which suffices to notice a second
        // one. Two tables of different names never conflict, and configurations lacking either
        // setting are left out.
        const auto [seen, inserted] = checksums.try_emplace(table->second, sha->second);
        if (!inserted && seen->second != sha->second) return true;
    }
    return false;
}

// Returns the rows in file order, repeats included; scoresCsv sorts them out. A wrong header gives
// no rows at all, while a bad line after it costs only itself.
std::vector<ExperimentReader::CsvRow> ExperimentReader::readScoresCsv(std::istream& in,
                                                                      const std::string& path,
                                                                      Experiment& experiment) {
    Messages messages(experiment);
    std::vector<CsvRow> rows;
    std::int64_t lineNumber = 0;
    bool terminated = true;
    bool cut = false;
    for (std::string line; ScoreLogReader::readLine(in, line, LONGEST_CSV_LINE, terminated, cut);) {
        ++lineNumber;
        // A cut first line is not skipped here: going on would take the second line for data with
        // no header ever checked.
        if (cut && lineNumber > 1) {
            messages.add(path, lineNumber,
                         "skipped, a line longer than " + std::to_string(LONGEST_CSV_LINE) +
                             " characters: \"" + printableText(line) + "\"");
            continue;
        }
        // A cut line can still look valid: "3,120,greedy,45" may be the start of a score of 4500.
        // It is therefore dropped without being parsed.
        if (!terminated) {
            messages.add(path, lineNumber,
                         "skipped, the last line has no line feed (a write cut short): \"" +
                             printableText(line) + "\"");
            break;
        }
        // Accepts files with CR LF line ends. It has to precede the header comparison, which would
        // fail on the extra character.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (lineNumber == 1) {
            if (line != ResultsLayout::SCORES_HEADER) {
                messages.add(path, 1,
                             "not a scores.csv: the first line is \"" + printableText(line) +
                                 "\", not \"" + std::string(ResultsLayout::SCORES_HEADER) + "\"");
                return rows;
            }
            continue;
        }
        if (line.empty()) {
            continue;
        }
        const auto row = ResultsLayout::scoresRow(line);
        // Games are numbered from 1, and a score of 0 is allowed.
        if (!row || row->game.number < 1 || row->game.score < 0) {
            messages.add(
                path, lineNumber,
                "skipped, not a line seed,game,phase,score: \"" + printableText(line) + "\"");
            continue;
        }
        rows.push_back(*row);
    }
    if (lineNumber == 0) {
        messages.add(path, 0, "empty file, not a scores.csv");
    }
    return rows;
}

}  // namespace stakka
