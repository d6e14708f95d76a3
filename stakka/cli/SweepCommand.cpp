// The points run as `stakka train` processes of this very program (/proc/self/exe), so a point of
// the grid is trained exactly as `stakka train` trains it, locally or as a Slurm task.
#include "stakka/cli/SweepCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "stakka/analysis/TextFormat.h"
#include "stakka/cli/StopSignals.h"
#include "stakka/experiment/GridRun.h"
#include "stakka/experiment/Provenance.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

// The lines of a failed point's output repeated on standard error.
constexpr std::size_t SHOWN_LINES = 20;

// Splits the whole text first and then starts at the line that leaves count of them: 25 lines with
// a count of 20 start at index 5. The comparison before the subtraction keeps the unsigned index
// from wrapping when there are fewer lines than count, in which case all are shown. Empty text
// gives an empty string.
std::string lastLines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string shown;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        shown += "  " + printableText(lines[i]) + "\n";
    }
    return shown;
}

// The grid's progress line: points and seeds done, and the time left at the pace of the games
// played since the start.
std::string progressLine(const GridRun::Progress& now,
                         std::chrono::steady_clock::time_point begin) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The carriage return makes each call overwrite the line drawn before it, so the text must not
    // contain a line break.
    std::string line = "\rpoints " + std::to_string(now.pointsDone) + "/" +
                       std::to_string(now.points) + ", seeds " + std::to_string(now.seedsDone) +
                       "/" + std::to_string(now.seeds);
    // Games already done when the run began are taken out, since a resumed grid did not spend any
    // of the elapsed time on them. With 100 games at the start, 300 done, 900 in all and 60
    // seconds elapsed, 200 were played and 600 remain, which gives 60 * 600 / 200 = 180 seconds.
    const std::int64_t played = now.gamesDone - now.gamesAtStart;
    // No estimate appears until a game has been played, which also keeps the division from having
    // a zero divisor.
    if (played > 0) {
        line += ", about " +
                durationText(elapsed * static_cast<double>(now.games - now.gamesDone) /
                             static_cast<double>(played)) +
                " left";
    }
    // The escape sequence erases to the end of the line, so a shorter text leaves nothing of a
    // longer one behind it.
    return line + "\x1b[K";
}

}  // namespace

// The parser keeps references to the members bound here and fills them during parsing, so the
// object must stay at its address until then. Only simple checks are left to the parser; the grid,
// seeds, jobs and setting texts are stored as typed and checked in run.
SweepCommand::SweepCommand(CLI::App& program)
    : Command(program, "sweep",
              "Train a grid of configurations, each grid point as stakka train trains it into a "
              "folder of its own under --out, the points on the machine's processors at once; "
              "--print-slurm prints the same grid as a Slurm job array.") {
    CLI::App& app = options();
    app.add_option("--grid", axes,
                   "An axis of the grid, SETTING=VALUE[,VALUE...] (e.g. gamma=0.5,0.8,0.95); "
                   "repeated, the grid is every combination, the first axis varying slowest")
        ->type_name("AXIS");
    app.add_option("--grid-file", gridFile,
                   "A CSV file of grid points instead: a header naming settings (and optionally "
                   "seeds), then one line per point; blank lines and lines starting with # are "
                   "skipped")
        ->type_name("FILE");
    app.add_option("--seeds", seeds,
                   "The seeds of every point, a range A-B or a count N (seeds 1-N); a grid file's "
                   "seeds column overrides it")
        ->type_name("SEEDS");
    addJobs(jobs, "Processors used at once over the whole grid");
    app.add_option("--out", out,
                   "Folder of the grid: one results folder per point, named by its settings "
                   "(gamma=0.5,alpha=0.1); new or empty unless resuming")
        ->type_name("DIR")
        ->required();
    app.add_flag("--resume", resume,
                 "Continue a stopped or killed grid: finished seeds are kept, the rest played");
    app.add_flag("--print-slurm", printSlurm,
                 "Print the grid as a Slurm job script (one array task per point, each running "
                 "this command with --point) instead of running it");
    // The range starts at 1, so a value given by the user can never be 0, which the other methods
    // read as "every point".
    app.add_option("--point", point, "Run only grid point K (1 is the first), as a Slurm task does")
        ->type_name("K")
        ->check(CLI::Range(std::size_t{1}, SweepGrid::MAXPOINTS));
    app.add_flag("--exact-eval", exactEval, "Evaluate every seed's final table exactly, as train");
    app.add_flag("--save-tables", saveTables, "Keep every seed's final table, as train");
    const auto settings = SettingDescriptor::all();
    // The vector gets its full size before the loop, because each option holds a reference to its
    // element; growing it afterwards could move the strings and leave those references dangling.
    settingTexts.resize(settings.size());
    for (std::size_t i = 0; i < settings.size(); ++i) {
        app.add_option(settings[i].flag, settingTexts[i],
                       std::string(settings[i].help) + " (every point; not with a --grid of it)")
            ->type_name(settings[i].typeName);
    }
    app.footer(
        "Every point trains as `stakka train` does (see its --help) into DIR/NAME, NAME its grid "
        "values. Progress (points and seeds done, time left) goes to standard error on a "
        "terminal. Exit status: 0 every point done, 1 or 2 the status of a point that failed, "
        "128 + the signal when stopped (--resume continues).");
}

