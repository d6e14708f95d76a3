// Option values arrive as text and are read here, so that every refused value gets the same kind
// of line: the flag, the value given and the accepted range (for the settings, their descriptors'
// ranges). Nothing is created before every value has passed.
#include "stakka/cli/TrainCommand.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <set>
#include <thread>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/agent/ValueTableFile.h"
#include "stakka/analysis/ExperimentReader.h"
#include "stakka/analysis/ExperimentSummary.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/cli/StopSignals.h"
#include "stakka/experiment/Checksum.h"
#include "stakka/experiment/ResultsFolder.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/learn/LearnerCatalog.h"
#include "stakka/learn/NpyFile.h"
#include "stakka/learn/PlayerTwin.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/platform/FileReplacement.h"
#include "stakka/platform/MemoryLimit.h"
#include "stakka/platform/NumberText.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

// Builds the opening of a refusal, which callers finish with the reason. An empty value is shown
// as a pair of quotes, so that the line still has something between the flag and the colon: --seed
// given 12x starts "--seed 12x: ".
std::string quoted(const std::string& flag, const std::string& value) {
    return flag + " " + (value.empty() ? "\"\"" : printableText(value)) + ": ";
}

// The nearest folder that exists on the way up from path (path itself included), named as the
// path names it: "." when none of a relative path exists.
fs::path existingAncestor(fs::path path) {
    std::error_code error;
    // The error_code form does not throw: an entry whose status cannot be read counts as absent,
    // and the climb goes on to its parent.
    while (!path.empty() && !fs::exists(path, error)) {
        const fs::path parent = path.parent_path();
        // The parent of the root is the root itself, so without this test a root that cannot be
        // queried would keep the loop running forever.
        if (parent == path) break;
        path = parent;
    }
    return path.empty() ? fs::path(".") : path;
}

// A refusal when path, or the folder it would be created in, cannot take new files.
std::optional<std::string> unwritable(const fs::path& path) {
    const fs::path folder = existingAncestor(path);
    std::error_code error;
    // The ancestor found may be a regular file, either path itself or something on the way to it,
    // and no folder can be made below that.
    if (!fs::is_directory(folder, error))
        return printableText(folder.string()) + " is not a folder";
    // Making an entry in a folder takes both write and search permission on it, so the two are
    // asked for together.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return printableText(folder.string()) + " is not writable";
    return std::nullopt;
}

// The folder a file would be made in: "." for a bare name.
fs::path parentOf(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// A path as the file system would find it (links on the way followed), for telling whether two
// names are one file.
fs::path samePlace(const fs::path& path) {
    std::error_code error;
    const fs::path found = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::absolute(path, error).lexically_normal() : found;
}

// The files a run writes into --out: scores.csv, the summary, the lock, and each seed's folder,
// record and score log.
std::set<fs::path> filesOfRun(const TrainingSweep::Settings& sweep) {
    const fs::path out = sweep.out;
    std::set<fs::path> files{samePlace(out), samePlace(out / ResultsLayout::SCORES),
                             samePlace(out / ResultsLayout::SUMMARY),
                             samePlace(out / ResultsLayout::LOCK)};
    for (const std::uint64_t seed : sweep.seeds) {
        const fs::path folder = ResultsLayout::seedFolder(out, seed);
        for (const fs::path& file :
             {folder, folder / ResultsLayout::RECORD, folder / ResultsLayout::SCORE_LOG}) {
            files.insert(samePlace(file));
        }
    }
    return files;
}

// Takes the first and last seeds as the ends of the range, so the list must not be empty: 3, 4, 5
// gives "3 seeds (3-5)" and a lone 7 gives "seed 7".
std::string seedText(const std::vector<std::uint64_t>& seeds) {
    if (seeds.size() == 1) return "seed " + std::to_string(seeds.front());
    return std::to_string(seeds.size()) + " seeds (" + std::to_string(seeds.front()) + "-" +
           std::to_string(seeds.back()) + ")";
}

}  // namespace

