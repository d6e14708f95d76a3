// The sweep's threads take seeds from one shared index; each seed is played start to finish by the
// thread that took it, so its games never depend on which other seeds run beside it.
#include "stakka/experiment/TrainingSweep.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "stakka/agent/ValueTableFile.h"
#include "stakka/experiment/TrainingRecord.h"

namespace stakka {

namespace {

// Called from the constructor's initialiser list, so a refused setting throws before a sweep
// exists.
const TrainingSweep::Settings& checked(const TrainingSweep::Settings& settings) {
    if (const auto problem = settings.run.problem()) throw std::invalid_argument(*problem);
    if (settings.jobs < 1) throw std::invalid_argument("jobs must be at least 1");
    return settings;
}

// Appends text in one write and reports whether all of it reached the file.
bool append(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << text;
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in the state returned below.
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

// The first count is widened to 64 bits before the others are added, because three int counts can
// sum past the int range.
TrainingSweep::TrainingSweep(Settings sweepSettings)
    : settings(checked(sweepSettings)),
      gamesPerSeed(static_cast<std::int64_t>(settings.run.exploreGames) + settings.run.greedyGames +
                   settings.run.evalGames) {}

std::filesystem::path TrainingSweep::seedFolder(const std::filesystem::path& out,
                                                std::uint64_t seed) {
    return out / ("seed-" + std::to_string(seed));
}

std::string TrainingSweep::tablePath(const std::string& pattern, std::uint64_t seed) {
    static const std::string placeholder = "{seed}";
    const std::string number = std::to_string(seed);
    std::string path = pattern;
    // The search goes on behind the inserted number: for seed 12, "t-{seed}/{seed}.bin" becomes
    // "t-12/12.bin". A pattern without the placeholder comes back unchanged, the same path for
    // every seed.
    for (auto at = path.find(placeholder); at != std::string::npos;
         at = path.find(placeholder, at + number.size())) {
        path.replace(at, placeholder.size(), number);
    }
    return path;
}

// Builds a seed's rows as one string, such as "7,1,explore,120" and a line feed for its first
// game, so that playSeed can append them in a single write.
std::string TrainingSweep::scoresBlock(std::uint64_t seed, const std::vector<GameRecord>& games) {
    const std::string prefix = std::to_string(seed) + ",";
    std::string block;
    for (const GameRecord& game : games) {
        block += prefix;
        block += std::to_string(game.number);
        block += ',';
        block += GameRecord::phaseName(game.phase);
        block += ',';
        block += std::to_string(game.score);
        block += '\n';
    }
    return block;
}

TrainingSweep::Progress TrainingSweep::progress() const {
    return Progress{seedsDone.load(), settings.seeds.size(), gamesDone.load(),
                    gamesPerSeed * static_cast<std::int64_t>(settings.seeds.size())};
}

// Holding the lock keeps the listed pointers valid, since playSeed unlists a run under the same
// lock before destroying it. A caller must not already hold the lock.
void TrainingSweep::interrupt() {
    std::lock_guard hold(lock);
    stopping = true;
    for (TrainingRun* run : active) run->interrupt();
}

void TrainingSweep::fail(std::string message) {
    std::lock_guard hold(lock);
    failures.push_back(std::move(message));
}

// Blocks until every worker has ended, calling tick about once per interval meanwhile. If the
// scores file cannot be written, no thread starts.
TrainingSweep::Outcome TrainingSweep::run(const std::function<void()>& tick,
                                          std::chrono::milliseconds interval) {
    const std::filesystem::path scores = settings.out / "scores.csv";
    if (!append(scores, SCORES_HEADER)) {
        return Outcome{0, 0, {"cannot write " + scores.string()}};
    }

    // Eight jobs for three seeds start three threads; with no seeds none start and the wait loop
    // is skipped.
    const std::size_t threads =
        std::min(static_cast<std::size_t>(settings.jobs), settings.seeds.size());
    {
        std::lock_guard hold(lock);
        // Set before the first thread starts, because each worker counts it down as it ends.
        workersLeft = threads;
    }
    // Plain threads joined on every way out of this block (libc++ 14 has no std::jthread).
    std::vector<std::thread> workers;
    // If starting a thread throws, destroying the joinable ones would end the program. Declared
    // after workers, this is destroyed first and joins them.
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner() {
            for (std::thread& thread : threads)
                if (thread.joinable()) thread.join();
        }
    } joiner{workers};
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });

