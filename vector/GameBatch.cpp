// Every slice touches only its own games and its own entries of the outputs, so the threads
// share nothing but the candidate table, which is safe to read from any thread.
#include "stakka/vector/GameBatch.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace stakka {

namespace {
int checkedGames(int games) {
    if (games < 1) throw std::invalid_argument("a batch needs at least one game");
    return games;
}
}  // namespace

GameBatch::GameBatch(int games, int threads)
    : gameCount(checkedGames(games)),
      envs(std::make_unique<GameEnv[]>(static_cast<std::size_t>(gameCount))),
      masks(static_cast<std::size_t>(gameCount)),
      candidates(CandidateMasks::shared()),
      pool(std::clamp(threads, 1, gameCount)) {}

template <typename Body>
void GameBatch::forEachSlice(const Body& body) {
    // Chunks of a few microseconds each, several per thread, each thread's own games the same
    // from step to step.
    const int n = size();
    const int chunks = chunkCount(n, pool.threads());
    pool.run(chunks, [&](int chunk) {
        const int begin = static_cast<int>(static_cast<long long>(n) * chunk / chunks);
        const int end = static_cast<int>(static_cast<long long>(n) * (chunk + 1) / chunks);
        for (int i = begin; i < end; ++i) body(i);
    });
}

void GameBatch::reset(std::optional<std::uint64_t> seed, const Outputs& out) {
    std::vector<std::optional<std::uint64_t>> seeds;
    if (seed) {
        // Game i as a single environment reset with seed + i (wrapping past 2^64 - 1).
        seeds.resize(static_cast<std::size_t>(gameCount));
        for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = *seed + i;
    }
    reset(seeds, nullptr, out);
}

void GameBatch::reset(std::span<const std::optional<std::uint64_t>> seeds, const bool* which,
                      const Outputs& out) {
    if (!seeds.empty() && seeds.size() != static_cast<std::size_t>(gameCount))
        throw std::invalid_argument("a batch reset needs no seeds or one entry per game");
    forEachSlice([&](int i) {
        const auto at = static_cast<std::size_t>(i);
        if (which == nullptr || which[i]) envs[at].reset(seeds.empty() ? std::nullopt : seeds[at]);
        observe(i, out);
    });
}

int GameBatch::firstIllegal(const std::int64_t* actions) const {
    // One pass without branches over the games, as all are legal but for a mistake; the search
    // for the first illegal one only then.
    std::uint32_t illegal = 0;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        const auto a = static_cast<std::uint64_t>(actions[i]);
        illegal |= a < GameEnv::ACTIONS ? ~(masks[i] >> (a & 31)) & 1u : 1u;
    }
    if (illegal == 0) return -1;
    for (int i = 0; i < size(); ++i) {
        const std::int64_t a = actions[i];
        if (a < 0 || a >= GameEnv::ACTIONS || ((masks[static_cast<std::size_t>(i)] >> a) & 1u) == 0)
            return i;
    }
    return -1;
}

void GameBatch::step(const std::int64_t* actions, const Outputs& out, Autoreset mode) {
    forEachSlice([&](int i) {
        const auto at = static_cast<std::size_t>(i);
        GameEnv& env = envs[at];
        GameEnv::Landing landing;
        bool illegal = false;
        bool restarted = false;
        std::int64_t finalCode = -1;
        std::int64_t finalPiece = -1;
        if (env.over()) {  // left over by a NextStep step
            env.reset();
            restarted = true;
        } else {
            const int action = GameEnv::playable(masks[at], static_cast<int>(actions[i]));
            illegal = action != actions[i];
            landing = env.step(action);
            if (landing.truncated && mode == Autoreset::SameStep) {
                finalCode = env.code();
                finalPiece = env.piece();
                env.reset();
            }
        }
        if (out.rows) out.rows[i] = landing.rows;
        if (out.reward)
            out.reward[i] = -static_cast<double>(landing.rows * ContourStakka::ROWPENALTY);
        if (out.truncated) out.truncated[i] = landing.truncated;
        if (out.finalCode) out.finalCode[i] = finalCode;
        if (out.finalPiece) out.finalPiece[i] = finalPiece;
        if (out.illegal) out.illegal[i] = illegal;
        if (out.restarted) out.restarted[i] = restarted;
        observe(i, out);
    });
}

void GameBatch::observe(int i, const Outputs& out) {
    const GameEnv& env = envs[static_cast<std::size_t>(i)];
    const auto at = static_cast<std::size_t>(i);
    std::memcpy(out.board + at * GameEnv::CELLS, env.board().data(), GameEnv::CELLS);
    const int code = env.code();
    const int piece = env.piece();
    const std::uint32_t mask = candidates.of(code, piece);
    masks[at] = mask;
    out.code[i] = code;
    out.piece[i] = piece;
    CandidateMasks::spread(mask, out.mask + at * GameEnv::ACTIONS);
}

}  // namespace stakka