// Only declares the options and binds them to members; apart from --exact-every, judging the
// values is left to read(), which run() calls first. The help texts for the settings come from the
// descriptors, so a new descriptor gets its flag without a change here.
TrainCommand::TrainCommand(CLI::App& program)
    : Command(program, "train",
              "Train the learning player: for each seed, the exploring games, the greedy games "
              "(exploring off) and the evaluation games (learning off too), seeds in parallel.") {
    CLI::App& app = options();
    auto* one = app.add_option("--seed", seed,
                               "Seed of the run, 0 to 2^64-1 [default: chosen at random and "
                               "printed]")
                    ->type_name("N");
    auto* many = app.add_option("--seeds", seeds, "A range of seeds A-B, A <= B, one run each")
                     ->type_name("A-B");
    // One exclusion covers both orders on the command line, and readSeeds relies on it: it looks
    // at --seed first and would otherwise drop a --seeds given along with it.
    one->excludes(many);
    addJobs(jobs, "Seeds trained at once");
    const auto settings = SettingDescriptor::all();
    // Both vectors get their final size before the loop, because each option keeps a reference to
    // its element of settingTexts; growing the vector later could move the strings and leave the
    // options writing to freed memory. Index i means the same setting in settings, settingTexts
    // and settingOptions, and readSettings depends on that.
    settingTexts.resize(settings.size());
    settingOptions.resize(settings.size());
    for (std::size_t i = 0; i < settings.size(); ++i) {
        // The default is stored as text before the option is added, so capture_default_str can
        // show it in the help, and readSettings can parse each text alike, whether it was typed or
        // not.
        settingTexts[i] = SettingDescriptor::text(settings[i].defaultValue());
        std::string help = settings[i].help;
        // Settings that only some learners use list those learners after their help. The learner
        // flag is left out of this, as it is the one that chooses among them.
        if (settings[i].learners != SettingDescriptor::ALL_LEARNERS &&
            std::string_view(settings[i].key) != "learner")
            help += " [" + settings[i].learnerNames() + "]";
        settingOptions[i] = app.add_option(settings[i].flag, settingTexts[i], help)
                                ->type_name(settings[i].typeName)
                                ->capture_default_str();
    }
    app.add_option("--load-table", loadTable,
                   "Value table every seed starts from (a file written by --save-table, or a "
                   "seed's table.bin or table.npy of the same learner)")
        ->type_name("FILE");
    app.add_option("--save-table", saveTable,
                   "Where each finished seed's value table goes; {seed} in the name stands for "
                   "the seed and is required with several seeds (e.g. tables/{seed}.bin). An "
                   "existing file is never overwritten")
        ->type_name("FILE");
    app.add_flag("--save-tables", saveTables,
                 "Keep each finished seed's final value table in the results folder, for stakka "
                 "evaluate: seed-N/table.bin for the player and its twin (3.9 MB each), "
                 "seed-N/table.npy (numpy.load reads it) for the other learners");
    app.add_flag("--exact-eval", exactEval,
                 "Evaluate each finished seed's final table exactly (its frozen greedy policy, as "
                 "stakka evaluate does) on the well its games are judged on (that of --eval-width "
                 "when the run has evaluation games, otherwise its own), and record the figure in "
                 "its run.json and the summary, as the phase exact");
    // Range makes a given K at least 1, so the later tests for exactEvery > 0 are true for any K
    // that was accepted.
    app.add_option("--exact-every", exactEvery,
                   "Also score each seed's table exactly after every K games, into exact.csv "
                   "(seed,game,score,score_error) for stakka curve: a learning curve without "
                   "evaluation games or their noise; implies --exact-eval")
        ->type_name("K")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    app.add_option("--out", out,
                   "New or empty folder for the results: seed-N/ per seed with the score log and "
                   "run.json, and scores.csv (seed,game,phase,score) of every finished seed")
        ->type_name("DIR")
        ->required();
    app.add_flag("--resume", resume,
                 "Continue a stopped or killed run into the same --out with the same settings and "
                 "seeds: seeds already finished are kept, the others are played (again); into a "
                 "new or empty folder, a run as without it");
    app.footer(
        "A stopped run (Ctrl-C, SIGTERM) keeps the seeds it finished, writes complete lines only, "
        "and records \"complete\": false in the run.json of each seed it stopped, whose games "
        "stay in its score log but not in scores.csv; --resume then plays them again. Exit status: "
        "0 done, 1 a file that cannot "
        "be read or written, 2 a refused value, 128 + the signal when stopped.");
}

