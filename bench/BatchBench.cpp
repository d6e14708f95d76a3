// The Python module's batches of games without Python: one step of a batch, each game playing a
// random legal placement, on a given number of threads (first argument) over a given number of
// games (second). The actions of the next step are chosen outside the timing, from the masks the
// step wrote, and the candidate table is filled first; reported per game and step.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "stakka/python/GameBatch.h"
#include "stakka/python/StepPool.h"

namespace stakka {
namespace {

// Everything a step writes, one buffer per output as the Python module allocates them.
struct Buffers {
    explicit Buffers(std::size_t games)
        : board(games * GameEnv::CELLS),
          code(games),
          piece(games),
          mask(games * GameEnv::ACTIONS),
          rows(games),
          reward(games),
          truncated(games),
          finalCode(games),
          finalPiece(games) {}

    GameBatch::Outputs outputs() {
        return {.board = reinterpret_cast<bool*>(board.data()),
                .code = code.data(),
                .piece = piece.data(),
                .mask = reinterpret_cast<bool*>(mask.data()),
                .rows = rows.data(),
                .reward = reward.data(),
                .truncated = reinterpret_cast<bool*>(truncated.data()),
                .finalCode = finalCode.data(),
                .finalPiece = finalPiece.data()};
    }

    std::vector<unsigned char> board;
    std::vector<std::int64_t> code, piece;
    std::vector<unsigned char> mask;
    std::vector<std::int64_t> rows;
    std::vector<double> reward;
    std::vector<unsigned char> truncated;
    std::vector<std::int64_t> finalCode, finalPiece;
};

// A random legal action of every game, from the masks of the last step.
void chooseActions(const Buffers& last, std::uint64_t& state, std::vector<std::int64_t>& actions) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
        std::uint32_t legal = 0;
        for (std::size_t a = 0; a < GameEnv::ACTIONS; ++a)
            legal |= static_cast<std::uint32_t>(last.mask[i * GameEnv::ACTIONS + a]) << a;
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (auto skip = state % static_cast<unsigned>(std::popcount(legal)); skip > 0; --skip)
            legal &= legal - 1;
        actions[i] = std::countr_zero(legal);
    }
}

void BM_BatchStep(benchmark::State& state) {
    for (int code = 0; code < CandidateMasks::CODES; ++code)
        for (int type = 0; type < CandidateMasks::TYPES; ++type)
            benchmark::DoNotOptimize(CandidateMasks::shared().of(code, type));
    const auto games = static_cast<std::size_t>(state.range(1));
    GameBatch batch(static_cast<int>(games), static_cast<int>(state.range(0)));
    Buffers buffers(games);
    batch.reset(std::uint64_t{7}, buffers.outputs());
    std::vector<std::int64_t> actions(games);
    std::uint64_t random = 88172645463325252ULL;
    for (auto _ : state) {
        state.PauseTiming();
        chooseActions(buffers, random, actions);
        state.ResumeTiming();
        batch.step(actions.data(), buffers.outputs());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_BatchStep)
    ->ArgNames({"threads", "games"})
    ->Args({1, 128})
    ->Args({1, 1024})
    ->Args({2, 1024})
    ->Args({4, 1024})
    ->Args({8, 1024})
    ->Args({15, 1024})
    ->Args({8, 128})
    ->UseRealTime();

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
