// Many seeds of one training configuration, each a TrainingRun on a thread of its own, at most
// `jobs` at a time. The runs share nothing while they play: each has its own piece set, game,
// player and value table, and a finished game only bumps a progress counter. Everything a seed
// produces is written when it is safe to read: its score log line by line as games finish, its
// run record whole (replaced, never edited), its table (installed beside nothing of that name),
// and its lines of scores.csv as one block in one write once the seed has played its whole
// script and its tables and exact figure asked for are made; a block that cannot be written whole
// is taken back, and the seed's record then says "complete": false, as it does when a table or
// the exact figure could not be made. The block is what makes a seed finished: a sweep stopped or
// killed at any point leaves complete lines only, every finished seed's block whole, and any other
// seed's record saying "complete": false (or, killed right after the block, not yet saying true).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stakka/agent/TrainingRun.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/TrainingRecord.h"

namespace stakka {

class TrainingSweep {
  public:
    struct Settings {
        TrainingRun::Settings run;         // its seed is replaced by each of seeds
        std::vector<std::uint64_t> seeds;  // distinct
        int jobs = 1;                      // threads at most, >= 1
        std::filesystem::path out;         // an existing folder, claimed for this run
        // The folder's name as the user gave it, for messages, when out is another path to it
        // (ResultsFolder::held()); empty: out itself.
        std::filesystem::path outName;
        std::optional<std::string> loadTable;  // the file startTable was read from, or none
        std::vector<double> startTable;  // the table every seed starts from (read once, of the
                                         // player's length), or empty: a fresh table
        std::string startTableSha256;    // SHA-256 of startTable's file encoding, in hex
        std::string saveTable;    // where each finished seed's table goes ("{seed}" stands for the
                                  // seed); empty: not saved
        std::string version;      // written into every run record
        bool saveTables = false;  // each complete seed's final table into seed-N/table.bin
        // Scores a complete seed's final table exactly; its figures go into the seed's run record.
        // Empty: not scored. Called on the seeds' threads, several at once: it must be safe so.
        std::function<std::optional<ExactFigures>(std::span<const double>)> exactEvaluation;
        // With exactEvaluation, also scores each seed's table after every exactEvery games into
        // out/exact.csv (ResultsLayout::EXACT_CURVE); 0: only the final table.
        int exactEvery = 0;
        // Builds one seed's run from its settings (the seed and the score log set); empty: the
        // built player's TrainingRun. Called on the seeds' threads, several at once.
        std::function<std::unique_ptr<SeedTraining>(const TrainingRun::Settings&)> makeRun;
    };

    struct Progress {
        std::size_t seedsDone = 0;  // seeds that played their whole script
        std::size_t seeds = 0;
        std::int64_t gamesDone = 0;  // games finished, over all seeds
        std::int64_t games = 0;
    };

    struct Outcome {
        std::size_t complete = 0;           // seeds that played their whole script
        std::size_t stopped = 0;            // seeds started and stopped by interrupt()
        std::vector<std::string> failures;  // files that could not be written, one line each
    };

    // Settings outside their ranges throw std::invalid_argument.
    explicit TrainingSweep(Settings settings);
    TrainingSweep(const TrainingSweep&) = delete;
    TrainingSweep& operator=(const TrainingSweep&) = delete;

    // Writes out/scores.csv's header line unless the file holds it already, then plays every seed
    // on threads of its own and returns once each has finished or stopped; scores.csv then lists
    // the seeds in ascending order (each seed's games in their order), whatever order they
    // finished in. Meanwhile it calls tick on the calling thread about every interval (for
    // progress, and to call interrupt()). Call it once.
    Outcome run(const std::function<void()>& tick, std::chrono::milliseconds interval);

    // Stops the runs under way within their current decision and starts no further seed. Safe
    // from any normal thread, not from a signal handler.
    void interrupt();

    // Safe from any thread.
    Progress progress() const;

    // pattern with every "{seed}" replaced by the seed.
    static std::string tablePath(const std::string& pattern, std::uint64_t seed);
    // scores.csv's text with its seeds' blocks (runs of lines of one seed) in ascending seed
    // order, each block kept whole and in place of its seed's order; the header stays first.
    static std::string sortedScores(std::string_view text);
    // The exact learning curves of every seed: "seed,game,score,score_error", one line per seed
    // and every exactEvery-th game, each seed's block written just before its block of
    // scores.csv.
    // exact.csv's text with only the last block of each seed in finished, in ascending seed
    // order: a block a killed run left for a seed it did not finish, or a seed played again by a
    // resumed run, leaves no second block.
    static std::string sortedExact(std::string_view text,
                                   const std::vector<std::uint64_t>& finished);

  private:
    void work();
    void playSeed(std::uint64_t seed);
    // Writes a played seed's finished record and then, when it is complete, its block of
    // scores.csv; counts the seed as done or stopped.
    void settle(std::uint64_t seed, TrainingRecord& record, const std::filesystem::path& recordPath,
                const std::vector<GameRecord>& games);
    // What a finished seed is asked for besides its games: its tables and its exact figure (into
    // record). False, each failure said, when any of them could not be made.
    bool deliver(std::uint64_t seed, const std::filesystem::path& folder, SeedTraining& training,
                 TrainingRecord& record);
    void fail(std::string message);
    // A path under settings.out as the user's name of the folder spells it.
    std::string shown(const std::filesystem::path& path) const;
    // Rewrites scores.csv with its seeds in ascending order (sortedScores), once every seed ended.
    void sortScores();
    // Rewrites exact.csv as sortedExact gives it, for the seeds whose blocks scores.csv holds.
    void sortExact();

    const Settings settings;
    const std::int64_t gamesPerSeed;

    std::atomic<std::size_t> nextSeed{0};  // index into settings.seeds of the next seed to start
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> seedsDone{0};
    std::atomic<std::int64_t> gamesDone{0};

    mutable std::mutex lock;
    std::vector<SeedTraining*> active;  // guarded by lock: the runs under way, for interrupt()
    std::size_t workersLeft = 0;        // guarded by lock
    std::size_t stoppedSeeds = 0;       // guarded by lock
    std::vector<std::string> failures;  // guarded by lock
    std::condition_variable workersDone;
};

}  // namespace stakka