// Fills sweep.seeds and sweep.jobs. It must run before readSettings, whose memory estimate needs
// both. randomSeed tells run() to print that the seed was chosen here, so that the user can repeat
// the run.
std::optional<TrainCommand::Refusal> TrainCommand::readSeeds(TrainingSweep::Settings& sweep,
                                                             bool& randomSeed) const {
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    const std::string seedRange = "whole numbers from 0 to " + std::to_string(largest);

    sweep.seeds.clear();
    randomSeed = seed.empty() && seeds.empty();
    if (!seed.empty()) {
        const auto value = parseNumber<std::uint64_t>(seed);
        if (!value)
            return Refusal{quoted("--seed", seed) + "a seed is a whole number from 0 to " +
                               std::to_string(largest),
                           2};
        sweep.seeds.push_back(*value);
    } else if (!seeds.empty()) {
        // The search starts at the second character, so a leading minus stays part of the first
        // number and is not taken for the separator. For 3-7 the parts are 3 and 7; for a plain 5
        // there is no dash, the first part is the whole text and the last is empty.
        const auto dash = seeds.find('-', 1);
        const std::string first = seeds.substr(0, dash);
        const std::string last = dash == std::string::npos ? "" : seeds.substr(dash + 1);
        const auto a = parseNumber<std::uint64_t>(first);
        const auto b = parseNumber<std::uint64_t>(last);
        // The order is tested before the subtraction below, which on unsigned numbers would wrap
        // to a huge value if A were greater than B.
        if (!a || !b || *a > *b) {
            return Refusal{
                quoted("--seeds", seeds) + "a range A-B of " + seedRange + " with A <= B", 2};
        }
        // The range holds B - A + 1 seeds, and comparing B - A with >= avoids adding the 1: for 0
        // to 2^64-1 the sum would wrap to 0 and pass. It also bounds the list before the loop
        // fills it.
        if (*b - *a >= MAXSEEDS) {
            return Refusal{
                quoted("--seeds", seeds) + "at most " + std::to_string(MAXSEEDS) + " seeds at once",
                2};
        }
        // The end is tested after the seed is added and before s is raised. A condition s <= B
        // would hold for every s when B is 2^64-1, and the loop would wrap to 0 and never end.
        for (std::uint64_t s = *a;; ++s) {
            sweep.seeds.push_back(s);
            if (s == *b) break;
        }
    } else if (resume) {
        // A random seed would hardly ever be the one the earlier run used, so resuming without
        // naming the seeds is refused instead of starting a new one.
        return Refusal{"--resume: give the --seed or --seeds of the run it continues", 2};
    } else {
        sweep.seeds.push_back(RandomStream::entropySeed());
    }

    const auto value = jobsOf(jobs);
    if (!value) {
        return Refusal{quoted("--jobs", jobs) +
                           "the number of seeds trained at once is a whole number from 1 to " +
                           std::to_string(MAXJOBS),
                       2};
    }
    sweep.jobs = *value;
    return std::nullopt;
}

