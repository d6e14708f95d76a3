// Inputs are expanded to table files first, so that a missing table is reported before any is
// scored; each table is read, checked against the lengths of the coded widths the well allows and
// scored, several tables at once over the one transition table, which only ever is read.
#include "stakka/cli/EvaluateCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/agent/ValueTableFile.h"
#include "stakka/analysis/GameAnalysis.h"
#include "stakka/analysis/IntervalRule.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/learn/LearnerCatalog.h"
#include "stakka/learn/NpyFile.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/platform/JoiningThread.h"
#include "stakka/platform/MemoryLimit.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

struct Found {
    std::vector<fs::path> tables;         // in seed order
    std::vector<std::uint64_t> untabled;  // seeds of a training folder without a table, in order
    std::vector<std::string> refused;     // seeds whose folder cannot be trusted, one line each
};

// The tables an input names: itself when it is a file, the table of a seed folder, or the tables
// of a training folder's seeds in seed order. A training folder's seeds are those of its seed-N
// folders, of its scores.csv and of its records, so that a seed whose folder is gone is missed
// aloud; a seed folder that is a link or a file, or whose record names another seed, is refused
// (a link could make one table count for two seeds).
Found tablesOf(const fs::path& input) {
    std::error_code error;
    if (!fs::is_directory(input, error)) return {{input}, {}, {}};
    // A seed's table: the player's (and its twin's) table.bin, a table learner's table.npy.
    for (const char* name : {ResultsLayout::TABLE, NpyFile::TABLE_NAME}) {
        if (fs::exists(input / name, error)) return {{input / name}, {}, {}};
    }
    std::set<std::uint64_t> seeds;
    std::ifstream scores(input / ResultsLayout::SCORES);
    for (std::string line; std::getline(scores, line);) {
        if (const auto row = ResultsLayout::scoresRow(line)) seeds.insert(row->seed);
    }
    for (const auto& entry : fs::directory_iterator(input, error)) {
        // The folders stakka train names: not a seed-007 or seed-7x of another hand.
        if (const auto named = ResultsLayout::seedOf(entry.path().filename().string()))
            seeds.insert(*named);
    }
    Found found;
    for (const std::uint64_t seed : seeds) {
        const fs::path folder = ResultsLayout::seedFolder(input, seed);
        const std::string shown = printableText(folder.string());
        const fs::file_status status = fs::symlink_status(folder, error);
        if (fs::exists(status) && !fs::is_directory(status)) {
            found.refused.push_back(shown +
                                    " is a link or a file, not a seed folder of stakka train: "
                                    "not scored");
            continue;
        }
        std::ifstream in(folder / ResultsLayout::RECORD, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string problem;
        if (const auto record = in ? RunRecord::parse(text.str(), problem) : std::nullopt;
            record && record->seed != seed) {
            found.refused.push_back(shown + ": its run.json is of seed " +
                                    std::to_string(record->seed) + ", not " + std::to_string(seed) +
                                    ": not scored");
            continue;
        }
        if (fs::is_regular_file(folder / ResultsLayout::TABLE, error)) {
            found.tables.push_back(folder / ResultsLayout::TABLE);
        } else if (fs::is_regular_file(folder / NpyFile::TABLE_NAME, error)) {
            found.tables.push_back(folder / NpyFile::TABLE_NAME);
        } else {
            found.untabled.push_back(seed);
        }
    }
    return found;
}

// What scoring one table gave: its line, or the problem that left it without a figure.
struct Scored {
    std::string line;
    double score = 0.0;
    std::optional<std::string> problem;  // said on standard error, the exit status 1
    std::exception_ptr error;            // anything else, thrown again by the command
};

// Tables scored at once: one per processor, no more than there are tables, and no more than half
// the memory free holds, each with its values and the iteration's arrays over every board code.
std::size_t scoringJobs(const std::vector<fs::path>& tables, int width) {
    std::uint64_t largest = 0;
    for (const fs::path& table : tables) {
        std::error_code error;
        const std::uintmax_t bytes = fs::file_size(table, error);
        if (!error) largest = std::max<std::uint64_t>(largest, bytes);
    }
    const std::uint64_t perTable = largest + 64 * (std::uint64_t{1} << (2 * width));
    std::size_t jobs = std::min<std::size_t>(Command::processors(), tables.size());
    if (const auto free = availableMemoryBytes()) {
        jobs = std::min<std::size_t>(jobs, std::max<std::uint64_t>(1, *free / 2 / perTable));
    }
    return std::max<std::size_t>(jobs, 1);
}

// Reads one table, checks it against the lengths of the coded widths the well allows (codedWidth:
// the one the command insists on, 0 for none) and scores it on solverThreads threads. Safe from
// several threads at once.
// The learner, and its settings, of a table learner's .npy table: those of the run record beside
// it; none, with the problem in it, when there is none or it cannot be read.
std::optional<TrainingRun::Settings> learnerOf(const fs::path& table, std::string& problem) {
    const fs::path record = table.parent_path() / ResultsLayout::RECORD;
    std::ifstream in(record, std::ios::binary);
    if (!in) {
        problem =
            "a .npy table is scored by the learner its seed's run.json names, and there is "
            "no " +
            printableText(record.string());
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string unread;
    const auto read = RunRecord::parse(text, unread);
    if (!read) {
        problem = printableText(record.string()) + " cannot be read: " + unread;
        return std::nullopt;
    }
    return read->run;
}

// The greedy policy of a table learner's table, ties broken as the learner breaks them, with its
// width (the coded width column); none with the problem.
std::optional<Policy> learnerPolicy(const fs::path& table, const GameAnalysis& analysis,
                                    std::string& problem) {
    const auto settings = learnerOf(table, problem);
    if (!settings) return std::nullopt;
    const auto array = NpyFile::read(table, problem);
    if (!array) return std::nullopt;
    if (settings->width != analysis.width()) {
        problem = "a table of a well of " + std::to_string(settings->width) +
                  " columns, played on that well only (--width " + std::to_string(settings->width) +
                  ")";
        return std::nullopt;
    }
    if (const auto wrong = LearnerCatalog::tableProblem(*settings, array->shape, array->values)) {
        problem = *wrong;
        return std::nullopt;
    }
    try {
        return LearnerCatalog::greedyPolicy(*settings, analysis.table(), array->values);
    } catch (const std::invalid_argument& error) {
        problem = error.what();
        return std::nullopt;
    }
}

Scored score(const fs::path& table, const GameAnalysis& analysis,
             const std::vector<int>& codedWidths, int codedWidth, double optimum, bool wide,
             std::size_t nameWidth, int solverThreads) {
    constexpr int pieceTypes = TwoSource::PIECETYPES;
    const int width = analysis.width();
    Scored scored;
    std::optional<AverageCostSolver::Result> evaluated;
    int coded = width;
    const auto start = std::chrono::steady_clock::now();
    if (table.extension() == ".npy") {
        std::string problem;
        const auto policy = learnerPolicy(table, analysis, problem);
        if (!policy) {
            scored.problem = printableText(table.string()) + ": " + problem;
            return scored;
        }
        evaluated = analysis.evaluate(*policy);
    } else {
        // Each coded width in turn: a file of another length is refused before its values are
        // read, so at most one width reads them.
        ValueTableFile::ReadResult read{ValueTableFile::Status::wrongLength, {}};
        for (const int c : codedWidths) {
            read = ValueTableFile::read(
                table.string(),
                static_cast<std::size_t>(ContourRLGuru::tableEntries(c, pieceTypes)));
            coded = c;
            if (read.status != ValueTableFile::Status::wrongLength) break;
        }
        if (read.status != ValueTableFile::Status::ok) {
            std::string problem = "cannot be read as a value table";
            if (read.status == ValueTableFile::Status::wrongLength) {
                const auto entries = [&](int c) {
                    return std::to_string(ContourRLGuru::tableEntries(c, pieceTypes));
                };
                problem =
                    codedWidth != 0 ? "a table of another length than the " + entries(codedWidth) +
                                          " values of coded width " + std::to_string(codedWidth)
                    : !wide ? "a table of another length than the game's " + entries(6) + " values"
                            : "a table of another length than those of coded widths 6 to " +
                                  std::to_string(width) + " (" + entries(6) + " values for " +
                                  "6, 4^C x 5 x 4 x C for C)";
            }
            scored.problem = printableText(table.string()) + ": " + problem;
            return scored;
        }
        // The player never plays such a table (train --load-table refuses it): no figure for it.
        if (!std::all_of(read.values.begin(), read.values.end(),
                         [](double value) { return std::isfinite(value); })) {
            scored.problem = printableText(table.string()) +
                             ": the table holds values that are not finite numbers";
            return scored;
        }
        // A table of a narrower coded width needs the table of its sub-wells, built on first use:
        // one that cannot be held leaves this table without a figure.
        try {
            evaluated = analysis.evaluateTable(read.values, coded, solverThreads);
        } catch (const std::runtime_error& error) {
            scored.problem = printableText(table.string()) + ": " + error.what();
            return scored;
        }
    }
    const AverageCostSolver::Result& result = *evaluated;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string figure = fixedText(result.horizonScore, 3);
    if (result.horizonError > 0.0) figure += " +- " + scientificText(result.horizonError, 1);
    std::ostringstream line;
    line << paddedText(printableText(table.string(), 60), nameWidth + 2)
         << (wide ? paddedText(std::to_string(coded), 7) : "")
         << paddedText(fixedText(result.gain(), 9), 16) << paddedText(figure, 32)
         << paddedText(fixedText(result.horizonScore / optimum, 2), 11)
         << paddedText(std::to_string(result.reachable.size()), 15) << fixedText(seconds, 3) << " s"
         << (result.converged ? "" : " (the iteration did not converge)") << "\n";
    scored.line = line.str();
    scored.score = result.horizonScore;
    return scored;
}

// The mean of the tables' scores with its interval, and as a multiple of the optimum.
void printMean(const std::vector<double>& scores, double optimum) {
    const IntervalRule rule;
    const auto interval = rule.meanInterval(scores);
    double sum = 0.0;
    for (const double value : scores) sum += value;
    const double mean = sum / static_cast<double>(scores.size());
    std::cout << "\nmean over " << scores.size() << " tables: " << fixedText(mean, 1) << " ("
              << rule.name() << " " << fixedText(interval->low, 1) << " to "
              << fixedText(interval->high, 1) << "), " << fixedText(mean / optimum, 2)
              << " times the optimum\n";
}

}  // namespace

EvaluateCommand::EvaluateCommand(CLI::App& program)
    : Command(program, "evaluate",
              "Evaluate exactly the frozen policy of value tables (greedy, exploring and learning "
              "off, ties by the player's own rule): long-run rows per landing and the expected "
              "score of one game from the empty well."),
      width(ContourStakka::FULLWIDTH) {
    options()
        .add_option("TABLE", inputs,
                    "Value tables (the player's file format, as --save-table writes them; a table "
                    "learner's table.npy in its seed-N folder, whose run.json names the learner), "
                    "folders of `stakka train --save-tables` or their seed-N folders")
        ->required();
    addTolerance(tolerance,
                 "Stop the value iteration once the increments spread no more than this");
    addWidth(width, "Columns of the well the tables are played on",
             "; a table of a narrower coded width rates it by sub-wells of its width, as the "
             "player does (the transition table of 10 columns takes about 2.3 GB)");
    options()
        .add_option("--coded-width", codedWidth,
                    "The coded width every table must have, 6 to --width [default: each table's "
                    "own, as its length gives]")
        ->type_name("C")
        ->check(integerIn(ContourStakka::MINFULLWIDTH, ContourStakka::MAXFULLWIDTH));
    options().footer(
        "Every table that can be read is scored. Exit status: 0 every table scored, 1 any table "
        "not scored (one that cannot be read, or a seed of a training folder without its "
        "table.bin or table.npy, each named on standard error; the others are still scored and "
        "the mean is over them), 2 a refused value. A table learner's table is played by its "
        "greedy rule, ties broken as that learner breaks them (the first of the best).");
}

std::optional<std::string> EvaluateCommand::collect(std::vector<fs::path>& tables,
                                                    bool& failed) const {
    for (const std::string& input : inputs) {
        std::error_code error;
        if (!fs::exists(input, error)) {
            return "cannot open " + printableText(input) + ": no such file or folder";
        }
        const Found found = tablesOf(input);
        for (const std::string& problem : found.refused) {
            failure(problem);
            failed = true;
        }
        if (found.tables.empty()) {
            return "no value table in " + printableText(input) + " (a folder needs " +
                   ResultsLayout::TABLE +
                   " files in its seed-N folders: stakka train --save-tables)";
        }
        // Said before any table is scored, and the run ends in failure: a mean over the seeds
        // that have tables is not the training folder's.
        if (!found.untabled.empty()) {
            failure(printableText(input) + ": not scored, no " + ResultsLayout::TABLE +
                    " in the folder of " + (found.untabled.size() == 1 ? "seed " : "seeds ") +
                    rangesText(found.untabled) +
                    " (trained without --save-tables, stopped before the end, a table that could "
                    "not be written, or a seed of scores.csv whose folder is gone)");
            failed = true;
        }
        tables.insert(tables.end(), found.tables.begin(), found.tables.end());
    }
    return std::nullopt;
}

void EvaluateCommand::printIntroduction(double built, double optimum, int horizon) const {
    const bool wide = width != ContourStakka::FULLWIDTH;
    if (!wide) {
        std::cout << "Frozen policy of each table: the greedy choice with exploring and learning "
                     "off, near-ties (within 1e-05) chosen\nuniformly as the player does; scored "
                     "exactly through the transition table of `stakka optimum` (built and solved "
                     "in "
                  << fixedText(built, 2) << " s).\n";
    } else {
        std::cout << "Frozen policy of each table on a well of " << width
                  << " columns: the greedy choice with exploring and learning off,\nnear-ties "
                     "(within 1e-05) chosen uniformly as the player does; a table of a narrower "
                     "coded width\nrates each placement in the sub-wells of its width that hold "
                     "it and keeps the best value. Scored\nexactly through the transition table "
                     "of `stakka optimum --width "
                  << width << "` (built and solved in " << fixedText(built, 2) << " s).\n";
    }
    std::cout << "Optimum (stationary policy): " << fixedText(optimum, 3) << " per " << horizon
              << "-landing game.\n\n";
}

int EvaluateCommand::run() {
    constexpr int pieceTypes = TwoSource::PIECETYPES;
    if (codedWidth != 0) {
        if (const auto problem =
                ContourRLGuru::tableProblem(width, codedWidth, pieceTypes, std::nullopt)) {
            return usageError("--coded-width " + std::to_string(codedWidth) + ": " + *problem);
        }
    }
    // Checked before any table is read: the analysis is what every figure needs.
    if (const auto problem = TransitionTables::memoryProblem(
            width, codedWidth != 0 ? std::optional(codedWidth) : std::nullopt)) {
        return failure(*problem);
    }
    std::vector<fs::path> tables;
    bool failed = false;  // a table, or a seed's table, that gets no figure
    if (const auto problem = collect(tables, failed)) return failure(*problem);

    const auto begin = std::chrono::steady_clock::now();
    const GameAnalysis analysis(GameAnalysis::settingsFor(width, tolerance), width);
    const int horizon = analysis.settings().horizon;
    const double built =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double optimum = analysis.stationaryOptimum().horizonScore;
    // The coded widths a table may have, narrowest first.
    std::vector<int> codedWidths;
    for (int c = ContourStakka::MINFULLWIDTH; c <= width; ++c) {
        if (codedWidth == 0 || c == codedWidth) codedWidths.push_back(c);
    }
    const bool wide = width != ContourStakka::FULLWIDTH;
    printIntroduction(built, optimum, horizon);
    std::size_t nameWidth = 5;
    for (const fs::path& table : tables) {
        nameWidth =
            std::max(nameWidth, std::min<std::size_t>(printableText(table.string()).size(), 60));
    }
    std::cout << paddedText("table", nameWidth + 2) << (wide ? paddedText("coded", 7) : "")
              << paddedText("rows/landing", 16)
              << paddedText("score of a " + std::to_string(horizon) + "-landing game", 32)
              << paddedText("/ optimum", 11) << paddedText("codes reached", 15) << "time\n";
    // The tables are scored on worker threads at once, as many as the processors and the memory
    // allow, each taking the next table in turn; their lines are printed here in the inputs'
    // order as soon as each is ready.
    const std::size_t jobs = scoringJobs(tables, width);
    const int solverThreads = std::max(1, static_cast<int>(processors() / jobs));
    std::vector<std::optional<Scored>> results(tables.size());  // guarded by resultsLock
    std::mutex resultsLock;
    std::condition_variable ready;
    std::atomic<std::size_t> nextTable{0};
    const auto work = [&] {
        for (std::size_t i = nextTable++; i < tables.size(); i = nextTable++) {
            Scored scored;
            try {
                scored = score(tables[i], analysis, codedWidths, codedWidth, optimum, wide,
                               nameWidth, solverThreads);
            } catch (...) {
                scored.error = std::current_exception();
            }
            {
                std::lock_guard hold(resultsLock);
                results[i] = std::move(scored);
            }
            ready.notify_all();
        }
    };
    std::vector<double> scores;
    {
        std::vector<JoiningThread> workers;
        for (std::size_t j = 0; j < jobs; ++j) workers.emplace_back(work);
        for (std::size_t i = 0; i < tables.size(); ++i) {
            Scored scored;
            {
                std::unique_lock hold(resultsLock);
                ready.wait(hold, [&] { return results[i].has_value(); });
                scored = std::move(*results[i]);
            }
            if (scored.error) {
                nextTable = tables.size();  // the others stop after their current table
                std::rethrow_exception(scored.error);
            }
            if (scored.problem) {
                failure(*scored.problem);
                failed = true;
                continue;
            }
            std::cout << scored.line << std::flush;
            scores.push_back(scored.score);
        }
    }
    if (scores.size() > 1) printMean(scores, optimum);
    return failed ? 1 : 0;
}

}  // namespace stakka
