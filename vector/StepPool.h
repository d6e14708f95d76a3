// A fixed set of threads that share the chunks of one job. Each thread owns a contiguous range of
// the chunks and works through it first, so the same thread meets the same data job after job
// and finds it in its own cache; a thread that is done takes the unclaimed chunks of the others,
// so one that the system has put aside delays the job by at most the chunk it holds. Between jobs
// the workers spin briefly (a batch of steps usually follows soon) and then sleep; a job takes the
// lock and wakes them only when one is asleep, and a finished chunk wakes the caller only when the
// caller has stopped spinning, so that back-to-back jobs pass no lock at all.
#pragma once

#include <atomic>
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
    // Calls job(chunk) once for every chunk 0 .. chunks - 1 (chunks at most 65535, else
    // std::invalid_argument) and returns when all calls have returned; rethrows the first
    // exception one of them threw. Thread t (the caller is thread 0) owns the chunks from
    // chunks * t / threads() up to chunks * (t + 1) / threads(). One caller at a time.
    void run(int chunks, const std::function<void(int)>& job);

  private:
    // generation << 32 | end of the range << 16 | next unclaimed chunk of the range
    struct alignas(64) Cursor {
        std::atomic<std::uint64_t> word{0};
    };

    void work(int thread);
    // Runs the unclaimed chunks of the given generation: the thread's own range, then the others'.
    void share(int thread, std::uint32_t generation);
    // Claims the next chunk of one range; -1 when it has none left for this generation.
    int claim(Cursor& cursor, std::uint32_t generation);
    void runChunk(int thread, int chunk);
    // Chunks of the current job that have finished, over all threads.
    int finishedChunks() const;

    // The job in hand. Written by run() before it publishes the generation and read by a thread
    // only after it has claimed a chunk of that generation, which keeps run() from returning.
    const std::function<void(int)>* job = nullptr;
    // Chunks of the job in hand; read by a thread that has just finished one of them and may find
    // the next job's count there, which it then compares harmlessly.
    std::atomic<int> jobChunks{0};

    // Chunks a thread has finished in the current job; written by that thread only, read by the
    // caller, so that finishing a chunk contends with nobody.
    struct alignas(64) Tally {
        std::atomic<int> chunks{0};
    };

    std::unique_ptr<Cursor[]> cursors;                    // one per thread
    std::unique_ptr<Tally[]> tallies;                     // one per thread
    alignas(64) std::atomic<std::uint32_t> published{0};  // generation of the newest job
    std::atomic<bool> stopping{false};
    // Workers that are asleep or about to be. A worker counts itself with the lock held before it
    // looks at published a last time, and run() looks here after publishing: one of the two sees
    // the other (both sequentially consistent), so no worker sleeps through a job.
    std::atomic<int> sleepers{0};
    // The caller sleeps (or is about to) until the tallies reach the job's chunks; the same
    // ordering against the tallies as sleepers against published.
    std::atomic<bool> callerAsleep{false};

    std::mutex lock;                   // orders sleeping and waking; guards failure during a job
    std::condition_variable wake;      // a new generation, or stopping
    std::condition_variable finished;  // the last chunk of a job has finished
    std::exception_ptr failure;  // set by a failing chunk; cleared and read by run() between jobs

    std::vector<std::thread> workers;  // last: started once everything above exists
};

}  // namespace stakka
