// The sweep's threads take seeds from one shared index; each seed is played start to finish by the
// thread that took it, so its games never depend on which other seeds run beside it.
#include "stakka/experiment/TrainingSweep.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "stakka/agent/ScoreLogFile.h"
#include "stakka/agent/SettingDescriptor.h"
#include "stakka/experiment/Checksum.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/TrainingRecord.h"
#include "stakka/platform/FileReplacement.h"
#include "stakka/platform/JoiningThread.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// Runs inside the constructor's initializer list, so unusable settings throw before the sweep has
// touched a file or started a thread.
const TrainingSweep::Settings& checked(const TrainingSweep::Settings& settings) {
    if (const auto problem = settings.run.problem()) throw std::invalid_argument(*problem);
    if (settings.jobs < 1) throw std::invalid_argument("jobs must be at least 1");
    return settings;
}

// Appends text in one write, taken back unless all of it reached the file; other appenders (the
// sweep's other seeds) wait meanwhile.
bool append(const std::filesystem::path& path, const std::string& text) {
    return ScoreLogFile::append(path, text).status == ScoreLogFile::Status::ok;
}

// Whether the file holds exactly text.
bool holds(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without end of file, and so counts as
    // not holding the text, even when text is empty.
    return in.good() || in.eof() ? content == text : false;
}

}  // namespace

// gamesPerSeed is the length of the whole script; playSeed measures a seed's completeness by it
// and progress its total.
TrainingSweep::TrainingSweep(Settings sweepSettings)
    : settings(checked(sweepSettings)), gamesPerSeed(ResultsLayout::scriptGames(settings.run)) {}

std::string TrainingSweep::tablePath(const std::string& pattern, std::uint64_t seed) {
    static const std::string placeholder = "{seed}";
    const std::string number = std::to_string(seed);
    std::string path = pattern;
    // The search goes on behind the number just put in, so every placeholder is replaced:
    // "{seed}/t{seed}" with seed 7 becomes "7/t7". A pattern without a placeholder comes back
    // unchanged.
    for (auto at = path.find(placeholder); at != std::string::npos;
         at = path.find(placeholder, at + number.size())) {
        path.replace(at, placeholder.size(), number);
    }
    return path;
}

// Cuts the text below the header into runs of lines with the same seed and sorts those runs, not
// the single lines, so the games of a seed keep their order. Lines of seeds 3,3,1,1 form two
// blocks and come out as 1,1,3,3. A text without a newline is returned as it is.
std::string TrainingSweep::sortedScores(std::string_view text) {
    const std::size_t headerEnd = text.find('\n');
    if (headerEnd == std::string_view::npos) return std::string(text);
    struct Block {
        std::uint64_t seed;
        std::size_t from;
        std::size_t to;
    };
    std::vector<Block> blocks;
    for (std::size_t at = headerEnd + 1; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(at, end - at);
        // A line that does not start with a number is kept, not dropped; it counts as seed 0 and
        // so moves to the front.
        const std::uint64_t seed =
            parseNumber<std::uint64_t>(line.substr(0, line.find(','))).value_or(0);
        if (blocks.empty() || blocks.back().seed != seed) {
            blocks.push_back({seed, at, end});
        } else {
            blocks.back().to = end;
        }
        at = end;
    }
    // Stable, so that two separate blocks of one seed stay in the order in which they were
    // appended.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.seed < b.seed; });
    std::string sorted(text.substr(0, headerEnd + 1));
    sorted.reserve(text.size());
    for (const Block& block : blocks) sorted += text.substr(block.from, block.to - block.from);
    return sorted;
}

