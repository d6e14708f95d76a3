// A fixed set of threads that share the chunks of one job: the caller and the workers claim chunks
// from one counter until none is left, so a thread the system has put aside delays the job by at
// most the chunk it holds. Between jobs the workers spin briefly (a batch of steps usually follows
// soon) and then sleep on a condition variable.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stakka {

class StepPool {
  public:
    // threads >= 1: the calling thread and threads - 1 workers.
    explicit StepPool(int threads);
    StepPool(const StepPool&) = delete;
    StepPool& operator=(const StepPool&) = delete;
    ~StepPool();

    int threads() const { return static_cast<int>(workers.size()) + 1; }
    // Calls job(chunk) once for every chunk 0 .. chunks - 1 (chunks at most 65535, else
    // std::invalid_argument), on any of the threads, and returns
    // when all calls have returned; rethrows the first exception one of them threw. One caller
    // at a time.
    void run(int chunks, const std::function<void(int)>& job);

  private:
    void work();
    // Claims and runs chunks of the job of the given generation until none is left.
    void share(std::uint32_t generation);

    std::vector<std::thread> workers;

    static constexpr int MAXCHUNKS = 0xffff;

    // The job in hand. Written by run() before it publishes the generation and read by a thread
    // only after it has claimed a chunk of that generation, which keeps run() from returning.
    const std::function<void(int)>* job = nullptr;

    std::mutex lock;                   // guards stopping and failure; orders sleeping and waking
    std::condition_variable wake;      // a new generation, or stopping
    std::condition_variable finished;  // the last chunk of a job has finished
    bool stopping = false;
    std::exception_ptr failure;

    alignas(64) std::atomic<std::uint32_t> published{0};  // generation of the newest job
    // generation << 32 | chunks of its job << 16 | next unclaimed chunk
    alignas(64) std::atomic<std::uint64_t> cursor{0};
    alignas(64) std::atomic<int> done{0};  // chunks of the current job that have finished
};

}  // namespace stakka
