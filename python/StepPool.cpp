// A chunk is claimed by a compare-and-swap on the cursor, which carries the job's generation: a
// worker that wakes late can never claim a chunk of a job other than the one it read.
#include "stakka/python/StepPool.h"

#include <stdexcept>

namespace stakka {

namespace {
// Runs one job at a time by letting the caller and the workers draw chunk numbers from one atomic
// cursor. run() sets the job up and then publishes a new generation; work() notices it and, like
// run(), goes through share(). The thread that finishes the last chunk wakes run(), which spins
// briefly before it sleeps.
constexpr int SPINS = 4000;  // polls before sleeping, some tens of microseconds

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

StepPool::StepPool(int threads) {
    for (int i = 1; i < threads; ++i) workers.emplace_back([this] { work(); });
}

StepPool::~StepPool() {
    {
        std::lock_guard hold(lock);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers) worker.join();
}

void StepPool::run(int chunks, const std::function<void(int)>& task) {
    if (chunks <= 0) return;
    if (chunks > MAXCHUNKS) throw std::invalid_argument("too many chunks for one job");
    const std::uint32_t generation = published.load(std::memory_order_relaxed) + 1;
    job = &task;
    done.store(0, std::memory_order_relaxed);
    {
        std::lock_guard hold(lock);
        failure = nullptr;
        // Generation 2 with 3 chunks gives 0x200030000. The release store pairs with the acquire
        // load in share(), so whoever claims a chunk also sees the job pointer and the zeroed
        // count.
        cursor.store(
            static_cast<std::uint64_t>(generation) << 32 | static_cast<std::uint64_t>(chunks) << 16,
            std::memory_order_release);
        // Stored under the lock, so a worker cannot test the old value and then sleep through the
        // notification.
        published.store(generation, std::memory_order_release);
    }
    wake.notify_all();
    share(generation);
    for (int i = 0; i < SPINS && done.load(std::memory_order_acquire) != chunks; ++i) relax();
    std::unique_lock hold(lock);
    finished.wait(hold, [&] { return done.load(std::memory_order_acquire) == chunks; });
    if (failure) std::rethrow_exception(failure);
}

void StepPool::share(std::uint32_t generation) {
    std::uint64_t claim = cursor.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<std::uint32_t>(claim >> 32) != generation) return;
        const auto chunks = static_cast<int>((claim >> 16) & MAXCHUNKS);
        const auto chunk = static_cast<int>(claim & MAXCHUNKS);
        if (chunk >= chunks) return;
        // Adding 1 cannot spill into the chunk count, since chunk is below chunks here. On failure
        // claim holds the current cursor, and the loop checks it afresh.
        if (!cursor.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
            continue;
        try {
            (*job)(chunk);
        } catch (...) {
            std::lock_guard hold(lock);
            if (!failure) failure = std::current_exception();
        }
        // A chunk that threw counts as well, or run() would wait forever.
        if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
            std::lock_guard hold(lock);
            finished.notify_one();
        }
        claim = cursor.load(std::memory_order_acquire);
    }
}

void StepPool::work() {
    std::uint32_t seen = 0;
    for (;;) {
        for (int i = 0; i < SPINS && published.load(std::memory_order_acquire) == seen; ++i)
            relax();
        {
            std::unique_lock hold(lock);
            wake.wait(hold, [&] {
                return stopping || published.load(std::memory_order_relaxed) != seen;
            });
            if (stopping) return;
            // Takes the newest generation, so jobs that finished without this worker are skipped.
            seen = published.load(std::memory_order_relaxed);
        }
        share(seen);
    }
}

}  // namespace stakka
