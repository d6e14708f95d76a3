// Inputs are expanded to table files first, so that a missing table is reported before any is
// scored; each table is read, checked against the game's length and scored in turn.
#include "stakka/cli/EvaluateCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>

#include "stakka/agent/ValueTableFile.h"
#include "stakka/analysis/GameAnalysis.h"
#include "stakka/analysis/IntervalRule.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

// Fills text with blanks up to width, which therefore includes the gap to the next column. A
// longer text is not cut but gets one blank after it: at width 5, "abc" gains two blanks and
// "abcdef" one.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text + (text.size() > width ? " " : "");
}

// Seeds as a short list, runs of consecutive seeds as ranges: "3", "2, 5", "1-4, 7".
std::string seedList(const std::vector<std::uint64_t>& seeds) {
    std::string text;
    for (std::size_t i = 0; i < seeds.size();) {
        // Expects ascending seeds. For 1, 2, 3, 4, 7 the run starting at index 0 extends to index
        // 3 and gives "1-4"; the next pass starts at index 4 and adds ", 7". A repeated seed ends
        // a run.
        std::size_t last = i;
        while (last + 1 < seeds.size() && seeds[last + 1] == seeds[last] + 1) ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(seeds[i]) +
                (last == i ? "" : "-" + std::to_string(seeds[last]));
        i = last + 1;
    }
    return text;
}

// What tablesOf makes of one input. A file, or a folder that holds the table itself, gives one
// path and no seeds; an empty tables list means there is nothing to score.
struct Found {
    std::vector<fs::path> tables;          // in seed order
    std::vector<std::uint64_t> untabled;  // seeds of a training folder without a table, in order
};

// The tables an input names: itself when it is a file, the table of a seed folder, or the tables
// of a training folder's seed-N folders in seed order, with the seeds whose folder holds none.
Found tablesOf(const fs::path& input) {
    std::error_code error;
    // Whatever is not a folder is taken as a table without a look at its contents; run finds out
    // when it reads it.
    if (!fs::is_directory(input, error)) return {{input}, {}};
    // A table directly in the folder settles the matter: seed-N folders beside it are not
    // searched.
    if (fs::exists(input / EvaluateCommand::TABLE_NAME, error)) {
        return {{input / EvaluateCommand::TABLE_NAME}, {}};
    }
    std::vector<std::pair<std::uint64_t, fs::path>> seeds;
    Found found;
    // If the folder cannot be opened, the error code makes this an empty range, and the caller
    // sees a folder without tables.
    for (const auto& entry : fs::directory_iterator(input, error)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        if (name.rfind("seed-", 0) != 0 || !entry.is_directory(error)) continue;
        std::uint64_t seed = 0;
        // stoull throws when no number follows the prefix or when it is too large. Such a folder
        // is passed over and is not reported as a seed without a table.
        try {
            seed = std::stoull(name.substr(5));
        } catch (const std::exception&) {
            continue;
        }
        if (fs::exists(entry.path() / EvaluateCommand::TABLE_NAME, error)) {
            seeds.emplace_back(seed, entry.path() / EvaluateCommand::TABLE_NAME);
        } else {
            found.untabled.push_back(seed);
        }
    }
    // Folder iteration has no promised order. The pairs sort by the number first, so seed 2 comes
    // before seed 10, which sorting by name would reverse.
    std::sort(seeds.begin(), seeds.end());
    // seedList joins only neighbours into ranges, so it needs these in ascending order.
    std::sort(found.untabled.begin(), found.untabled.end());
    for (const auto& [seed, path] : seeds) found.tables.push_back(path);
    return found;
}

}  // namespace

EvaluateCommand::EvaluateCommand(CLI::App& program)
    : Command(program, "evaluate",
              "Evaluate exactly the frozen policy of value tables (greedy, exploring and learning "
              "off, ties by the player's own rule): long-run rows per landing and the expected "
              "score of one game from the empty well.") {
    // Not an option: the scores, the optimum and the heading of the score column all refer to a
    // game of this length.
    settings.horizon = ContourStakka::TETROMINOLIMIT;
    settings.threads = 1;
    options()
        .add_option("TABLE", inputs,
                    "Value tables (the player's file format, as --save-table writes them), folders "
                    "of `stakka train --save-tables` or their seed-N folders")
        ->required();
    options()
        .add_option("--tolerance", settings.tolerance,
                    "Stop the value iteration once the increments spread no more than this")
        ->capture_default_str()
        ->check(positiveFinite());
    // The status 1 promised here rests on the failed flag in run, so any new path that leaves a
    // table without a figure must set it.
    options().footer(
        "Every table that can be read is scored. Exit status: 0 every table scored, 1 any table "
        "not scored (one that cannot be read, or a seed of a training folder without its "
        "table.bin, each named on standard error; the others are still scored and the mean is "
        "over them), 2 a refused value.");
}