// Checks go from the base settings to the source of the grid, the seeds, the grid itself and last
// the rules that need a finished grid. On every refusal the result is empty and problem holds the
// text that run passes to usageError.
std::optional<SweepGrid> SweepCommand::readGrid(std::string& problem) const {
    const auto settings = SettingDescriptor::all();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settingTexts[i].empty()) continue;
        // The value is parsed only to refuse a bad one early; the text itself is what gets passed
        // on to the train processes, and tasksOf later relies on this check when it parses again.
        const auto value = settings[i].parse(settingTexts[i]);
        if (!value || !settings[i].allows(*value)) {
            problem = std::string(settings[i].flag) + " " + printableText(settingTexts[i]) + ": " +
                      settings[i].refusal();
            return std::nullopt;
        }
    }
    // The two sides are equal exactly when both sources are given or both are missing, so one
    // comparison refuses both cases.
    if (axes.empty() == gridFile.empty()) {
        problem = "give the grid as --grid axes or as one --grid-file, not both or neither";
        return std::nullopt;
    }
    // Without --seeds this range only gives fromFile something to start from; a grid made of axes
    // is refused below before it would use it.
    std::optional<SeedRange> range = SeedRange{1, 1};
    if (!seeds.empty()) {
        range = SweepGrid::seedsOf(seeds);
        if (!range) {
            problem = "--seeds " + printableText(seeds) +
                      ": a range A-B of whole numbers with A <= B, or a count N (seeds 1-N), of "
                      "at most " +
                      std::to_string(SweepGrid::MAXSEEDS) + " seeds";
            return std::nullopt;
        }
    }
    std::optional<SweepGrid> grid;
    if (!axes.empty()) {
        if (seeds.empty()) {
            problem = "--seeds: give the seeds of every point (A-B, or a count N)";
            return std::nullopt;
        }
        grid = SweepGrid::fromAxes(axes, *range, problem);
    } else {
        std::ifstream file(gridFile, std::ios::binary);
        if (!file) {
            problem = "--grid-file " + printableText(gridFile) + ": cannot be read";
            return std::nullopt;
        }
        const std::string text{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
        grid = SweepGrid::fromFile(text, *range, problem);
        if (!grid) {
            // The reason written by fromFile is kept and the file's name is put in front of it. A
            // refusal by fromAxes has no such prefix and leaves through the check after this
            // branch.
            problem = "--grid-file " + printableText(gridFile) + ": " + problem;
            return std::nullopt;
        }
        const bool seedsColumn = text.find("seeds") != std::string::npos;
        if (seeds.empty() && !seedsColumn) {
            problem = "--seeds: the grid file has no seeds column; give the seeds of every point";
            return std::nullopt;
        }
    }
    if (!grid) return grid;
    // A setting may come from the grid or from its own flag, but not from both. Looking at the
    // first point is enough as long as all points of a grid set the same settings.
    for (const GridPoint::Value& value : grid->points().front().values) {
        // The difference of the two pointers is the index of the setting, which holds only because
        // value.setting points into the array returned by SettingDescriptor::all(). A pointer to
        // the third descriptor gives 2, the place of its text in settingTexts.
        const auto index = static_cast<std::size_t>(value.setting - settings.data());
        if (!settingTexts[index].empty()) {
            problem = std::string(value.setting->flag) + ": the grid sets " + value.setting->key +
                      " already; give it in one place";
            return std::nullopt;
        }
    }
    // This can be checked only once the grid is known. With 12 points, 12 passes and 13 is
    // refused; 0, meaning every point, always passes.
    if (point > grid->points().size()) {
        problem = "--point " + std::to_string(point) + ": the grid has " +
                  countText(grid->points().size(), "point");
        return std::nullopt;
    }
    return grid;
}

