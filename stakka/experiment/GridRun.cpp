// Children are forked and exec'd with their standard output and error in a temporary file; each
// asks the kernel for SIGTERM should this process die first (PR_SET_PDEATHSIG), and checks that it
// did not die already before the request.
#include "stakka/experiment/GridRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <thread>

#include "stakka/experiment/ResultsLayout.h"

namespace stakka {

namespace {

std::string readAll(std::FILE* file) {
    std::string text;
    if (file == nullptr) return text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    return text;
}

int statusOf(int waited) {
    if (WIFEXITED(waited)) return WEXITSTATUS(waited);
    if (WIFSIGNALED(waited)) return 128 + WTERMSIG(waited);
    return 1;
}

}  // namespace

GridRun::GridRun(Settings chosen, std::vector<Task> given)
    : settings(std::move(chosen)),
      tasks(std::move(given)),
      order(tasks.size()),
      ended(tasks.size(), false),
      seen(tasks.size()) {
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return static_cast<double>(tasks[a].gamesPerSeed) * static_cast<double>(tasks[a].seeds) >
               static_cast<double>(tasks[b].gamesPerSeed) * static_cast<double>(tasks[b].seeds);
    });
    for (std::size_t t = 0; t < tasks.size(); ++t) gamesAtStart += gamesIn(t);
}

GridRun::~GridRun() {
    // Only reached with children left when run() was left by an exception: stop and reap them.
    for (Running& child : running) ::kill(child.pid, SIGTERM);
    for (Running& child : running) ::waitpid(child.pid, nullptr, 0);
}

bool GridRun::start(std::size_t task, int jobs) {
    Running child;
    child.task = task;
    child.jobs = jobs;
    child.output.reset(std::tmpfile());
    child.start = std::chrono::steady_clock::now();
    if (!child.output) return false;
    std::vector<std::string> words{settings.program.string()};
    words.insert(words.end(), tasks[task].arguments.begin(), tasks[task].arguments.end());
    words.emplace_back("--jobs");
    words.push_back(std::to_string(jobs));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const int out = ::fileno(child.output.get());
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(128 + SIGTERM);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    child.pid = pid;
    running.push_back(std::move(child));
    return true;
}

void GridRun::run(const std::function<void()>& tick,
                  const std::function<void(const Finished&)>& finished,
                  std::chrono::milliseconds interval) {
    std::size_t next = 0;
    auto lastTick = std::chrono::steady_clock::now();
    while (true) {
        // A point's processors come free as its seeds finish: it plays no more seeds at once than
        // it has left, and none once its last block is in scores.csv (its summary is the little
        // left to do). What is left over the grid bounds how long a point started now may take.
        int busy = 0;
        double left = 0.0;  // games of unfinished seeds, of the running points and those to come
        for (const Running& child : running) {
            const Task& task = tasks[child.task];
            const auto done = static_cast<std::uint64_t>(gamesIn(child.task) / task.gamesPerSeed);
            const std::uint64_t unfinished = task.seeds - std::min(task.seeds, done);
            busy += static_cast<int>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(child.jobs), unfinished));
            left += static_cast<double>(unfinished) * static_cast<double>(task.gamesPerSeed);
        }
        for (std::size_t i = next; i < order.size(); ++i) {
            left += static_cast<double>(tasks[order[i]].seeds) *
                    static_cast<double>(tasks[order[i]].gamesPerSeed);
        }
        while (!stopping && next < order.size() && busy < settings.jobs) {
            const std::size_t task = order[next];
            const std::uint64_t seeds = tasks[task].seeds;
            const auto share = static_cast<int>(
                std::min<std::uint64_t>(seeds, static_cast<std::uint64_t>(settings.jobs - busy)));
            // A point started on a sliver of the processors plays its seeds a few at a time: it
            // waits for at least half its full share (its seeds, at most jobs), unless nothing
            // runs, or the rest of the grid will keep every processor busy for longer than the
            // point takes on that sliver.
            const auto full = static_cast<int>(
                std::min<std::uint64_t>(seeds, static_cast<std::uint64_t>(settings.jobs)));
            const std::uint64_t rounds =
                (seeds + static_cast<std::uint64_t>(share) - 1) / static_cast<std::uint64_t>(share);
            // Its games on that sliver, one round after another, against the rest of the grid's
            // games spread over every processor.
            const double games = static_cast<double>(tasks[task].gamesPerSeed);
            const bool outlasted = static_cast<double>(rounds) * games * settings.jobs <=
                                   left - static_cast<double>(seeds) * games;
            if (!running.empty() && 2 * share < full && !outlasted) break;
            ++next;
            if (!start(task, share)) {
                ended[task] = true;
                finished(
                    Finished{task, 127, "cannot start " + settings.program.string(), 0.0, share});
                continue;
            }
            busy += share;
        }
        if (running.empty()) break;
        for (std::size_t i = 0; i < running.size();) {
            int waited = 0;
            if (::waitpid(running[i].pid, &waited, WNOHANG) != running[i].pid) {
                ++i;
                continue;
            }
            Running child = std::move(running[i]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            ended[child.task] = true;
            finished(Finished{
                child.task, statusOf(waited), readAll(child.output.get()),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - child.start)
                    .count(),
                child.jobs});
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastTick >= interval) {
            lastTick = now;
            tick();
        }
        std::this_thread::sleep_for(std::min(interval, std::chrono::milliseconds(50)));
    }
    tick();
}

void GridRun::interrupt() {
    if (stopping) return;
    stopping = true;
    for (const Running& child : running) ::kill(child.pid, SIGTERM);
}

std::int64_t GridRun::gamesIn(std::size_t task) {
    // scores.csv only grows while a run writes it, but a resumed run may cut it back first: then
    // it is counted again from its start.
    const std::filesystem::path file = tasks[task].out / ResultsLayout::SCORES;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    Seen& counted = seen[task];
    if (error) return 0;
    if (size < counted.bytes) counted = Seen{};
    if (size > counted.bytes) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(counted.bytes));
        char buffer[65536];
        while (in && counted.bytes < size) {
            in.read(buffer, static_cast<std::streamsize>(
                                std::min<std::uintmax_t>(sizeof buffer, size - counted.bytes)));
            const std::streamsize got = in.gcount();
            if (got <= 0) break;
            counted.lines += std::count(buffer, buffer + got, '\n');
            counted.bytes += static_cast<std::uintmax_t>(got);
        }
    }
    return std::max<std::int64_t>(0, counted.lines - 1);  // the header is no game
}

GridRun::Progress GridRun::progress() {
    Progress now;
    now.points = tasks.size();
    now.gamesAtStart = gamesAtStart;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        const Task& task = tasks[t];
        now.seeds += task.seeds;
        now.games += static_cast<std::int64_t>(task.seeds) * task.gamesPerSeed;
        const std::int64_t games = gamesIn(t);
        now.gamesDone += games;
        now.seedsDone += std::min<std::uint64_t>(
            task.seeds, static_cast<std::uint64_t>(games / task.gamesPerSeed));
        now.pointsDone += ended[t] ? 1 : 0;
    }
    return now;
}

}  // namespace stakka