// Works in stages, each relying on the one before: parse and store every setting, refuse flags the
// chosen learner ignores, then check how the settings fit together and the memory they need.
// Status 2 marks a value that is wrong in itself, status 1 one that this machine cannot serve now.
std::optional<TrainCommand::Refusal> TrainCommand::readSettings(
    TrainingSweep::Settings& sweep) const {
    // Each flag's value is checked alone against its setting's range, so the message is about
    // that flag.
    const auto settings = SettingDescriptor::all();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const std::string& text = settingTexts[i];
        const auto value = settings[i].parse(text);
        // The parse is tested first, since allows() needs a value; text that is no number and a
        // number out of range get the same message from the descriptor.
        if (!value || !settings[i].allows(*value)) {
            return Refusal{quoted(settings[i].flag, text) + settings[i].refusal(), 2};
        }
        settings[i].set(sweep.run, *value);
    }
    // A flag of a setting the learner does not use would be silently ignored: it is refused.
    const LearnerSettings::Learner learner = sweep.run.learner.learner;
    const std::string learnerName(LearnerSettings::learnerName(learner));
    for (std::size_t i = 0; i < settings.size(); ++i) {
        // count() is above 0 only when the flag was typed. Without it, the defaults of settings
        // that belong to other learners would be refused on every run.
        if (settingOptions[i]->count() > 0 && !settings[i].usedBy(learner) &&
            std::string_view(settings[i].key) != "learner") {
            return Refusal{quoted(settings[i].flag, settingTexts[i]) + learnerName +
                               " does not use it (a setting of " + settings[i].learnerNames() + ")",
                           2};
        }
    }
    if (const auto problem = sweep.run.learnerProblem()) return Refusal{*problem, 2};
    // A table learner's seeds each hold a table of values and visit counts, the twin's seeds the
    // player's table, a copy of it and their records; those at once and the transition table must
    // fit in memory.
    if (sweep.run.learner.onTable()) {
        // The twin's figure is the starting value, and a learner with a table of its own replaces
        // it with the size of that table.
        std::uint64_t perSeed = PlayerTwin::bytesNeeded(sweep.run.width);
        if (sweep.run.learner.ownTable()) {
            // The product of the extents is the number of entries, each with a double and a 32-bit
            // count. With 8-byte doubles that is 12 bytes an entry, so a shape of 10 by 20 gives
            // 200 entries and 2400 bytes.
            std::uint64_t entries = 1;
            for (const std::int64_t extent : LearnerCatalog::tableShape(learner, sweep.run.width))
                entries *= static_cast<std::uint64_t>(extent);
            perSeed = entries * (sizeof(double) + sizeof(std::uint32_t));
        }
        // No more seeds are in memory together than there are jobs, nor more than there are seeds:
        // 3 seeds with 8 jobs count 3 times, 20 seeds with 8 jobs count 8 times. The transition
        // table is added once, as all seeds share it.
        const std::uint64_t atOnce =
            std::min<std::uint64_t>(sweep.seeds.size(), static_cast<std::uint64_t>(sweep.jobs));
        const std::uint64_t bytes =
            atOnce * perSeed + TransitionTables::bytesNeeded(sweep.run.width);
        // When the free memory cannot be found out, the check is skipped and the run is not
        // refused for it.
        if (const auto free = availableMemoryBytes(); free && bytes > *free) {
            return Refusal{learnerName + " on a well of " + std::to_string(sweep.run.width) +
                               " columns needs " + byteCountText(bytes) + " for " +
                               countText(atOnce, "seed") + " at once and the transition table, " +
                               "more than the " + byteCountText(*free) +
                               " of memory this process may still take (fewer --jobs need less)",
                           1};
        }
    }
    // The coded width must fit the well (a usage error), and its table the memory this process may
    // still take (checked before any file is made or any table allocated).
    const std::size_t coded = static_cast<std::size_t>(SettingDescriptor::byKey("coded_width") -
                                                       SettingDescriptor::all().data());
    const std::string codedFlag = quoted(settings[coded].flag, settingTexts[coded]);
    constexpr int pieceTypes = TwoSource::PIECETYPES;
    const bool ownTable = sweep.run.learner.ownTable();
    if (ownTable) {
        // The learners with tables of their own: no player's table to check.
    } else if (const auto problem = ContourRLGuru::tableProblem(
                   sweep.run.width, sweep.run.player.codedWidth, pieceTypes, std::nullopt)) {
        return Refusal{codedFlag + *problem, 2};
    }
    if (const auto problem =
            ContourRLGuru::tableProblem(sweep.run.width, sweep.run.player.codedWidth, pieceTypes);
        problem && !ownTable) {
        return Refusal{codedFlag + *problem, 1};
    }
    if (const auto problem = sweep.run.evalWidthProblem()) {
        const std::size_t eval = static_cast<std::size_t>(SettingDescriptor::byKey("eval_width") -
                                                          SettingDescriptor::all().data());
        return Refusal{quoted(settings[eval].flag, settingTexts[eval]) + *problem, 2};
    }
    // The total is compared before anything narrows it to int. Each count may be within its own
    // range while the sum is not, so the message names all three flags.
    if (ResultsLayout::scriptGames(sweep.run) > std::numeric_limits<int>::max()) {
        return Refusal{"--explore-games, --greedy-games, --eval-games: at most " +
                           std::to_string(std::numeric_limits<int>::max()) + " games in all",
                       2};
    }
    // What is left of the settings' checks is the memory: with another eval width the run holds two
    // tables.
    if (const auto problem = sweep.run.problem()) return Refusal{*problem, 1};
    // And the analysis that scores every final table, built before any seed starts.
    if (exactEval || exactEvery > 0) {
        // The width is chosen as exactAnalysis chooses it: that of the evaluation games when there
        // are some, otherwise the run's own. The two must stay the same, or the memory would be
        // checked for another table than the one built.
        if (const auto problem = TransitionTables::memoryProblem(
                sweep.run.evalGames > 0 ? sweep.run.evaluatedWidth() : sweep.run.width,
                sweep.run.player.codedWidth)) {
            return Refusal{"--exact-eval: " + *problem, 1};
        }
    }
    return std::nullopt;
}

// Turns the options into the settings of a sweep, stopping at the first refusal. The order is
// fixed by need: readSettings uses the seeds and jobs, and readFiles uses the seeds, the learner
// and the table names stored here.
std::optional<TrainCommand::Refusal> TrainCommand::read(TrainingSweep::Settings& sweep,
                                                        bool& randomSeed) const {
    if (auto refusal = readSeeds(sweep, randomSeed)) return refusal;
    if (auto refusal = readSettings(sweep)) return refusal;
    // Without {seed} in it, the name would be the same for every seed, and their tables would all
    // go to one file. A single seed may use a plain name.
    if (sweep.seeds.size() > 1 && !saveTable.empty() &&
        saveTable.find("{seed}") == std::string::npos) {
        return Refusal{quoted("--save-table", saveTable) +
                           "with several seeds the name must hold {seed}, which stands for each "
                           "seed (e.g. tables/{seed}.bin)",
                       2};
    }
    sweep.saveTable = saveTable;
    sweep.saveTables = saveTables;
    sweep.out = out;
    // The absolute form no longer depends on the current folder, and it gives readLearnerTable a
    // real parent folder in which to look for the record.
    if (!loadTable.empty()) sweep.loadTable = fs::absolute(loadTable).lexically_normal().string();
    sweep.version = STAKKA_VERSION;
    return readFiles(sweep);
}

