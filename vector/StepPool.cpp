// A chunk is claimed by a compare-and-swap on a range's cursor, which carries the job's
// generation: a thread that wakes late can never claim a chunk of a job other than the one it
// read.
#include "stakka/vector/StepPool.h"

#include <algorithm>
#include <stdexcept>

#if defined(__linux__)
#include <sched.h>
#endif

namespace stakka {

namespace {
constexpr int SPINS = 4000;  // polls before sleeping: 100 to 150 µs on the machines measured

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

int StepPool::processorsAvailable() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

StepPool::StepPool(int threads)
    : cursors(std::make_unique<Cursor[]>(static_cast<std::size_t>(threads < 1 ? 1 : threads))),
      tallies(std::make_unique<Tally[]>(static_cast<std::size_t>(threads < 1 ? 1 : threads))) {
    for (int thread = 1; thread < threads; ++thread)
        workers.emplace_back([this, thread] { work(thread); });
}

StepPool::~StepPool() {
    {
        std::lock_guard hold(lock);
        stopping.store(true);
    }
    wake.notify_all();
    for (std::thread& worker : workers) worker.join();
}

void StepPool::run(int chunks, const std::function<void(int)>& task) {
    if (chunks <= 0) return;
    if (chunks > MAXCHUNKS) throw std::invalid_argument("too many chunks for one job");
    const std::uint32_t generation = published.load(std::memory_order_relaxed) + 1;
    const int parts = threads();
    job = &task;
    jobChunks.store(chunks, std::memory_order_relaxed);
    // No chunk of the previous job is running, so nothing else touches failure now.
    failure = nullptr;
    for (int t = 0; t < parts; ++t) {
        tallies[static_cast<std::size_t>(t)].chunks.store(0, std::memory_order_relaxed);
        const auto begin = static_cast<std::uint64_t>(chunks * t / parts);
        const auto end = static_cast<std::uint64_t>(chunks * (t + 1) / parts);
        cursors[static_cast<std::size_t>(t)].word.store(
            static_cast<std::uint64_t>(generation) << 32 | end << 16 | begin,
            std::memory_order_release);
    }
    published.store(generation);
    if (sleepers.load() > 0) {
        // Taking the lock waits out a worker between counting itself and sleeping.
        { const std::lock_guard hold(lock); }
        wake.notify_all();
    }
    share(0, generation);
    for (int i = 0; i < SPINS && finishedChunks() != chunks; ++i) relax();
    if (finishedChunks() != chunks) {
        std::unique_lock hold(lock);
        callerAsleep.store(true);
        finished.wait(hold, [&] { return finishedChunks() == chunks; });
        callerAsleep.store(false, std::memory_order_relaxed);
    }
    if (failure) std::rethrow_exception(failure);
}

int StepPool::claim(Cursor& cursor, std::uint32_t generation) {
    std::uint64_t word = cursor.word.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<std::uint32_t>(word >> 32) != generation) return -1;
        const auto end = static_cast<int>((word >> 16) & MAXCHUNKS);
        const auto next = static_cast<int>(word & MAXCHUNKS);
        if (next >= end) return -1;
        if (cursor.word.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            return next;
    }
}

int StepPool::finishedChunks() const {
    int sum = 0;
    for (int t = 0; t < threads(); ++t) sum += tallies[static_cast<std::size_t>(t)].chunks.load();
    return sum;
}

void StepPool::runChunk(int thread, int chunk) {
    try {
        (*job)(chunk);
    } catch (...) {
        std::lock_guard hold(lock);
        if (!failure) failure = std::current_exception();
    }
    std::atomic<int>& tally = tallies[static_cast<std::size_t>(thread)].chunks;
    tally.store(tally.load(std::memory_order_relaxed) + 1);
    // Only a caller that has gone to sleep needs waking, and only once its job is complete: a
    // wake-up for every chunk would cost a system call each and bring the caller back to sleep
    // again. The caller holds the lock from before its last look at the tallies until it sleeps,
    // so this cannot slip in between; of two threads that finish the last chunks together, the
    // later in the order of their stores sees them both.
    if (callerAsleep.load() && finishedChunks() == jobChunks.load(std::memory_order_relaxed)) {
        std::lock_guard hold(lock);
        finished.notify_one();
    }
}

void StepPool::share(int thread, std::uint32_t generation) {
    const int parts = threads();
    for (int offset = 0; offset < parts; ++offset) {
        Cursor& cursor = cursors[static_cast<std::size_t>((thread + offset) % parts)];
        for (int chunk = claim(cursor, generation); chunk >= 0; chunk = claim(cursor, generation))
            runChunk(thread, chunk);
    }
}

void StepPool::work(int thread) {
    std::uint32_t seen = 0;
    for (;;) {
        const auto waiting = [&] {
            return published.load() == seen && !stopping.load(std::memory_order_relaxed);
        };
        for (int i = 0; i < SPINS && waiting(); ++i) relax();
        if (waiting()) {
            std::unique_lock hold(lock);
            sleepers.fetch_add(1);
            wake.wait(hold, [&] { return !waiting(); });
            sleepers.fetch_sub(1, std::memory_order_relaxed);
        }
        if (stopping.load()) return;
        seen = published.load(std::memory_order_acquire);
        share(thread, seen);
    }
}

}  // namespace stakka