// Rewrites the whole file, so it must not run while a worker can still append; run calls it after
// joining the threads. A file already in order is not written again.
void TrainingSweep::sortScores() {
    const std::filesystem::path scores = settings.out / ResultsLayout::SCORES;
    std::ifstream in(scores, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return;
    const std::string sorted = sortedScores(text);
    if (sorted != text && FileReplacement::write(scores, sorted)) {
        fail("cannot write " + shown(scores) + " in seed order");
    }
}

// Unlike sortedScores this also drops lines: those of seeds not in finished, those that start with
// no number, and a last line without its newline. The header is written anew from ResultsLayout,
// and the map's key order puts the seeds in ascending order.
std::string TrainingSweep::sortedExact(std::string_view text,
                                       const std::vector<std::uint64_t>& finished) {
    std::map<std::uint64_t, std::string> blocks;  // the last block of each seed
    std::uint64_t current = 0;
    bool inBlock = false;
    const std::size_t headerEnd = text.find('\n');
    for (std::size_t at = headerEnd == std::string_view::npos ? text.size() : headerEnd + 1;
         at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;  // a line a kill cut short
        ++end;
        const std::string_view line = text.substr(at, end - at);
        const auto seed = parseNumber<std::uint64_t>(line.substr(0, line.find(',')));
        at = end;
        if (!seed) continue;
        // A seed that comes back after another seed's lines starts afresh: with lines of seeds 2,
        // 1, 2 the first lines of seed 2 are discarded and the later ones kept.
        if (!inBlock || *seed != current) blocks[*seed].clear();
        current = *seed;
        inBlock = true;
        blocks[*seed] += line;
    }
    std::string sorted(ResultsLayout::EXACT_HEADER);
    sorted += '\n';
    for (const auto& [seed, block] : blocks) {
        if (std::find(finished.begin(), finished.end(), seed) != finished.end()) sorted += block;
    }
    return sorted;
}

// Takes the finished seeds from scores.csv, not from this run's counters, so the curves of seeds
// finished in an earlier run into the same folder are kept too.
void TrainingSweep::sortExact() {
    const std::filesystem::path exact = settings.out / ResultsLayout::EXACT_CURVE;
    std::error_code error;
    if (!std::filesystem::exists(exact, error)) return;
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::vector<std::uint64_t> finished;
    const std::string scores = read(settings.out / ResultsLayout::SCORES);
    // Each step starts at the newline before a line, the first being the one that ends the header.
    // The second condition stops at the newline that ends the file.
    for (std::size_t at = scores.find('\n'); at != std::string::npos && at + 1 < scores.size();
         at = scores.find('\n', at + 1)) {
        // The view reaches to the end of the file, but only the part before its first comma is
        // parsed.
        const std::string_view line = std::string_view(scores).substr(at + 1);
        if (const auto seed = parseNumber<std::uint64_t>(line.substr(0, line.find(',')));
            seed && (finished.empty() || finished.back() != *seed))
            finished.push_back(*seed);
    }
    const std::string text = read(exact);
    const std::string sorted = sortedExact(text, finished);
    if (sorted != text && FileReplacement::write(exact, sorted)) {
        fail("cannot write " + shown(exact) + " in seed order");
    }
}

// Reads the counters without taking the lock, so it can be called from the tick while seeds are
// played. The seed and game counts are loaded one after the other and may be a moment apart.
TrainingSweep::Progress TrainingSweep::progress() const {
    return Progress{seedsDone.load(), settings.seeds.size(), gamesDone.load(),
                    gamesPerSeed * static_cast<std::int64_t>(settings.seeds.size())};
}

void TrainingSweep::interrupt() {
    // The flag and the list change under one lock, which playSeed also takes to list its run. A
    // run is therefore either in the list here or sees the flag when it is listed.
    std::lock_guard hold(lock);
    stopping = true;
    for (SeedTraining* run : active) run->interrupt();
}

// Gives a path for messages, with the output folder replaced by outName when one is set. With out
// "/tmp/a" and outName "runs", "/tmp/a/seed-3/run.json" is shown as "runs/seed-3/run.json".
std::string TrainingSweep::shown(const std::filesystem::path& path) const {
    if (settings.outName.empty()) return path.string();
    const std::filesystem::path inside = path.lexically_relative(settings.out);
    // A relative path that starts with ".." lies outside the output folder, and one that is empty
    // has no relation to it; both are shown in full.
    if (inside.empty() || *inside.begin() == "..") return path.string();
    return inside == "." ? settings.outName.string() : (settings.outName / inside).string();
}

// Takes the lock itself, so it is called with the lock released. The messages reach the caller
// through the Outcome of run.
void TrainingSweep::fail(std::string message) {
    std::lock_guard hold(lock);
    failures.push_back(std::move(message));
}

// Prepares the two shared CSV files, starts the workers, calls tick at each interval until they
// are done, and then puts the files in seed order. The calling thread plays no seed itself.
TrainingSweep::Outcome TrainingSweep::run(const std::function<void()>& tick,
                                          std::chrono::milliseconds interval) {
    const std::filesystem::path scores = settings.out / ResultsLayout::SCORES;
    std::error_code error;
    const auto size = std::filesystem::file_size(scores, error);
    // The header is written only to a missing or empty file, so a sweep into a folder with earlier
    // results appends below them.
    if ((error || size == 0) && !append(scores, std::string(ResultsLayout::SCORES_HEADER) + "\n")) {
        return Outcome{0, 0, {"cannot write " + shown(scores)}};
    }
    const std::filesystem::path exact = settings.out / ResultsLayout::EXACT_CURVE;
    const auto exactSize = std::filesystem::file_size(exact, error);
    if (settings.exactEvery > 0 && (error || exactSize == 0) &&
        !append(exact, std::string(ResultsLayout::EXACT_HEADER) + "\n")) {
        return Outcome{0, 0, {"cannot write " + shown(exact)}};
    }

    // No more threads than seeds. With no seeds this is 0, so the wait below ends at once.
    const std::size_t threads =
        std::min(static_cast<std::size_t>(settings.jobs), settings.seeds.size());
    {
        // Set before the first thread starts, because each worker counts it down when it finishes.
        std::lock_guard hold(lock);
        workersLeft = threads;
    }
    std::vector<JoiningThread> workers;
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });

    std::unique_lock hold(lock);
    while (workersLeft > 0) {
        if (workersDone.wait_for(hold, interval, [this] { return workersLeft == 0; })) break;
        // tick runs without the lock, so it may call interrupt, which takes it, and the workers
        // are not held up meanwhile.
        hold.unlock();
        if (tick) tick();
        hold.lock();
    }
    hold.unlock();
    // The count reaches 0 shortly before the last thread has really ended; joining makes sure that
    // none is left when the files are rewritten.
    for (JoiningThread& worker : workers) worker.join();

    // The scores come first, since sortExact reads the finished seeds from that file.
    sortScores();
    if (settings.exactEvery > 0) sortExact();
    std::lock_guard done(lock);
    return Outcome{seedsDone.load(), stoppedSeeds, failures};
}