// Checks the paths against the disk and loads the starting table, after the cheaper checks have
// passed. It writes nothing; the folder is claimed later, in run().
std::optional<TrainCommand::Refusal> TrainCommand::readFiles(TrainingSweep::Settings& sweep) const {
    std::error_code error;
    if (out.empty()) return Refusal{quoted("--out", out) + "a folder name is required", 2};
    if (fs::exists(out, error)) {
        if (!fs::is_directory(out, error)) {
            return Refusal{quoted("--out", out) + "exists and is not a folder", 2};
        }
        for (const auto& entry : fs::directory_iterator(out, error)) {
            // A folder that holds only the lock still counts as empty. With --resume the contents
            // are accepted here and judged by ResultsFolder::resume once the folder is claimed.
            if (!resume && entry.path().filename() != ResultsLayout::LOCK) {
                return Refusal{quoted("--out", out) +
                                   "the folder already holds files; results go only into a new "
                                   "or empty folder, so none are overwritten (--resume continues "
                                   "a stopped run)",
                               2};
            }
        }
    }
    // For a folder that does not exist yet, this tests the nearest existing one above it, where
    // the first missing folder would have to be made.
    if (const auto problem = unwritable(out)) {
        return Refusal{quoted("--out", out) + "cannot create results there: " + *problem, 1};
    }

    if (sweep.loadTable && sweep.run.learner.ownTable()) {
        if (auto refusal = readLearnerTable(sweep)) return refusal;
    } else if (sweep.loadTable) {
        // Read here once: every seed starts from these values, whatever becomes of the file.
        const auto expected = static_cast<std::size_t>(
            ContourRLGuru::tableEntries(sweep.run.player.codedWidth, TwoSource::PIECETYPES));
        const fs::path table = *sweep.loadTable;
        std::string problem;
        if (!fs::exists(table, error)) {
            problem = "no such file";
        } else {
            ValueTableFile::ReadResult loaded = ValueTableFile::read(table.string(), expected);
            switch (loaded.status) {
                case ValueTableFile::Status::ok:
                    // A value that is infinite or not a number would spread through every sum and
                    // comparison it takes part in, so the whole table is refused for one such
                    // entry.
                    if (!std::all_of(loaded.values.begin(), loaded.values.end(),
                                     [](double value) { return std::isfinite(value); })) {
                        problem = "the table holds values that are not finite numbers";
                    }
                    sweep.startTable = std::move(loaded.values);
                    break;
                case ValueTableFile::Status::wrongLength:
                    problem = "a table of another length than the player's " +
                              std::to_string(expected) + " values";
                    break;
                case ValueTableFile::Status::missingClass:
                case ValueTableFile::Status::ioError:
                    problem = "cannot be read as a value table";
                    break;
            }
        }
        if (!problem.empty()) return Refusal{quoted("--load-table", loadTable) + problem, 1};
        // The digest is taken over the values encoded again, not over the bytes of the file. It
        // goes with the table's name to ResultsFolder::resume when a run is continued.
        sweep.startTableSha256 = sha256Text(ValueTableFile::encode(sweep.startTable));
    }

    if (!sweep.saveTable.empty()) {
        const auto runFiles = filesOfRun(sweep);
        for (const std::uint64_t s : sweep.seeds) {
            // Checks the name each seed will really use: tables/{seed}.bin becomes a separate path
            // for every seed, and any one of them may clash or exist already.
            const std::string table = TrainingSweep::tablePath(sweep.saveTable, s);
            if (runFiles.count(samePlace(table)) != 0) {
                return Refusal{quoted("--save-table", table) +
                                   "names a file of the run's own results in --out",
                               2};
            }
            // A resumed run may meet the tables of seeds it finished before.
            if (!resume && fs::exists(fs::symlink_status(table, error))) {
                return Refusal{
                    quoted("--save-table", table) + "the file exists; tables are never overwritten",
                    2};
            }
            // Missing folders on the way are created when the table is saved.
            if (const auto problem = unwritable(parentOf(table))) {
                return Refusal{quoted("--save-table", table) + "cannot write there: " + *problem,
                               1};
            }
        }
    }
    return std::nullopt;
}

