// The team's threads sleep on one condition between jobs; a job is a round number and a callable,
// and the caller waits for the count of parts still out to reach zero.
#include "stakka/platform/ThreadTeam.h"

#include <algorithm>
#include <thread>

namespace stakka {

// A count of 0 or less becomes 1, a team without threads of its own. The failures are sized from
// members, which is declared first and so is already set.
ThreadTeam::ThreadTeam(int count)
    : members(std::max(count, 1)), failures(static_cast<std::size_t>(members)) {
    threads.reserve(static_cast<std::size_t>(members - 1));
    for (int part = 1; part < members; ++part) {
        threads.emplace_back([this, part] { serve(part); });
    }
}

ThreadTeam::~ThreadTeam() {
    {
        std::lock_guard hold(lock);
        ending = true;
    }
    wake.notify_all();
    threads.clear();  // joins them
}

void ThreadTeam::run(const std::function<void(int part)>& work) {
    {
        std::lock_guard hold(lock);
        std::fill(failures.begin(), failures.end(), nullptr);
        job = &work;
        // Part 0 runs on this thread and is not counted, so a team of one has nothing to wait for.
        running = members - 1;
        ++round;
    }
    wake.notify_all();
    std::exception_ptr own;
    try {
        work(0);
    } catch (...) {
        // Kept until the other parts have ended: they call work through a pointer, so leaving
        // early would let the caller destroy it under them.
        own = std::current_exception();
    }
    std::unique_lock hold(lock);
    done.wait(hold, [this] { return running == 0; });
    job = nullptr;
    failures[0] = own;
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

std::unique_ptr<ThreadTeam> ThreadTeam::forWork(int threads, std::size_t items, std::size_t least) {
    const auto machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto wanted = static_cast<std::size_t>(threads > 0 ? threads : machine);
    // With 8 threads wanted, 1000 items and at least 300 each, min(8, 1000 / 300) gives 3 threads.
    // A least of 0 counts as 1.
    const std::size_t useful = std::min(wanted, items / std::max<std::size_t>(least, 1));
    if (useful < 2) return nullptr;
    return std::make_unique<ThreadTeam>(static_cast<int>(useful));
}

void ThreadTeam::share(ThreadTeam* team, const std::function<void(int part, int parts)>& job) {
    if (team == nullptr) {
        job(0, 1);
        return;
    }
    const int parts = team->size();
    team->run([&](int part) { job(part, parts); });
}

void ThreadTeam::serve(int part) {
    // Starts at 0, not at the current round, so a thread that first gets the lock after run() has
    // raised round to 1 still takes that job.
    std::uint64_t seen = 0;
    std::unique_lock hold(lock);
    while (true) {
        wake.wait(hold, [&] { return ending || round != seen; });
        if (ending) return;
        seen = round;
        const std::function<void(int)>* work = job;
        // Released while the part works, or the parts would run one after another.
        hold.unlock();
        std::exception_ptr failure;
        try {
            (*work)(part);
        } catch (...) {
            failure = std::current_exception();
        }
        hold.lock();
        failures[static_cast<std::size_t>(part)] = failure;
        if (--running == 0) done.notify_one();
    }
}

}  // namespace stakka
