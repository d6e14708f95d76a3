// A fixed set of threads that share the chunks of one job. Each thread of a job owns a contiguous
// range of the chunks and works through it first, so the same thread meets the same data job
// after job and finds it in its own cache; a thread that is done takes the unclaimed chunks of the
// others, so one that the system has put aside or is slow to wake delays the job by at most the
// chunk it holds.
//
// A job runs on no more threads than it can use (the caller says how many at most), and on as
// many as are fastest on the machine as it is now: the caller times every job, and now and then
// tries a few jobs on another number of threads (half, one less, one more, twice), keeping it when
// those jobs were faster per chunk; a job's time counts from before its workers are woken. A job
// whose caller waited long for a chunk another thread held, longer than its own share took (that
// thread was put aside by the system), drops a thread at once. Between jobs a worker spins only as
// long as the gaps between the jobs it saw suggest (twice the last gap, at most about 100 µs, none
// when the jobs come further apart) and then sleeps; a worker left out of a job is not woken, and
// a job wakes a sleeping worker it needs through that worker's own lock, so back-to-back jobs pass
// no lock.
//
// A worker never competes with the caller for the caller's processor. When the other processors
// are busy, the system tends to wake a worker on the processor of the thread that woke it, where
// it takes that processor from the caller until it sleeps again (the caller's share and the
// caller's work between jobs wait, and the job runs on one processor after all); so a worker that
// finds itself on the processor the caller published the job from gives it back (yields) before
// it takes a chunk, and does not spin there after the job.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace stakka {

class StepPool {
  public:
    static constexpr int MAXCHUNKS = 0xffff;  // chunks of one job

    // Processors this process may run on (its affinity mask), at least 1.
    static int processorsAvailable();

    // threads >= 1: the calling thread and threads - 1 workers.
    explicit StepPool(int threads);
    StepPool(const StepPool&) = delete;
    StepPool& operator=(const StepPool&) = delete;
    ~StepPool();

    int threads() const { return static_cast<int>(workers.size()) + 1; }
    // Threads the next job may use at most, by the waits of the jobs before it (1 .. threads()).
    int threadLimit() const { return limit; }
    // Calls job(chunk) once for every chunk 0 .. chunks - 1 (chunks at most MAXCHUNKS, else
    // std::invalid_argument) on the caller and at most helpers - 1 workers, and returns when all
    // calls have returned; rethrows the first exception one of them threw. With p threads taking
    // part (the caller is thread 0), thread t owns the chunks from chunks * t / p up to
    // chunks * (t + 1) / p. One caller at a time.
    void run(int chunks, const std::function<void(int)>& job, int helpers = MAXCHUNKS);

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto MAXSPIN = std::chrono::microseconds(100);  // longest spin between jobs
    // Jobs on the chosen threads between two trials, from SETTLEDJOBS: twice as many after a
    // trial that changed nothing and after a thread was dropped, up to MAXSETTLEDJOBS, and half
    // as many after a trial that changed the threads.
    static constexpr int SETTLEDJOBS = 16;
    static constexpr int MAXSETTLEDJOBS = 256;
    static constexpr int TRIALJOBS = 4;  // jobs of one trial of another number of threads

    // generation << 32 | end of the range << 16 | next unclaimed chunk of the range
    struct alignas(64) Cursor {
        std::atomic<std::uint64_t> word{0};
    };
    // Chunks a thread has finished in the current job; written by that thread only, read by the
    // caller, so that finishing a chunk contends with nobody.
    struct alignas(64) Tally {
        std::atomic<int> chunks{0};
    };
    // Where a worker sleeps. It sets asleep, then looks at published a last time, with the lock
    // held; run() publishes and then looks at asleep: one of the two sees the other (both
    // sequentially consistent), so no worker sleeps through a job that needs it.
    struct alignas(64) Bed {
        std::mutex lock;
        std::condition_variable wake;  // a new generation, or stopping
        std::atomic<bool> asleep{false};
    };

    void work(int thread);
    // Waits, spinning (not on the caller's processor) and then sleeping, for a generation other
    // than seen; false when stopping.
    bool await(int thread, std::uint32_t seen, Clock::duration& window);
    // Runs the unclaimed chunks of the given generation: the thread's own range, then the others'.
    void share(int thread, std::uint32_t generation, int parts);
    // Claims the next chunk of one range; -1 when it has none left for this generation.
    int claim(Cursor& cursor, std::uint32_t generation);
    void runChunk(int thread, int chunk);
    // Chunks of the current job that have finished, over the threads taking part.
    int finishedChunks() const;
    // Threads of the next job that can use up to most threads.
    int partsFor(int most);
    // Whether this thread runs on the processor the caller published the current job from.
    bool onCallersProcessor() const;
    // Moves the thread limit by a job's time per chunk (own: from before its workers were woken to
    // the end of the caller's share) and the caller's wait at its end.
    void adapt(Clock::duration own, Clock::duration wait, int parts, int most, int chunks);

    // The job in hand. Written by run() before it publishes the generation and read by a thread
    // only after it has claimed a chunk of that generation, which keeps run() from returning.
    const std::function<void(int)>* job = nullptr;
    // Chunks and threads of the job in hand; written before the generation is published. A thread
    // that has just finished a chunk may find the next job's count there, which it then compares
    // harmlessly.
    std::atomic<int> jobChunks{0};
    std::atomic<int> jobThreads{1};
    // The processor the caller ran on when it published the job in hand, -1 when unknown; written
    // before the generation is published.
    std::atomic<int> callerProcessor{-1};

    std::unique_ptr<Cursor[]> cursors;                    // one per thread
    std::unique_ptr<Tally[]> tallies;                     // one per thread
    std::unique_ptr<Bed[]> beds;                          // one per thread (the caller's unused)
    alignas(64) std::atomic<std::uint32_t> published{0};  // generation of the newest job
    std::atomic<bool> stopping{false};
    const bool oversubscribed;  // more threads than processors: workers never spin
    // Read and written by the caller only (run() has one caller at a time).
    int limit;                   // threads of a job that can use more
    double settledTime = 0;      // mean ns per chunk of recent jobs on limit threads (0: none yet)
    int settledJobs = 0;         // jobs on limit threads since the last trial
    int trialGap = SETTLEDJOBS;  // settled jobs before the next trial
    int trial = 0;               // threads of the trial under way, 0 for none
    int trialJobs = 0;
    double trialTime = 0;  // ns per chunk, summed over the trial's jobs
    int nextTrial = 0;     // which neighbour of limit the next trial tries
    // The caller sleeps (or is about to) until the tallies reach the job's chunks; ordered against
    // the tallies as a Bed's asleep against published.
    std::atomic<bool> callerAsleep{false};

    std::mutex lock;                   // orders the caller's sleep and waking; guards failure
    std::condition_variable finished;  // the last chunk of a job has finished
    std::exception_ptr failure;  // set by a failing chunk; cleared and read by run() between jobs

    std::vector<std::thread> workers;  // last: started once everything above exists
};

}  // namespace stakka