void TrainingSweep::work() {
    for (;;) {
        // The atomic increment gives each index to one thread only. The stop flag is tested after
        // it, so once a stop is asked for no further seed is begun.
        const std::size_t index = nextSeed.fetch_add(1);
        if (index >= settings.seeds.size() || stopping) break;
        // An exception ends only the seed that threw it. It must not leave the thread's function,
        // which would end the whole program, and the worker goes on with the next seed.
        try {
            playSeed(settings.seeds[index]);
        } catch (const std::exception& error) {
            fail("seed " + std::to_string(settings.seeds[index]) + ": " + error.what());
        }
    }
    std::lock_guard hold(lock);
    // Counted down under the lock that run waits with, so the last worker's signal cannot fall
    // between run's test and its wait.
    if (--workersLeft == 0) workersDone.notify_all();
}

// Called only for a seed that played its whole script. Makes the table in the seed's folder, the
// exact figure and the table at the --save-table path in that order, skipping what follows a
// failure, and enters the checksum and figure in the record for settle to write.
bool TrainingSweep::deliver(std::uint64_t seed, const std::filesystem::path& folder,
                            SeedTraining& training, TrainingRecord& record) {
    // A seed is finished only with everything asked of it: a table or an exact figure that could
    // not be made keeps its block out of scores.csv, so that a resumed run plays it again instead
    // of calling it finished without them.
    const std::string replayed = "; seed " + std::to_string(seed) +
                                 " is left out of scores.csv and recorded as not complete "
                                 "(--resume plays it again)";
    bool delivered = true;
    // The record names the kept table by its checksum, so that a resume can tell it from a table
    // replaced under its name.
    if (settings.saveTables || !settings.saveTable.empty())
        record.tableSha256 = sha256Text(training.encodedTable());
    if (settings.saveTables) {
        const std::filesystem::path table = folder / training.tableName();
        if (const std::error_code saved = FileReplacement::write(table, training.encodedTable(),
                                                                 FileReplacement::Mode::create)) {
            fail("cannot write the table " + shown(table) + ": " + saved.message() + replayed);
            delivered = false;
        }
    }
    if (delivered && settings.exactEvaluation) {
        try {
            record.exact = settings.exactEvaluation(training.values());
        } catch (const std::exception& problem) {
            fail("seed " + std::to_string(seed) + ": no exact evaluation: " + problem.what() +
                 replayed);
            delivered = false;
        }
    }
    if (delivered && !settings.saveTable.empty()) {
        const std::string table = tablePath(settings.saveTable, seed);
        const std::filesystem::path tableFolder = std::filesystem::path(table).parent_path();
        std::error_code error;
        // The error is not looked at here: if the folder could not be made, the write below fails
        // and reports it.
        if (!tableFolder.empty()) std::filesystem::create_directories(tableFolder, error);
        const std::string encoded = training.encodedTable();
        const std::error_code saved =
            FileReplacement::write(table, encoded, FileReplacement::Mode::create);
        // The same seed and settings give the same table: a run resumed after its table was
        // written meets its own table, which is no clash.
        if (saved == std::errc::file_exists) {
            // The comparison is of the whole content, so only a table equal byte for byte passes
            // as this seed's own.
            if (!holds(table, encoded)) {
                fail("the table " + table +
                     " was not saved: a file of that name was made during the run, and tables "
                     "are never overwritten" +
                     replayed);
                delivered = false;
            }
        } else if (saved) {
            fail("cannot write the table " + table + ": " + saved.message() + replayed);
            delivered = false;
        }
    }
    return delivered;
}