std::vector<std::string> SweepCommand::commonArguments() const {
    std::vector<std::string> arguments;
    const auto settings = SettingDescriptor::all();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        // A setting that was not given is left out instead of being passed with a value, so the
        // choice of its default stays with train.
        if (settingTexts[i].empty()) continue;
        arguments.emplace_back(settings[i].flag);
        arguments.push_back(settingTexts[i]);
    }
    if (exactEval) arguments.emplace_back("--exact-eval");
    if (saveTables) arguments.emplace_back("--save-tables");
    return arguments;
}

// Rebuilds the command line from the parsed options, leaving out --jobs, --point and --resume
// because the script's last line supplies them for each task. The array runs from 1 to the number
// of points, matching the 1-based --point.
std::string SweepCommand::slurmScript(const SweepGrid& grid) const {
    std::error_code error;
    // When the link cannot be read the script falls back on the plain name, which the shell then
    // has to find through PATH.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    std::vector<std::string> words{error ? std::string("stakka") : program.string(), "sweep"};
    for (const std::string& axis : axes) words.insert(words.end(), {"--grid", axis});
    if (!gridFile.empty()) {
        // Paths are made absolute here, and for --out below, so that the script means the same
        // files whatever folder it is started from.
        words.insert(words.end(), {"--grid-file", fs::absolute(gridFile).lexically_normal()});
    }
    if (!seeds.empty()) words.insert(words.end(), {"--seeds", seeds});
    const std::vector<std::string> common = commonArguments();
    words.insert(words.end(), common.begin(), common.end());
    words.insert(words.end(), {"--out", fs::absolute(out).lexically_normal().string()});
    // A task asks for no more processors than the largest seed count of any point, nor more than
    // --jobs allows: with at most 3 seeds and 8 jobs it asks for 3, with 10 seeds and 8 jobs for
    // 8. run has already refused an unreadable --jobs, so the fallback of 1 does not come into
    // play there.
    std::uint64_t most = 1;
    for (const GridPoint& one : grid.points()) most = std::max(most, one.seeds.count());
    const int cpus = static_cast<int>(
        std::min<std::uint64_t>(most, static_cast<std::uint64_t>(jobsOf(jobs).value_or(1))));
    const std::size_t points = grid.points().size();
    // The script always passes --resume, which is what lets a requeued task go on from its
    // finished seeds. Because of exec the sweep takes the place of the shell, so signals reach it
    // directly and its status becomes that of the task.
    return "#!/usr/bin/env bash\n"
           "# The grid of " +
           countText(points, "point") +
           " as a Slurm job array: task K trains grid point K on the task's processors, into the\n"
           "# same folder and with the same files as the local `stakka sweep` run of this grid; "
           "a requeued\n# task resumes. Submit with: sbatch THIS-FILE\n"
           "#SBATCH --job-name=stakka-sweep\n"
           "#SBATCH --array=1-" +
           std::to_string(points) +
           "\n"
           "#SBATCH --ntasks=1\n"
           "#SBATCH --cpus-per-task=" +
           std::to_string(cpus) +
           "\n"
           "#SBATCH --requeue\n"
           "#SBATCH --output=slurm-%A_%a.out\n"
           "set -euo pipefail\n"
           "exec " +
           Provenance::commandLineOf(words) +
           " \\\n    --point \"$SLURM_ARRAY_TASK_ID\" --jobs \"${SLURM_CPUS_PER_TASK:-1}\" "
           "--resume\n";
}

