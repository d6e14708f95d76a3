// The Python module's batches of games without Python: one step of a batch, each game playing a
// random legal placement, on a given number of threads (first argument) over a given number of
// games (second). The actions of the next step are chosen outside the timing, from the masks the
// step wrote, and the candidate table is filled first; reported per game and step. Beside it, the
// two bounds of a threaded step on the machine at hand: the same games played apart with nothing
// shared, and the data a step moves between threads with no game played.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "stakka/vector/GameBatch.h"
#include "stakka/vector/StepPool.h"
#include "support/BatchOutputs.h"

namespace stakka {
namespace {

using Buffers = testing::BatchOutputs;

// A random legal action of every game, from the masks of the last step.
void chooseActions(const Buffers& last, std::uint64_t& state, std::vector<std::int64_t>& actions) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
        std::uint32_t legal = last.maskOf(i);
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (auto skip = state % static_cast<unsigned>(std::popcount(legal)); skip > 0; --skip)
            legal &= legal - 1;
        actions[i] = std::countr_zero(legal);
    }
}

// Reports the time per game and step over all threads, beside the games per second.
void countGameSteps(benchmark::State& state, std::size_t games) {
    const auto steps =
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(games);
    state.SetItemsProcessed(steps);
    state.counters["per_game_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times steps of a new batch of games games on threads threads, reset from seed, each game playing
// random legal actions drawn from its own stream, on the batch's own path or the given one.
void timeRandomSteps(benchmark::State& state, std::size_t games, int threads, std::uint64_t seed,
                     std::optional<GameBatch::Path> path = std::nullopt) {
    GameBatch batch(static_cast<int>(games), threads);
    const GameBatch::Call call(batch);
    if (path) batch.choose(call, *path);
    Buffers buffers(games);
    std::vector<std::optional<std::uint64_t>> seeds(games);
    for (std::size_t i = 0; i < games; ++i) seeds[i] = seed + i;
    batch.reset(call, seeds, nullptr, buffers.outputs());
    std::vector<std::int64_t> actions(games);
    std::uint64_t random = 88172645463325252ULL + seed;
    for (auto _ : state) {
        state.PauseTiming();
        chooseActions(buffers, random, actions);
        state.ResumeTiming();
        batch.step(call, actions, buffers.outputs());
        benchmark::ClobberMemory();
    }
    countGameSteps(state, games);
}

void BM_BatchStep(benchmark::State& state) {
    timeRandomSteps(state, static_cast<std::size_t>(state.range(1)),
                    static_cast<int>(state.range(0)), 7);
}
BENCHMARK(BM_BatchStep)
    ->ArgNames({"threads", "games"})
    ->ArgsProduct({{1, 2, 4, 8, 15}, {1024, 4096, 16384}})
    ->Args({1, 128})
    ->Args({8, 128})
    ->Args({1, 131072})
    ->Args({15, 131072})
    ->UseRealTime();

// BM_BatchStep on one thread by the portable loop, where the batch would otherwise take the
// processor's vector gathers (the same outputs).
void BM_BatchStepPortable(benchmark::State& state) {
    timeRandomSteps(state, static_cast<std::size_t>(state.range(0)), 1, 7,
                    GameBatch::Path::Portable);
}
BENCHMARK(BM_BatchStepPortable)
    ->ArgNames({"games"})
    ->Arg(1024)
    ->Arg(16384)
    ->Arg(131072)
    ->UseRealTime();

// The same work with nothing shared: as many threads as the first argument, each stepping its own
// batch of games / threads games on its own thread, all at once. Reported per game and step over
// all threads, as BM_BatchStep, it is the ceiling of the threaded step on this machine: what is
// left between the two is the hand-over, the wait for the slowest thread and the games that change
// hands.
void BM_BatchStepApart(benchmark::State& state) {
    timeRandomSteps(state, static_cast<std::size_t>(state.range(0) / state.threads()), 1,
                    7 + static_cast<std::uint64_t>(state.thread_index()));
}
BENCHMARK(BM_BatchStepApart)
    ->ArgNames({"games"})
    ->Arg(1024)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->Threads(15)
    ->UseRealTime();

// The data a step must move between the threads, without the games: the caller writes an action
// per game, each chunk reads its games' actions and writes their outputs as a step does, and the
// caller then reads every game's mask, as an agent choosing the next actions does. On the threads
// of the first argument, over 1024 games in the chunks of a step.
void BM_StepPoolTraffic(benchmark::State& state) {
    constexpr std::size_t games = 1024;
    StepPool pool(static_cast<int>(state.range(0)));
    const auto chunks = static_cast<std::size_t>(GameBatch::chunkCount(games, pool.threads()));
    Buffers buffers(games);
    std::vector<std::int64_t> actions(games);
    std::int64_t seen = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < games; ++i) actions[i] = static_cast<std::int64_t>(i) + seen;
        pool.run(static_cast<int>(chunks), [&](int chunk) {
            const auto part = static_cast<std::size_t>(chunk);
            for (std::size_t i = games * part / chunks; i < games * (part + 1) / chunks; ++i) {
                const std::int64_t a = actions[i];
                const int bit = static_cast<int>(a & 1);
                std::memset(&buffers.board[i * GameBatch::CELLS], bit, GameBatch::CELLS);
                std::memset(&buffers.mask[i * GameBatch::ACTIONS], bit, GameBatch::ACTIONS);
                buffers.code[i] = buffers.piece[i] = buffers.rows[i] = a;
                buffers.finalCode[i] = buffers.finalPiece[i] = a;
                buffers.reward[i] = static_cast<double>(a);
                buffers.truncated[i] = bit != 0;
            }
        });
        for (std::size_t i = 0; i < games; ++i) seen += buffers.mask[i * GameBatch::ACTIONS];
        benchmark::DoNotOptimize(seen);
    }
    countGameSteps(state, games);
}
BENCHMARK(BM_StepPoolTraffic)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Arg(15)
    ->UseRealTime();

// How long two threads take to pass a cache line there and back: the caller writes a counter, a
// second thread answers on a line of its own. The threads go where the system puts them, so on a
// virtual machine the figure changes with the placement of its processors on the host's.
void BM_CacheLineRoundTrip(benchmark::State& state) {
    struct alignas(64) Line {
        std::atomic<std::int64_t> value{0};
    };
    Line ask;
    Line answer;
    std::thread partner([&] {
        for (std::int64_t seen = 0; seen >= 0;) {
            const std::int64_t now = ask.value.load(std::memory_order_acquire);
            if (now != seen) answer.value.store(seen = now, std::memory_order_release);
        }
    });
    std::int64_t round = 0;
    for (auto _ : state) {
        ask.value.store(++round, std::memory_order_release);
        while (answer.value.load(std::memory_order_acquire) != round) {
        }
    }
    ask.value.store(-1, std::memory_order_release);
    partner.join();
}
BENCHMARK(BM_CacheLineRoundTrip)->UseRealTime();

// The hand-over alone: one job of as many empty chunks as a step of 1024 games has, on a given
// number of threads.
void BM_StepPoolHandOver(benchmark::State& state) {
    StepPool pool(static_cast<int>(state.range(0)));
    const auto chunks = static_cast<int>(state.range(1));
    for (auto _ : state) pool.run(chunks, [](int chunk) { benchmark::DoNotOptimize(chunk); });
}
BENCHMARK(BM_StepPoolHandOver)
    ->ArgNames({"threads", "chunks"})
    ->Args({2, 64})
    ->Args({8, 64})
    ->Args({15, 64})
    ->Args({8, 8})
    ->Args({15, 15})
    ->UseRealTime();

}  // namespace
}  // namespace stakka
