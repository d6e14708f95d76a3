// A chunk is claimed by a compare-and-swap on a range's cursor, which carries the job's
// generation: a thread that wakes late can never claim a chunk of a job other than the one it
// read. The caller times the waking of the workers with its own share, and its wait at the end of
// every job (three clock reads a job), to adapt the threads of the next.
#include "stakka/vector/StepPool.h"

#include <algorithm>
#include <stdexcept>

#if defined(__linux__)
#include <sched.h>
#endif

namespace stakka {

namespace {
constexpr int CALLERSPINS = 4000;  // polls before a waiting caller sleeps: about 100 µs here
constexpr auto LONGWAIT = std::chrono::microseconds(20);  // a wait that may cost a thread

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The processor the calling thread runs on, -1 where the system does not say.
int processorNow() {
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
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
    : cursors(std::make_unique<Cursor[]>(static_cast<std::size_t>(std::max(threads, 1)))),
      tallies(std::make_unique<Tally[]>(static_cast<std::size_t>(std::max(threads, 1)))),
      beds(std::make_unique<Bed[]>(static_cast<std::size_t>(std::max(threads, 1)))),
      oversubscribed(threads > processorsAvailable()),
      limit(std::max(threads, 1)) {
    for (int thread = 1; thread < threads; ++thread)
        workers.emplace_back([this, thread] { work(thread); });
}

StepPool::~StepPool() {
    stopping.store(true);
    for (std::size_t t = 1; t <= workers.size(); ++t) {
        { const std::lock_guard hold(beds[t].lock); }
        beds[t].wake.notify_one();
    }
    for (std::thread& worker : workers) worker.join();
}

void StepPool::run(int chunks, const std::function<void(int)>& task, int helpers) {
    if (chunks <= 0) return;
    if (chunks > MAXCHUNKS) throw std::invalid_argument("too many chunks for one job");
    const std::uint32_t generation = published.load(std::memory_order_relaxed) + 1;
    const int most = std::min({threads(), chunks, std::max(helpers, 1)});
    const int parts = partsFor(most);
    if (parts == 1) {
        // One part: the caller runs every chunk itself and publishes nothing, so no worker (one
        // still spinning after an earlier job among them) takes part or has a line touched.
        failure = nullptr;
        const Clock::time_point start = Clock::now();
        for (int chunk = 0; chunk < chunks; ++chunk) {
            try {
                task(chunk);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        adapt(Clock::now() - start, Clock::duration::zero(), parts, most, chunks);
        if (failure) std::rethrow_exception(failure);
        return;
    }
    job = &task;
    jobChunks.store(chunks, std::memory_order_relaxed);
    jobThreads.store(parts, std::memory_order_relaxed);
    // No chunk of the previous job is running, so nothing else touches failure now.
    failure = nullptr;
    for (int t = 0; t < threads(); ++t)
        tallies[static_cast<std::size_t>(t)].chunks.store(0, std::memory_order_relaxed);
    const Clock::time_point start = Clock::now();
    if (parts > 1) callerProcessor.store(processorNow(), std::memory_order_relaxed);
    for (int t = 0; t < parts; ++t) {
        const auto begin = static_cast<std::uint64_t>(chunks * t / parts);
        const auto end = static_cast<std::uint64_t>(chunks * (t + 1) / parts);
        cursors[static_cast<std::size_t>(t)].word.store(
            static_cast<std::uint64_t>(generation) << 32 | end << 16 | begin,
            std::memory_order_release);
    }
    published.store(generation);
    for (int t = 1; t < parts; ++t) {
        Bed& bed = beds[static_cast<std::size_t>(t)];
        if (!bed.asleep.load()) continue;
        // Taking the lock waits out a worker between marking itself asleep and sleeping.
        { const std::lock_guard hold(bed.lock); }
        bed.wake.notify_one();
    }
    share(0, generation, parts);
    const Clock::time_point shared = Clock::now();
    for (int i = 0; i < CALLERSPINS && finishedChunks() != chunks; ++i) relax();
    if (finishedChunks() != chunks) {
        std::unique_lock hold(lock);
        callerAsleep.store(true);
        finished.wait(hold, [&] { return finishedChunks() == chunks; });
        callerAsleep.store(false, std::memory_order_relaxed);
    }
    const Clock::time_point end = Clock::now();
    adapt(shared - start, end - shared, parts, most, chunks);
    if (failure) std::rethrow_exception(failure);
}

bool StepPool::onCallersProcessor() const {
    const int caller = callerProcessor.load(std::memory_order_relaxed);
    return caller >= 0 && processorNow() == caller;
}

int StepPool::partsFor(int most) {
    if (trial != 0 && trial <= most) return trial;
    return std::min(limit, most);
}

void StepPool::adapt(Clock::duration own, Clock::duration wait, int parts, int most, int chunks) {
    limit = std::min(limit, most);  // a job that could use fewer tells about as many
    // A thread that held a chunk while the caller waited longer than its own share took was
    // probably put aside by the system: the next jobs go without one thread.
    if (parts > 1 && wait > LONGWAIT && wait > own) {
        limit = parts - 1;
        settledTime = 0;
        settledJobs = 0;
        trialGap = std::min(2 * trialGap, MAXSETTLEDJOBS);
        trial = 0;
        return;
    }
    const double perChunk =
        std::chrono::duration<double, std::nano>(own + wait).count() / static_cast<double>(chunks);
    if (trial != 0) {
        if (parts != trial) return;  // a smaller job, which says nothing about the trial
        trialTime += perChunk;
        if (++trialJobs < TRIALJOBS) return;
        const double mean = trialTime / TRIALJOBS;
        // Fewer threads are kept when they are faster at all, more only when they are clearly
        // faster: where more threads are no faster, fewer cost less and wait for nobody. A trial
        // that changes the threads brings the next one sooner, and one that changes nothing
        // costs its jobs again only half as often.
        if (mean < (trial < limit ? 1.0 : 0.95) * settledTime) {
            limit = trial;
            settledTime = mean;
            trialGap = std::max(trialGap / 2, SETTLEDJOBS);
        } else {
            trialGap = std::min(2 * trialGap, MAXSETTLEDJOBS);
        }
        trial = 0;
        settledJobs = 0;
        return;
    }
    settledTime = settledTime == 0 ? perChunk : 0.8 * settledTime + 0.2 * perChunk;
    if (++settledJobs < trialGap || most < 2) return;
    // The next trial: half, one less, one more or twice the threads, whichever is in range next.
    for (int tries = 0; tries < 4 && trial == 0; ++tries) {
        const int candidates[] = {limit / 2, limit - 1, limit + 1, 2 * limit};
        const int candidate = candidates[nextTrial];
        nextTrial = (nextTrial + 1) % 4;
        if (candidate >= 1 && candidate <= most && candidate != limit) trial = candidate;
    }
    trialJobs = 0;
    trialTime = 0;
    settledJobs = 0;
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

void StepPool::share(int thread, std::uint32_t generation, int parts) {
    for (int offset = 0; offset < parts; ++offset) {
        Cursor& cursor = cursors[static_cast<std::size_t>((thread + offset) % parts)];
        for (int chunk = claim(cursor, generation); chunk >= 0; chunk = claim(cursor, generation))
            runChunk(thread, chunk);
    }
}

bool StepPool::await(int thread, std::uint32_t seen, Clock::duration& window) {
    const auto arrived = [&] {
        return published.load() != seen || stopping.load(std::memory_order_relaxed);
    };
    const Clock::time_point start = Clock::now();
    // Spinning on the caller's processor would take it from the caller's work between jobs.
    const Clock::time_point deadline =
        start + (onCallersProcessor() ? Clock::duration::zero() : window);
    bool caught = arrived();
    for (int i = 1; !caught && (i % 64 != 0 || Clock::now() < deadline); ++i) {
        relax();
        caught = arrived();
    }
    if (!caught) {
        Bed& bed = beds[static_cast<std::size_t>(thread)];
        std::unique_lock hold(bed.lock);
        bed.asleep.store(true);
        bed.wake.wait(hold, arrived);
        bed.asleep.store(false, std::memory_order_relaxed);
    }
    // Spin next time for twice this gap when it was short, else not at all.
    const Clock::duration gap = Clock::now() - start;
    window = oversubscribed || gap > MAXSPIN ? Clock::duration::zero()
                                             : std::min<Clock::duration>(2 * gap, MAXSPIN);
    return !stopping.load();
}

void StepPool::work(int thread) {
    std::uint32_t seen = 0;
    Clock::duration window = oversubscribed ? Clock::duration::zero() : Clock::duration(MAXSPIN);
    while (await(thread, seen, window)) {
        seen = published.load(std::memory_order_acquire);
        const int parts = jobThreads.load(std::memory_order_relaxed);
        if (thread < parts) {
            // Woken onto the caller's processor, the worker would hold up the caller's share
            // (and the workers it has yet to wake) until it sleeps again: the caller goes first.
            if (onCallersProcessor()) std::this_thread::yield();
            share(thread, seen, parts);
        } else {
            window = Clock::duration::zero();  // left out: sleep until a job needs it
        }
    }
}

}  // namespace stakka