std::optional<std::string> SweepCommand::outProblem() const {
    std::error_code error;
    // A single point skips the check as well as a resumed grid does, because the tasks of an array
    // share the folder and a later one finds the folders of earlier ones in it. A folder that does
    // not exist yet is accepted and is created by run.
    if (resume || point != 0 || !fs::exists(out, error)) return std::nullopt;
    if (!fs::is_directory(out, error)) {
        return "--out " + printableText(out) + ": exists and is not a folder";
    }
    // An iterator over an empty folder equals the end iterator, so a difference means there is at
    // least one entry.
    if (fs::directory_iterator(out, error) != fs::directory_iterator()) {
        return "--out " + printableText(out) +
               ": the folder already holds files; a grid goes only into a new or empty folder, so "
               "nothing is overwritten (--resume continues a stopped grid)";
    }
    return std::nullopt;
}

// Expects settings that readGrid has accepted, and a point within the grid or 0. Each task keeps
// its index in the grid, because with --point its place in the returned list is a different
// number.
std::vector<SweepCommand::PointTask> SweepCommand::tasksOf(const SweepGrid& grid) const {
    const std::vector<std::string> common = commonArguments();
    const auto settings = SettingDescriptor::all();
    std::vector<PointTask> tasks;
    for (std::size_t p = 0; p < grid.points().size(); ++p) {
        // The index counts from 0 and --point from 1, so --point 3 keeps only index 2.
        if (point != 0 && p + 1 != point) continue;
        const GridPoint& one = grid.points()[p];
        // The point's script, for its games per seed: the base settings, then its own values.
        TrainingRun::Settings script;
        for (std::size_t i = 0; i < settings.size(); ++i) {
            if (!settingTexts[i].empty()) {
                // The parse result is dereferenced without a test, which is valid only because
                // readGrid has refused every text that does not parse.
                settings[i].set(script, *settings[i].parse(settingTexts[i]));
            }
        }
        // The point's own values go on top of the base settings, the same order in which the
        // arguments below are put together.
        for (const GridPoint::Value& value : one.values) value.setting->set(script, value.value);
        GridRun::Task task;
        task.out = fs::path(out) / one.name;
        task.arguments = {"train"};
        task.arguments.insert(task.arguments.end(), common.begin(), common.end());
        const std::vector<std::string> own = SweepGrid::trainArguments(one);
        task.arguments.insert(task.arguments.end(), own.begin(), own.end());
        // The flag is handed down to each train process, since it is the one that has to continue
        // the seeds in its folder.
        if (resume) task.arguments.emplace_back("--resume");
        task.arguments.insert(task.arguments.end(), {"--out", task.out.string()});
        task.seeds = one.seeds.count();
        // At least one game per seed is counted, so no task enters the progress figures with zero
        // games.
        task.gamesPerSeed = std::max<std::int64_t>(1, ResultsLayout::scriptGames(script));
        tasks.push_back({std::move(task), p});
    }
    return tasks;
}

