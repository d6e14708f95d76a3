// A fixed team of threads that work on one job at a time, for loops whose rounds are too short to
// start threads for each (an iteration over a large table, one level of a search). The caller's
// own thread is a member: it takes part 0 of every job, the team's threads the others.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "stakka/platform/JoiningThread.h"

namespace stakka {

class ThreadTeam {
  public:
    // A team of `count` threads in all, the caller's included (at least 1: a team of one starts no
    // thread and runs every job on the caller's).
    explicit ThreadTeam(int count);
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;
    ~ThreadTeam();

    int size() const { return members; }
    // Calls job(part) once for every part 0 to size() - 1, all at once, part 0 on the calling
    // thread, and returns when every part has returned. When parts throw, the exception of the
    // lowest such part is rethrown (after every part has ended): a job whose parts work through
    // ascending blocks of one range and stop at their first failure reports the first failure of
    // the range, whatever the team's size. Not to be called from inside a job.
    void run(const std::function<void(int part)>& job);

    // A team for `items` of work shared by `threads` (0: one per processor), each thread taking
    // at least `least` items; none (a null pointer) when that leaves one thread.
    static std::unique_ptr<ThreadTeam> forWork(int threads, std::size_t items, std::size_t least);
    // job(part, parts) for every part of the team at once, as run does, or job(0, 1) on the
    // calling thread when there is no team.
    static void share(ThreadTeam* team, const std::function<void(int part, int parts)>& job);
    // The first index of block `part` of `parts` near-equal blocks of n indices (block parts - 1
    // ends at n).
    static std::size_t blockBegin(int part, int parts, std::size_t n) {
        return n * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
    }

  private:
    void serve(int part);

    const int members;
    std::mutex lock;
    std::condition_variable wake;                   // a new job, or the end of the team
    std::condition_variable done;                   // the last running part has returned
    const std::function<void(int)>* job = nullptr;  // guarded by lock
    std::uint64_t round = 0;                        // jobs handed out; guarded by lock
    int running = 0;                                // parts of this job still out; guarded by lock
    bool ending = false;                            // guarded by lock
    std::vector<std::exception_ptr> failures;       // per part, of this job; guarded by lock
    std::vector<JoiningThread> threads;             // last: they start once the fields above exist
};

}  // namespace stakka