    std::unique_lock hold(lock);
    while (workersLeft > 0) {
        if (workersDone.wait_for(hold, interval, [this] { return workersLeft == 0; })) break;
        // tick runs without the lock, so workers can go on reporting and tick itself may call
        // interrupt.
        hold.unlock();
        if (tick) tick();
        hold.lock();
    }
    hold.unlock();
    for (std::thread& worker : workers) worker.join();

    std::lock_guard done(lock);
    return Outcome{seedsDone.load(), stoppedSeeds, failures};
}

void TrainingSweep::work() {
    for (;;) {
        // Each index goes to one thread. With two threads and three seeds, 0, 1 and 2 are played,
        // and 3 and 4 end the loops.
        const std::size_t index = nextSeed.fetch_add(1);
        if (index >= settings.seeds.size() || stopping) break;
        // An exception leaving a thread would end the program; caught here, it costs one seed and
        // the thread takes the next.
        try {
            playSeed(settings.seeds[index]);
        } catch (const std::exception& error) {
            fail("seed " + std::to_string(settings.seeds[index]) + ": " + error.what());
        }
    }
    std::lock_guard hold(lock);
    // Counting down under the lock keeps run from missing the wake-up between its test and its
    // wait.
    if (--workersLeft == 0) workersDone.notify_all();
}

void TrainingSweep::playSeed(std::uint64_t seed) {
    const std::filesystem::path folder = seedFolder(settings.out, seed);
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directory(folder, error);
    if (error) {
        fail("cannot create " + folder.string() + ": " + error.message());
        return;
    }

    TrainingRun::Settings runSettings = settings.run;
    runSettings.seed = seed;
    runSettings.player.scoreLog = folder / SCORE_LOG;
    auto training = std::make_unique<TrainingRun>(runSettings);
    {
        std::lock_guard hold(lock);
        active.push_back(training.get());
        // A stop asked for before the run was listed still reaches it.
        if (stopping) training->interrupt();
    }
    // Declared after training, so it takes the pointer off the list before the run is destroyed,
    // on early returns and exceptions too.
    struct Unlist {
        TrainingSweep& sweep;
        TrainingRun* run;
        ~Unlist() {
            std::lock_guard hold(sweep.lock);
            std::erase(sweep.active, run);
        }
    } unlist{*this, training.get()};

    if (settings.loadTable) {
        std::lock_guard hold(consoleLock);
        training->player().load(*settings.loadTable);
    }

    TrainingRecord record = TrainingRecord::of(runSettings, settings.version, settings.loadTable);
    record.startTime = TrainingRecord::utcText(std::chrono::system_clock::now());
    const std::filesystem::path recordPath = folder / "run.json";
    // Written before the first game, so that a killed run still leaves its settings and start
    // time; the outcome follows in the second write.
    if (!record.write(recordPath)) {
        fail("cannot write " + recordPath.string());
        return;
    }

    const auto begin = std::chrono::steady_clock::now();
    const std::vector<GameRecord> games =
        training->run([this](const GameRecord&) { gamesDone.fetch_add(1); });
    record.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    record.games = static_cast<int>(games.size());
    // With 150 exploring, 50 greedy and no evaluation games, a seed is complete at 200; one
    // interrupted after 120 writes neither table nor score rows.
    record.complete = static_cast<std::int64_t>(games.size()) == gamesPerSeed;

    if (record.complete && !settings.saveTable.empty()) {
        const std::string table = tablePath(settings.saveTable, seed);
        const std::filesystem::path tableFolder = std::filesystem::path(table).parent_path();
        if (!tableFolder.empty()) std::filesystem::create_directories(tableFolder, error);
        if (!ValueTableFile::write(table, training->player().getValues())) {
            fail("cannot write the table " + table);
        }
    }
    if (record.complete) {
        // One thread appends at a time, so blocks never mix; they stand in the order the seeds
        // finish, not in seed order.
        std::lock_guard hold(scoresLock);
        if (!append(settings.out / "scores.csv", scoresBlock(seed, games))) {
            fail("cannot write " + (settings.out / "scores.csv").string());
        }
    }
    // Comes after the score rows, so the record does not say complete before they were appended or
    // their failure was noted.
    if (!record.write(recordPath)) fail("cannot write " + recordPath.string());
    // A seed that returned early or threw reaches neither count and shows only among the failures.
    if (record.complete) {
        seedsDone.fetch_add(1);
    } else {
        std::lock_guard hold(lock);
        ++stoppedSeeds;
    }
}

}  // namespace stakka
