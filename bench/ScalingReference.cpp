// The machine's own reference for scaling runs: two compiled loops that share nothing, timed by
// bench/train-scaling.sh as N copies against one copy beside N seeds against one seed.
//
//   stakka-scaling-reference registers STEPS   arithmetic in registers only, no memory traffic
//   stakka-scaling-reference table STEPS [MB]  dependent reads across a private table of MB
//                                              megabytes (default 4, the value table's size)
//   stakka-scaling-reference threads N STEPS   N threads of the register loop in one process;
//                                              prints when each started and ended, so that a
//                                              thread left waiting for a processor shows
//
// The table walk follows a chain of pseudo-random indices, each read depending on the last, the
// way the learning player reads its value table: it is bound by the caches and memory, so N
// copies show what N private tables of that size cost this machine. Both print their result so
// that the compiler keeps the work.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::uint64_t registers(std::uint64_t steps) {
    std::uint64_t a = 0x9e3779b97f4a7c15ULL;
    std::uint64_t b = 1;
    for (std::uint64_t i = 0; i < steps; ++i) {
        a ^= a << 13;
        a ^= a >> 7;
        a ^= a << 17;
        b += a * 0xbf58476d1ce4e5b9ULL;
    }
    return a ^ b;
}

std::uint64_t table(std::uint64_t steps, std::size_t megabytes) {
    const std::size_t entries = megabytes * 1024 * 1024 / sizeof(std::uint64_t);
    std::vector<std::uint64_t> cells(entries);
    std::uint64_t state = 88172645463325252ULL;
    for (std::uint64_t& cell : cells) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        cell = state;
    }
    std::uint64_t index = 0;
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < steps; ++i) {
        const std::uint64_t value = cells[index];
        sum += value;
        index = (value ^ (sum >> 3)) % entries;
    }
    return sum;
}

// N register loops on N threads: each thread's start and end since the first was made, and the
// whole run's wall time (until every thread is joined).
std::uint64_t threads(std::uint64_t count, std::uint64_t steps) {
    using Clock = std::chrono::steady_clock;
    struct Span {
        double start = 0;
        double end = 0;
        std::uint64_t result = 0;
    };
    std::vector<Span> spans(count);
    const Clock::time_point origin = Clock::now();
    const auto since = [origin] {
        return std::chrono::duration<double>(Clock::now() - origin).count();
    };
    std::vector<std::thread> workers;
    workers.reserve(count);
    for (Span& span : spans) {
        workers.emplace_back([&span, &since, steps] {
            span.start = since();
            span.result = registers(steps);
            span.end = since();
        });
    }
    for (std::thread& worker : workers) worker.join();
    const double wall = since();
    std::uint64_t result = 0;
    double latestStart = 0;
    double firstEnd = wall;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        std::printf("thread %zu: %.3f s to %.3f s\n", i, spans[i].start, spans[i].end);
        result ^= spans[i].result;
        latestStart = std::max(latestStart, spans[i].start);
        firstEnd = std::min(firstEnd, spans[i].end);
    }
    std::printf("wall %.3f s, latest start %.3f s, first end %.3f s\n", wall, latestStart,
                firstEnd);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "registers") != 0 && std::strcmp(argv[1], "table") != 0 &&
                     std::strcmp(argv[1], "threads") != 0)) {
        std::fprintf(stderr, "usage: %s registers STEPS | table STEPS [MB] | threads N STEPS\n",
                     argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "threads") == 0) {
        const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
        const std::uint64_t steps = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
        if (count == 0 || count > 4096 || steps == 0) {
            std::fprintf(stderr, "%s: N must be 1 to 4096 and STEPS at least 1\n", argv[0]);
            return 2;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(threads(count, steps)));
        return 0;
    }
    const std::uint64_t steps = std::strtoull(argv[2], nullptr, 10);
    const std::size_t megabytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 4;
    if (steps == 0 || megabytes == 0) {
        std::fprintf(stderr, "%s: STEPS and MB must be whole numbers of at least 1\n", argv[0]);
        return 2;
    }
    const std::uint64_t result =
        std::strcmp(argv[1], "registers") == 0 ? registers(steps) : table(steps, megabytes);
    std::printf("%llu\n", static_cast<unsigned long long>(result));
    return 0;
}