// The counterpart of the value table branch in readFiles, for learners with tables of their own.
// The shape and values are judged against the run's settings, then the learner against the record
// in the table's folder. Two learners can have tables of the same shape, which the first check
// alone could not tell apart.
std::optional<TrainCommand::Refusal> TrainCommand::readLearnerTable(
    TrainingSweep::Settings& sweep) const {
    const fs::path table = *sweep.loadTable;
    const std::string name(LearnerSettings::learnerName(sweep.run.learner.learner));
    std::string problem;
    // A failed read is recognised below by the text in problem, not by the empty result, so loaded
    // may be dereferenced after the check only because a failure comes with a message.
    std::optional<NpyFile::Array> loaded = NpyFile::read(table, problem);
    if (loaded) {
        if (const auto wrong =
                LearnerCatalog::tableProblem(sweep.run, loaded->shape, loaded->values))
            problem = *wrong;
    }
    // A table of a seed's folder names its learner in the record beside it.
    std::error_code error;
    const fs::path record = table.parent_path() / ResultsLayout::RECORD;
    // The record is an extra witness, not a condition: a table with no record beside it, or with
    // one that does not parse, is accepted on its shape and values.
    if (loaded && problem.empty() && fs::is_regular_file(record, error)) {
        std::ifstream in(record, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::string unread;
        if (const auto read = RunRecord::parse(text, unread);
            read && read->run.learner.learner != sweep.run.learner.learner) {
            problem = "a table of " +
                      std::string(LearnerSettings::learnerName(read->run.learner.learner)) +
                      " (its run.json says so), not of " + name;
        }
    }
    if (!problem.empty()) return Refusal{quoted("--load-table", loadTable) + problem, 1};
    sweep.startTable = std::move(loaded->values);
    // Only the values were moved out of loaded, so its shape is still there to encode them with.
    sweep.startTableSha256 = sha256Text(NpyFile::encode(loaded->shape, sweep.startTable));
    return std::nullopt;
}

// Sets sweep.exactEvaluation as well as returning the analysis it works on. The caller must keep
// the returned object alive for as long as the sweep can call that function. Without either exact
// option it returns null and leaves the sweep as it was.
std::unique_ptr<GameAnalysis> TrainCommand::exactAnalysis(TrainingSweep::Settings& sweep) const {
    // One transition table for every seed's exact evaluation, built before the seeds start (on
    // every core for a wider well than the built one); its evaluations only read it, on the seeds'
    // threads. The final table is played on the well the run is judged on: its evaluation games'
    // well when it has evaluation games, otherwise its own.
    std::unique_ptr<GameAnalysis> exact;
    if (exactEval || exactEvery > 0) {
        const int judged = sweep.run.evalGames > 0 ? sweep.run.evaluatedWidth() : sweep.run.width;
        exact = std::make_unique<GameAnalysis>(GameAnalysis::settingsFor(judged), judged);
        sweep.exactEvery = exactEvery;
        const int coded = sweep.run.player.codedWidth;
        (void)exact->codedTable(coded);  // built now, not by the first seed to finish
        const bool ownTable = sweep.run.learner.ownTable();
        // The analysis is captured by reference to the object, not to the local pointer, so it
        // stays valid when the unique_ptr is returned. The run's settings are copied, because
        // run() moves the sweep away before the first evaluation.
        sweep.exactEvaluation = [&analysis = *exact, coded, ownTable,
                                 run = sweep.run](std::span<const double> values) {
            // A table learner's greedy policy, ties broken as it breaks them; the player's table
            // (and its twin's) as the player chooses.
            const AverageCostSolver::Result result =
                ownTable
                    ? analysis.evaluate(LearnerCatalog::greedyPolicy(run, analysis.table(), values))
                    : analysis.evaluateTable(values, coded);
            return std::optional<ExactFigures>(
                ExactFigures{.rowsPerLanding = result.gain(),
                             .rowsPerLandingError = result.gainError(),
                             .score = result.horizonScore,
                             .scoreError = result.horizonError,
                             .codesReached = static_cast<int>(result.reachable.size())});
        };
    }
    return exact;
}

// Must follow exactAnalysis, whose table it borrows when there is one; only otherwise does it
// build a table and return it. A null result therefore means either that the table is borrowed or
// that the learner needs none.
std::unique_ptr<TransitionTable> TrainCommand::learnerTransitions(TrainingSweep::Settings& sweep,
                                                                  const GameAnalysis* exact) {
    // The learners on the transition table all play on one table of the well, built once.
    std::unique_ptr<TransitionTable> ownTransitions;
    if (sweep.run.learner.onTable()) {
        const TransitionTable* transitions = exact != nullptr ? &exact->table() : nullptr;
        if (transitions == nullptr) {
            PlacementSimulator simulator(sweep.run.width);
            ownTransitions = std::make_unique<TransitionTable>(
                simulator.build(GameAnalysis::settingsFor(sweep.run.width).threads));
            transitions = ownTransitions.get();
        }
        // The function holds a plain pointer to the table, so its owner, exact or the returned
        // object, must outlive every run made through it.
        sweep.makeRun = [transitions](const TrainingRun::Settings& settings) {
            return LearnerCatalog::makeRun(settings, *transitions);
        };
    }
    return ownTransitions;
}

// Runs the sweep and blocks until it ends. The callback it passes does two jobs: it hands a stop
// signal on to the sweep, and on a terminal it redraws one progress line. The line goes to
// standard error, which keeps standard output free for the results.
TrainingSweep::Outcome TrainCommand::play(TrainingSweep& training) {
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const auto begin = std::chrono::steady_clock::now();
    bool progressShown = false;
    TrainingSweep::Outcome outcome;
    {
        StopSignals signals;
        bool stopAsked = false;
        outcome = training.run(
            [&] {
                // stopAsked makes sure the sweep is interrupted once, although the signal is still
                // reported as received at every later call.
                if (!stopAsked && StopSignals::received() != 0) {
                    stopAsked = true;
                    training.interrupt();
                }
                // Comes after the signal check, so that a run whose output goes to a file or a
                // pipe can still be stopped; it just gets no control codes.
                if (!terminal) return;
                const TrainingSweep::Progress now = training.progress();
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                std::string line = "\rseeds " + std::to_string(now.seedsDone) + "/" +
                                   std::to_string(now.seeds) + ", games " +
                                   std::to_string(now.gamesDone) + "/" + std::to_string(now.games);
                // Assumes the games left take as long on average as those done: 300 of 1200 games
                // in 60 s leave 60 * 900 / 300 = 180 s. Before the first game ends there is
                // nothing to divide by, so no estimate is shown.
                if (now.gamesDone > 0) {
                    line += ", about " +
                            durationText(elapsed * static_cast<double>(now.games - now.gamesDone) /
                                         static_cast<double>(now.gamesDone)) +
                            " left";
                }
                // Clears from the cursor to the end of the line, or the tail of a longer earlier
                // line would stay visible after a shorter one.
                line += "\x1b[K";
                std::cerr << line << std::flush;
                progressShown = true;
            },
            std::chrono::milliseconds(200));
    }
    if (progressShown) std::cerr << "\r\x1b[K" << std::flush;
    return outcome;
}

// Goes from refusal to results in a fixed order: read the options, claim the folder, drop the
// seeds already finished, build the shared tables, train, then report. Each step before the
// training can end the command with a message.
int TrainCommand::run() {
    TrainingSweep::Settings sweep;
    bool randomSeed = false;
    if (const auto refusal = read(sweep, randomSeed)) {
        return refusal->status == 1 ? failure(refusal->message) : usageError(refusal->message);
    }
    // Held until the command returns: no other run writes into the folder meanwhile.
    ResultsFolder folder(out);
    if (const auto problem = folder.claim(resume)) return failure(quoted("--out", out) + *problem);
    // Every file of the run is written through the folder held, whatever it is named meanwhile.
    sweep.out = folder.held();
    sweep.outName = out;
    // Counted before finished seeds are removed, so the messages can say how many of those asked
    // for were kept.
    const std::size_t seedsAsked = sweep.seeds.size();
    if (resume) {
        ResultsFolder::Resumption resumption;
        // The learners with tables of their own keep them as table.npy.
        const bool ownTable = sweep.run.learner.ownTable();
        const ResultsFolder::Demands demands{
            .table = saveTables,
            .tableName = ownTable ? NpyFile::TABLE_NAME : TrainingRun::TABLE_NAME,
            .saveTable = sweep.saveTable,
            .exact = exactEval || exactEvery > 0};
        if (const auto problem = folder.resume(
                sweep.run, sweep.loadTable,
                sweep.loadTable ? std::optional(sweep.startTableSha256) : std::nullopt, sweep.seeds,
                demands, resumption)) {
            return failure(quoted("--out", out) + *problem);
        }
        if (!resumption.replayed.empty()) {
            note(quoted("--out", out) + "played again, their records cannot vouch for their " +
                 "blocks in scores.csv (a record, a table or an exact figure missing or "
                 "replaced): " +
                 (resumption.replayed.size() == 1 ? "seed " : "seeds ") +
                 rangesText({resumption.replayed.begin(), resumption.replayed.end()}));
        }
        // What stays is what still has to be played, including seeds reported above as played
        // again.
        std::erase_if(sweep.seeds,
                      [&](std::uint64_t s) { return resumption.finished.count(s) != 0; });
        if (sweep.seeds.empty()) {
            std::cout << "All " << seedsAsked << (seedsAsked == 1 ? " seed is" : " seeds are")
                      << " finished already in " << printableText(out) << "; nothing to train"
                      << std::endl;
            // No analysis has been built at this point, so the summary is asked for without one.
            return summarise(nullptr) ? 0 : 1;
        }
    }

    // What killed runs left in the tables' folders (temporaries of 3.9 MB each) goes, once the
    // run is accepted: only files of the temporaries' own naming.
    if (!sweep.saveTable.empty()) {
        // A set, because many seeds often share a folder: tables/{seed}.bin for ten seeds gives
        // one folder to clear, while {seed}/t.bin gives ten.
        std::set<fs::path> tableFolders;
        for (const std::uint64_t s : sweep.seeds) {
            tableFolders.insert(parentOf(TrainingSweep::tablePath(sweep.saveTable, s)));
        }
        for (const fs::path& tableFolder : tableFolders) FileReplacement::removeStale(tableFolder);
    }

    const std::int64_t games = ResultsLayout::scriptGames(sweep.run);
    const std::size_t threads = std::min(sweep.seeds.size(), static_cast<std::size_t>(sweep.jobs));
    std::cout << "Training " << seedText(sweep.seeds)
              << (randomSeed ? " (chosen at random; --seed repeats it)" : "") << ", "
              << countText(games, "game") << (sweep.seeds.size() == 1 ? "" : " each") << ", on "
              << countText(threads, "thread") << ", into " << printableText(out);
    if (sweep.seeds.size() < seedsAsked) {
        std::cout << " (" << seedsAsked - sweep.seeds.size() << " of " << seedsAsked
                  << " seeds finished before, kept)";
    }
    std::cout << std::endl;

    // Both owners are declared before the sweep that uses their tables. Locals are destroyed in
    // reverse order, so the tables go last, after nothing can call into them any more.
    std::unique_ptr<GameAnalysis> exact = exactAnalysis(sweep);
    const std::unique_ptr<TransitionTable> ownTransitions = learnerTransitions(sweep, exact.get());

    // Copied because the next line moves the settings away, and the messages at the end still need
    // the seeds.
    const std::vector<std::uint64_t> seedList = sweep.seeds;
    TrainingSweep training(std::move(sweep));
    const auto begin = std::chrono::steady_clock::now();
    const TrainingSweep::Outcome outcome = play(training);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    for (const std::string& message : outcome.failures) failure(message);
    // Looked at after the failures are printed and before the summary, so a stopped run reports
    // both but writes no summary. The status follows the shell's custom: SIGINT is 2 and gives
    // 130, SIGTERM is 15 and gives 143.
    if (const int number = StopSignals::received(); number != 0) {
        std::cerr << "stakka train: stopped by " << (number == SIGINT ? "SIGINT" : "SIGTERM")
                  << " after " << fixedText(seconds, 1) << " s; " << outcome.complete << " of "
                  << countText(seedList.size(), "seed") << " complete, " << outcome.stopped
                  << " stopped (\"complete\": false in their run.json)\n";
        return 128 + number;
    }
    // The summary is read and written by name: only while the name still leads to the results.
    if (const auto problem = folder.moved()) return failure(quoted("--out", out) + *problem);
    // A seed that failed is not called trained.
    if (outcome.complete == seedList.size())
        std::cout << "Trained " << seedText(seedList);
    else
        std::cout << "Trained " << outcome.complete << " of " << countText(seedList.size(), "seed")
                  << " (the failures are above)";
    std::cout << " in " << fixedText(seconds, 1) << " s; scores in "
              << printableText((fs::path(out) / ResultsLayout::SCORES).string()) << std::endl;
    const bool summarised = summarise(exact.get());
    // A run in which every seed was trained still ends with 1 when the summary could not be
    // written.
    return outcome.failures.empty() && summarised ? 0 : 1;
}

// Works from the files, not from the outcome in memory, so seeds kept from an earlier run are
// summarised together with the new ones. exact may be null and is only passed on to the solver.
// The result is false only when the summary file cannot be written.
bool TrainCommand::summarise(const GameAnalysis* exact) const {
    // The folder read back as `stakka curve` reads it: the same table, and summary.csv beside
    // scores.csv with what `curve --summary` writes.
    const Experiment experiment = ExperimentReader::read({out});
    // With nothing to summarise, no file is made, and this does not count as a failure.
    if (experiment.configurations.empty()) return true;
    std::vector<const Configuration*> configurations;
    for (const Configuration& configuration : experiment.configurations) {
        // The pointers lead into experiment, which therefore has to outlive the summaries and must
        // not change while they are in use.
        configurations.push_back(&configuration);
    }
    ExperimentSummary summaries(configurations, {});
    // A width that could not be solved costs only its optimum: it is noted, and the rest of the
    // summary is still printed and written.
    for (const auto& [width, problem] : summaries.solve(exact)) {
        note("the summary leaves out the optimum on " + std::to_string(width) +
             " columns: " + problem);
    }
    std::cout << "\n";
    for (std::size_t i = 0; i < summaries.size(); ++i) std::cout << summaries.text(i);
    const std::string file = (fs::path(out) / ResultsLayout::SUMMARY).string();
    if (const auto error = summaries.write(file)) {
        failure(*error);
        return false;
    }
    std::cout << "Summary in " << printableText(file) << std::endl;
    return true;
}

}  // namespace stakka
