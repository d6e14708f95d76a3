// The points of a grid run as child processes of one program (`stakka train`, one process per
// point, each into its own results folder), with at most `jobs` processors busy at once: a point
// is started with --jobs set to its share of the processors still free (at most its seeds), the
// costliest points first (games times seeds), so the long ones do not end the grid alone. A
// running point holds no more processors than it has seeds left to finish, so the next point
// starts as soon as enough come free: at least half of its full share (its seeds, at most
// `jobs`), so that no point plays its seeds one by one on a single processor at the end. A child
// reads nothing, its output is kept in an unnamed temporary file until it ends, and it is stopped
// (SIGTERM, which `stakka train` answers by stopping cleanly) when the grid is interrupted or
// when the process running the grid dies, however it dies. Progress is read from the points'
// scores.csv, which holds a line for every game of every finished seed.
//
// The grid runs on the calling thread alone; nothing of it is shared with other threads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stakka {

class GridRun {
  public:
    struct Task {
        std::vector<std::string> arguments;  // after the program's name, without --jobs
        std::filesystem::path out;           // the point's results folder
        std::uint64_t seeds = 1;
        std::int64_t gamesPerSeed = 1;  // >= 1
    };

    struct Settings {
        std::filesystem::path program;  // run for every task
        int jobs = 1;                   // processors at most, >= 1
    };

    struct Progress {
        std::size_t pointsDone = 0;
        std::size_t points = 0;
        std::uint64_t seedsDone = 0;
        std::uint64_t seeds = 0;
        std::int64_t gamesDone = 0;     // games of finished seeds
        std::int64_t games = 0;         // of all seeds
        std::int64_t gamesAtStart = 0;  // finished before this run (a resumed grid)
    };

    struct Finished {
        std::size_t task = 0;  // index into the tasks
        int status = 0;        // the exit status, or 128 + the signal that ended it
        std::string output;    // what it wrote to standard output and error
        double seconds = 0.0;  // from its start to its end
        int jobs = 1;          // the processors it was given
    };

    GridRun(Settings settings, std::vector<Task> tasks);
    ~GridRun();
    GridRun(const GridRun&) = delete;
    GridRun& operator=(const GridRun&) = delete;

    // Runs every task and returns once each has ended, or, after interrupt(), once the running
    // ones have stopped. Calls tick about every interval and finished as each task ends, both on
    // the calling thread. A task that cannot be started ends with status 127. Call it once.
    void run(const std::function<void()>& tick,
             const std::function<void(const Finished&)>& finished,
             std::chrono::milliseconds interval);

    // Starts no further task and asks the running ones to stop (SIGTERM). From tick or finished.
    void interrupt();

    Progress progress();

  private:
    struct Running {
        std::size_t task = 0;
        pid_t pid = -1;
        int jobs = 1;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> output{nullptr, std::fclose};
        std::chrono::steady_clock::time_point start;
    };
    // The games in a task's scores.csv, counted on from where the last look ended.
    struct Seen {
        std::uintmax_t bytes = 0;
        std::int64_t lines = 0;
    };

    bool start(std::size_t task, int jobs);
    std::int64_t gamesIn(std::size_t task);

    const Settings settings;
    const std::vector<Task> tasks;
    std::vector<std::size_t> order;  // tasks by cost, costliest first
    std::vector<Running> running;
    std::vector<bool> ended;
    std::vector<Seen> seen;
    std::int64_t gamesAtStart = 0;
    bool stopping = false;
};

}  // namespace stakka