// Both callbacks capture local variables by reference, which works because gridRun.run returns
// before they go out of scope. A finished task arrives as an index into points and tasks, which
// therefore have to keep the same order.
int SweepCommand::play(const fs::path& program, int processors, const SweepGrid& grid,
                       const std::vector<PointTask>& points) const {
    std::vector<GridRun::Task> tasks;
    for (const PointTask& one : points) tasks.push_back(one.task);
    GridRun gridRun({program, processors}, tasks);
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    bool progressShown = false;
    // The progress line has no line break, so it is erased before other text is written; otherwise
    // that text would start in the middle of it. Without a terminal nothing was drawn, and no
    // escape sequence reaches a log.
    const auto clearProgress = [&] {
        if (progressShown) std::cerr << "\r\x1b[K" << std::flush;
        progressShown = false;
    };
    const auto begin = std::chrono::steady_clock::now();
    int worst = 0;
    std::size_t failed = 0;
    const std::size_t count = grid.points().size();
    {
        // The handlers are in place only inside this block, while the grid runs. The signal's
        // number outlives the object, which is why it can still be read after the block.
        StopSignals signals;
        bool stopAsked = false;
        gridRun.run(
            [&] {
                // The flag makes sure the grid is interrupted once, although this callback keeps
                // running while the processes end. The test stands before the terminal check, so a
                // sweep without a terminal stops too.
                if (!stopAsked && StopSignals::received() != 0) {
                    stopAsked = true;
                    gridRun.interrupt();
                }
                if (!terminal) return;
                std::cerr << progressLine(gridRun.progress(), begin) << std::flush;
                progressShown = true;
            },
            [&](const GridRun::Finished& finished) {
                clearProgress();
                // Translates the task index to the grid index: with --point 3 the only task is
                // number 0, its point is 2, and the message says point 3.
                const std::size_t p = points[finished.task].point;
                const std::string which = "point " + std::to_string(p + 1) + "/" +
                                          std::to_string(count) + " (" + grid.points()[p].name +
                                          ")";
                if (finished.status == 0) {
                    std::cout << "Done " << which << ": "
                              << countText(tasks[finished.task].seeds, "seed") << " in "
                              << fixedText(finished.seconds, 1) << " s on "
                              << countText(finished.jobs, "processor") << std::endl;
                    return;
                }
                // Status 143, which is 128 + SIGTERM, counts as stopped only if this process has
                // itself received a signal. A train process terminated on its own falls through
                // and is reported as failed.
                if (StopSignals::received() != 0 && finished.status == 128 + SIGTERM) {
                    std::cout << "Stopped " << which << std::endl;
                    return;
                }
                ++failed;
                // Statuses are capped at 2, so a point ending with 139 counts as 2, and the
                // largest capped value becomes the status of the sweep.
                worst = std::max(worst, std::min(finished.status, 2));
                std::cerr << "stakka sweep: " << which << " ended with status " << finished.status
                          << "; its last lines:\n"
                          << lastLines(finished.output, SHOWN_LINES);
            },
            std::chrono::milliseconds(200));
    }
    clearProgress();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // A stop takes precedence over failed points, so the status says the grid is incomplete: 130
    // for SIGINT and 143 for SIGTERM.
    if (const int number = StopSignals::received(); number != 0) {
        std::cerr << "stakka sweep: stopped by " << (number == SIGINT ? "SIGINT" : "SIGTERM")
                  << " after " << fixedText(seconds, 1)
                  << " s; the seeds finished are kept, --resume plays the rest\n";
        return 128 + number;
    }
    if (failed > 0) {
        std::cerr << "stakka sweep: " << failed << " of " << countText(tasks.size(), "point")
                  << " failed\n";
        // Keeps a grid with failures from returning 0, which worst would still hold if no failed
        // status was above zero.
        return worst == 0 ? 1 : worst;
    }
    std::cout << "Swept " << countText(tasks.size(), "grid point") << " in "
              << fixedText(seconds, 1) << " s into " << printableText(out) << "; stakka curve "
              << printableText(out) << "/* draws them" << std::endl;
    return 0;
}

// Everything that can be refused is checked before the first process starts. Bad arguments go
// through usageError, while trouble with the file system goes through failure.
int SweepCommand::run() {
    std::string problem;
    const std::optional<SweepGrid> grid = readGrid(problem);
    if (!grid) return usageError(problem);
    const std::optional<int> chosen = jobsOf(jobs);
    if (!chosen) {
        return usageError("--jobs " + printableText(jobs) +
                          ": the processors used at once are a whole number from 1 to " +
                          std::to_string(MAXJOBS));
    }
    const int processors = *chosen;
    // Printing the script comes before the checks and creation of --out, so it neither needs a
    // free folder nor leaves one behind.
    if (printSlurm) {
        std::cout << slurmScript(*grid);
        return 0;
    }
    if (const auto refused = outProblem()) return usageError(*refused);
    std::error_code error;
    // An existing folder is no error here, so resumed grids and array tasks sharing one folder
    // pass.
    fs::create_directories(out, error);
    if (error) return failure("--out " + printableText(out) + ": " + error.message());
    // Unlike in slurmScript there is no fallback: without the path of the running program the
    // points cannot be started from this same executable, so the command ends.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return failure("cannot find this program's own file: " + error.message());

    const std::vector<PointTask> tasks = tasksOf(*grid);
    // Sums the tasks that will run, not the whole grid, so with --point the line names the seeds
    // of that one point beside the size of the full grid.
    std::uint64_t seedCount = 0;
    for (const PointTask& one : tasks) seedCount += one.task.seeds;
    std::cout << "Sweeping " << (point != 0 ? "grid point " + std::to_string(point) + " of " : "")
              << countText(grid->points().size(), "grid point") << " ("
              << countText(seedCount, "seed") << (point != 0 ? "" : " in all") << ") on "
              << countText(processors, "processor") << " into " << printableText(out) << std::endl;
    return play(program, processors, *grid, tasks);
}

}  // namespace stakka