// Writes the seed's final state and counts it as done or stopped. A seed that arrives as not
// complete still gets its record, but no block in scores.csv.
void TrainingSweep::settle(std::uint64_t seed, TrainingRecord& record,
                           const std::filesystem::path& recordPath,
                           const std::vector<GameRecord>& games) {
    // The finished record goes first and the seed's block after it, so that a block in
    // scores.csv always has its whole record (the exact figure included): a run killed between
    // the two leaves a record without its block, and --resume plays that seed again.
    if (!record.write(recordPath)) {
        fail("cannot write " + shown(recordPath) +
             (record.complete ? "; seed " + std::to_string(seed) + " is left out of scores.csv"
                              : std::string()));
        record.complete = false;
    } else if (record.complete && !append(settings.out / ResultsLayout::SCORES,
                                          ResultsLayout::scoresBlock(seed, games))) {
        fail("cannot write " + shown(settings.out / ResultsLayout::SCORES) + "; seed " +
             std::to_string(seed) + " is left out of it and recorded as not complete");
        // The record on disk already says complete at this point, so it is written a second time
        // to take that back.
        record.complete = false;
        if (!record.write(recordPath)) fail("cannot write " + shown(recordPath));
    }
    if (record.complete) {
        seedsDone.fetch_add(1);
    } else {
        std::lock_guard hold(lock);
        ++stoppedSeeds;
    }
}