// Works in two passes. While inputs are expanded, a missing input or one without tables ends the
// run before anything is scored; while tables are scored, a bad one is reported, skipped and
// remembered in failed.
int EvaluateCommand::run() {
    std::vector<fs::path> tables;
    bool failed = false;  // a table, or a seed's table, that gets no figure
    for (const std::string& input : inputs) {
        std::error_code error;
        if (!fs::exists(input, error)) {
            return failure("cannot open " + printableText(input) + ": no such file or folder");
        }
        const Found found = tablesOf(input);
        // A training folder whose seeds all lack a table ends here too, so the message about
        // single seeds appears only when at least one other seed has a table.
        if (found.tables.empty()) {
            return failure("no value table in " + printableText(input) + " (a folder needs " +
                           TABLE_NAME + " files in its seed-N folders: stakka train --save-tables)");
        }
        // Said before any table is scored, and the run ends in failure: a mean over the seeds
        // that have tables is not the training folder's.
        if (!found.untabled.empty()) {
            // The value failure returns is dropped on purpose here and in the scoring loop: the
            // message is wanted, but the run goes on and failed carries the outcome to the end.
            failure(printableText(input) + ": not scored, no " + TABLE_NAME + " in the folder of " +
                    (found.untabled.size() == 1 ? "seed " : "seeds ") + seedList(found.untabled) +
                    " (trained without --save-tables, stopped before the end, or a table that could "
                    "not be written)");
            failed = true;
        }
        // Tables keep the order of the inputs and repeats are not removed, so a table named twice
        // is scored twice and weighs twice in the mean.
        tables.insert(tables.end(), found.tables.begin(), found.tables.end());
    }

    const auto begin = std::chrono::steady_clock::now();
    const GameAnalysis analysis(settings);
    const double built = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin)
                             .count();
    // The divisor of every ratio printed below, both in the rows and for the mean.
    const double optimum = analysis.stationaryOptimum().horizonScore;
    // A table holds one value per code, piece type, rotation and column. With 5 types, 4 rotations
    // and 6 columns, for example, that is 120 values per code. Each factor is converted before
    // multiplying, so the product is formed in size_t.
    const std::size_t expected = static_cast<std::size_t>(analysis.table().codes()) *
                                 static_cast<std::size_t>(analysis.table().types()) *
                                 static_cast<std::size_t>(BoardGeometry::ROTATIONS) *
                                 static_cast<std::size_t>(analysis.width());
    std::cout << "Frozen policy of each table: the greedy choice with exploring and learning off, "
                 "near-ties (within 1e-05) chosen\nuniformly as the player does; scored exactly "
                 "through the transition table of `stakka optimum` (built and solved in "
              << fixedText(built, 2) << " s).\nOptimum (stationary policy): "
              << fixedText(optimum, 3) << " per " << settings.horizon << "-landing game.\n\n";
    // Starts at the length of the heading "table", so the column is never narrower than its own
    // title.
    std::size_t nameWidth = 5;
    for (const fs::path& table : tables) {
        // Names count for at most 60 characters, the same limit the rows pass to printableText, so
        // one long path cannot widen the column beyond 62 with its gap.
        nameWidth = std::max(nameWidth, std::min<std::size_t>(printableText(table.string()).size(), 60));
    }
    std::cout << padded("table", nameWidth + 2) << padded("rows/landing", 16)
              << padded("score of a " + std::to_string(settings.horizon) + "-landing game", 32)
              << padded("/ optimum", 11) << padded("codes reached", 15) << "time\n";
    std::vector<double> scores;
    for (const fs::path& table : tables) {
        // The expected length is checked while reading, so only a table with a value for every
        // placement goes on to evaluateTable.
        const auto read = ValueTableFile::read(table.string(), expected);
        if (read.status != ValueTableFile::Status::ok) {
            failure(printableText(table.string()) + ": " +
                    (read.status == ValueTableFile::Status::wrongLength
                         ? "a table of another length than the game's " + std::to_string(expected) +
                               " values"
                         : std::string("cannot be read as a value table")));
            failed = true;
            continue;
        }
        // The player never plays such a table (train --load-table refuses it): no figure for it.
        if (!std::all_of(read.values.begin(), read.values.end(),
                         [](double value) { return std::isfinite(value); })) {
            failure(printableText(table.string()) +
                    ": the table holds values that are not finite numbers");
            failed = true;
            continue;
        }
        // Started after the reading and the checks, so the time column shows the evaluation alone.
        const auto start = std::chrono::steady_clock::now();
        const AverageCostSolver::Result result = analysis.evaluateTable(read.values);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string score = fixedText(result.horizonScore, 3);
        // The error is added only when it is above zero; otherwise the score stands alone.
        if (result.horizonError > 0.0) score += " +- " + scientificText(result.horizonError, 1);
        std::cout << padded(printableText(table.string(), 60), nameWidth + 2)
                  << padded(fixedText(result.gain(), 9), 16) << padded(score, 32)
                  << padded(fixedText(result.horizonScore / optimum, 2), 11)
                  << padded(std::to_string(result.reachable.size()), 15) << fixedText(seconds, 3)
                  << " s" << (result.converged ? "" : " (the iteration did not converge)") << "\n";
        // A result that did not converge is marked in its row but still joins the mean and leaves
        // the exit status as it is.
        scores.push_back(result.horizonScore);
    }
    // A spread between tables takes at least two scores, and the interval is dereferenced below
    // without a test, so this guard has to stay.
    if (scores.size() > 1) {
        const IntervalRule rule;
        const auto interval = rule.meanInterval(scores);
        double sum = 0.0;
        for (const double value : scores) sum += value;
        // Taken over the scored tables only. Scores of 100, 110 and 120 against an optimum of 100
        // would give a mean of 110 and 1.10 times the optimum.
        const double mean = sum / static_cast<double>(scores.size());
        std::cout << "\nmean over " << scores.size() << " tables: " << fixedText(mean, 1) << " ("
                  << rule.name() << " " << fixedText(interval->low, 1) << " to "
                  << fixedText(interval->high, 1) << "), " << fixedText(mean / optimum, 2)
                  << " times the optimum\n";
    }
    return failed ? 1 : 0;
}

}  // namespace stakka