// Plays one seed from its folder to its final record. The first record is written before any game,
// and the results then pass through deliver, the curve file and settle, each of which can still
// turn a complete seed into an incomplete one.
void TrainingSweep::playSeed(std::uint64_t seed) {
    const std::filesystem::path folder = ResultsLayout::seedFolder(settings.out, seed);
    std::error_code error;
    // Creates one level only, so the sweep's output folder must exist. A seed folder left by an
    // earlier run is no error.
    std::filesystem::create_directory(folder, error);
    if (error) {
        fail("cannot create " + shown(folder) + ": " + error.message());
        return;
    }

    // A copy for each seed, because the seed and the score log differ while other threads read the
    // shared settings.
    TrainingRun::Settings runSettings = settings.run;
    runSettings.seed = seed;
    runSettings.player.scoreLog = folder / ResultsLayout::SCORE_LOG;
    std::unique_ptr<SeedTraining> training = settings.makeRun
                                                 ? settings.makeRun(runSettings)
                                                 : std::make_unique<TrainingRun>(runSettings);
    {
        std::lock_guard hold(lock);
        active.push_back(training.get());
        // A stop asked for before the run was listed still reaches it.
        if (stopping) training->interrupt();
    }
    // Takes the run off the list on every way out, exceptions included. It is declared after
    // training and so destroyed before it; otherwise interrupt could reach a run that no longer
    // exists.
    struct Unlist {
        TrainingSweep& sweep;
        SeedTraining* run;
        ~Unlist() {
            std::lock_guard hold(sweep.lock);
            std::erase(sweep.active, run);
        }
    } unlist{*this, training.get()};

    if (!settings.startTable.empty() && !training->setValues(settings.startTable)) {
        fail("seed " + std::to_string(seed) + ": the table to start from has " +
             std::to_string(settings.startTable.size()) + " values, not the learner's " +
             std::to_string(training->values().size()));
        return;
    }

    TrainingRecord record = TrainingRecord::of(runSettings, settings.version, settings.loadTable);
    if (settings.loadTable) record.loadTableSha256 = settings.startTableSha256;
    record.startTime = TrainingRecord::utcText(std::chrono::system_clock::now());
    const std::filesystem::path recordPath = folder / ResultsLayout::RECORD;
    // Written before play with complete still false, so a run that is killed leaves a record that
    // does not claim to be finished.
    if (!record.write(recordPath)) {
        fail("cannot write " + shown(recordPath));
        return;
    }

    // The steady clock, so that a change of the system time during a long run does not falsify the
    // wall time. The time spent on the exact curve is included.
    const auto begin = std::chrono::steady_clock::now();
    // The exact curve: the table after every exactEvery-th game, scored between two games.
    std::string curve;
    std::optional<std::string> curveProblem;
    const std::vector<GameRecord> games = training->play([&, this](const GameRecord& game) {
        gamesDone.fetch_add(1);
        // The test for exactEvery <= 0 must come before the remainder, which would otherwise
        // divide by zero. With exactEvery 50 the games 50, 100, 150 and so on are scored; after a
        // first failure no further one is.
        if (settings.exactEvery <= 0 || !settings.exactEvaluation || curveProblem ||
            game.number % settings.exactEvery != 0)
            return;
        try {
            if (const auto figures = settings.exactEvaluation(training->values())) {
                // Collected in memory and appended in one piece after play, so the lines of seeds
                // running side by side do not mix in the file.
                curve += ResultsLayout::exactLine(
                    {seed, game.number, figures->score, figures->scoreError});
            }
        } catch (const std::exception& problem) {
            // Kept for later instead of thrown on, so the games go on to the end and the failure
            // is reported after play.
            curveProblem = problem.what();
        }
    });
    record.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    record.games = static_cast<int>(games.size());
    // An interrupted run returns fewer games than the script has and so stays incomplete; it then
    // skips the steps below up to settle.
    record.complete = static_cast<std::int64_t>(games.size()) == gamesPerSeed;

    if (record.complete && !deliver(seed, folder, *training, record)) record.complete = false;
    if (record.complete && curveProblem) {
        fail("seed " + std::to_string(seed) + ": no exact curve: " + *curveProblem + "; seed " +
             std::to_string(seed) + " is left out of scores.csv and recorded as not complete");
        record.complete = false;
    }
    // The curve's block goes before the seed's block of scores.csv, which is what makes the seed
    // finished: a kill between the two leaves a block that the end of a run (this one resumed)
    // drops.
    if (record.complete && settings.exactEvery > 0 &&
        !append(settings.out / ResultsLayout::EXACT_CURVE, curve)) {
        fail("cannot write " + shown(settings.out / ResultsLayout::EXACT_CURVE) + "; seed " +
             std::to_string(seed) + " is left out of scores.csv and recorded as not complete");
        record.complete = false;
    }
    // Reached by incomplete seeds too, so their record still gets the games played and the wall
    // time.
    settle(seed, record, recordPath, games);
}

}  // namespace stakka
