// Every slice touches only its own games and its own entries of the outputs, so the threads share
// nothing but the candidate table, which is safe to read from any thread. A step is one pass over
// the actions (all in range but for a mistake) and one over the games.
#include "stakka/vector/GameBatch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace stakka {

static_assert(GameBatch::bytesPerGame() <= 1024, "a game of a batch holds at most 1 KiB");
static_assert(GameBatchOf<10>::bytesPerGame() <= 1024, "a game of a batch holds at most 1 KiB");

namespace {
int checkedGames(int games) {
    if (games < 1 || games > GameBatch::MAXGAMES)
        throw std::invalid_argument("a batch holds 1 to " + std::to_string(GameBatch::MAXGAMES) +
                                    " games, not " + std::to_string(games));
    return games;
}
int checkedLimit(int landings) {
    if (landings < 1 || landings > GameBatch::LANDINGS)
        throw std::invalid_argument("a game lasts 1 to " + std::to_string(GameBatch::LANDINGS) +
                                    " landings, not " + std::to_string(landings));
    return landings;
}
}  // namespace

template <int Width>
GameBatchOf<Width>::Call::Call(GameBatchOf& batch) : owner(batch) {
    if (owner.busy.exchange(true, std::memory_order_acquire)) throw Busy();
}

template <int Width>
GameBatchOf<Width>::Call::~Call() {
    owner.busy.store(false, std::memory_order_release);
}

template <int Width>
GameBatchOf<Width>::GameBatchOf(int count, int threads, int landings)
    : gameCount(checkedGames(count)),
      landingLimit(checkedLimit(landings)),
      games(static_cast<std::size_t>(gameCount)),
      candidates(Masks::shared()),
      packedTable(PACKED ? &candidates.packed() : nullptr),
      pool(std::clamp(threads, 1, std::min(gameCount, StepPool::processorsAvailable()))) {
    // Every entry of the built well's table is played (and packed) by then, once per process, so
    // that no step waits for the engine in the middle of a run. A wider well's table (up to 2^20
    // codes) is played as its games first meet its entries.
    // Without a seed the games start from the system's entropy, each from a state of its own.
    std::uint64_t spread = RandomStream::entropySeed();
    for (Game& game : games) game.seedState = RandomStream::splitMix64(spread);
}

template <int Width>
int GameBatchOf<Width>::chunkCount(int games, int threads) {
    const int byGames = (games + CHUNKGAMES - 1) / CHUNKGAMES;
    return std::clamp(std::max(byGames, threads), 1, std::min(games, StepPool::MAXCHUNKS));
}

template <int Width>
void GameBatchOf<Width>::own(const Call& call) const {
    if (&call.owner != this) throw std::logic_error("a call of another batch");
}

template <int Width>
const typename GameBatchOf<Width>::Game& GameBatchOf<Width>::at(const Call& call, int i) const {
    own(call);
    return games.at(static_cast<std::size_t>(i));
}

template <int Width>
template <typename Body>
void GameBatchOf<Width>::forEachSlice(const Body& body) {
    const int n = size();
    const int chunks = chunkCount(n, pool.threads());
    const int helpers = (n + GAMESPERTHREAD - 1) / GAMESPERTHREAD;
    pool.run(
        chunks,
        [&](int chunk) {
            const auto begin = static_cast<std::size_t>(static_cast<long long>(n) * chunk / chunks);
            const auto end =
                static_cast<std::size_t>(static_cast<long long>(n) * (chunk + 1) / chunks);
            for (std::size_t i = begin; i < end; ++i) body(i);
        },
        helpers);
}

template <int Width>
template <typename Body>
void GameBatchOf<Width>::forEachRange(const Body& body) {
    const int n = size();
    const int chunks = chunkCount(n, pool.threads());
    const int helpers = (n + GAMESPERTHREAD - 1) / GAMESPERTHREAD;
    pool.run(
        chunks,
        [&](int chunk) {
            body(static_cast<std::size_t>(static_cast<long long>(n) * chunk / chunks),
                 static_cast<std::size_t>(static_cast<long long>(n) * (chunk + 1) / chunks));
        },
        helpers);
}

template <int Width>
bool GameBatchOf<Width>::started(const Call& call) const {
    own(call);
    return startedOnce;
}

template <int Width>
void GameBatchOf<Width>::restart(Game& game) {
    game.pieces.reseed(GameEnv::pieceSeed(game.seedState));
    game.code = 0;
    game.piece = static_cast<std::uint8_t>(game.pieces.below(TYPES));
    game.landings = 0;
}

template <int Width>
void GameBatchOf<Width>::reset(const Call& call, std::optional<std::uint64_t> seed,
                               const Outputs& out) {
    std::vector<std::optional<std::uint64_t>> seeds;
    if (seed) {
        seeds.resize(games.size());
        for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = *seed + i;
    }
    reset(call, seeds, nullptr, out);
}

template <int Width>
void GameBatchOf<Width>::reset(const Call& call,
                               std::span<const std::optional<std::uint64_t>> seeds,
                               const bool* which, const Outputs& out) {
    own(call);
    if (!seeds.empty() && seeds.size() != games.size())
        throw std::invalid_argument("a batch reset needs no seeds or one entry per game");
    if (!startedOnce && which != nullptr && !std::all_of(which, which + gameCount, std::identity{}))
        throw std::invalid_argument("the first reset of a batch resets every game");
    forEachSlice([&](std::size_t i) {
        Game& game = games[i];
        if (which == nullptr || which[i]) {
            if (!seeds.empty() && seeds[i]) game.seedState = *seeds[i];
            restart(game);
        }
        observe(i, game, candidates.of(game.code, game.piece), out);
    });
    startedOnce = true;
}

template <int Width>
void GameBatchOf<Width>::step(const Call& call, std::span<const std::int64_t> actions,
                              const Outputs& out, Autoreset mode) {
    own(call);
    if (!startedOnce) throw std::invalid_argument("call reset() before step()");
    if (actions.size() != games.size())
        throw std::invalid_argument(
            "a step takes one action per game: " + std::to_string(games.size()) + " games, " +
            std::to_string(actions.size()) + " actions");
    std::uint64_t outside = 0;
    for (const std::int64_t action : actions)
        outside |= static_cast<std::uint64_t>(action) >= ACTIONS ? 1u : 0u;
    if (outside != 0) {
        const auto bad = std::find_if(actions.begin(), actions.end(), [](std::int64_t action) {
            return action < 0 || action >= ACTIONS;
        });
        throw std::invalid_argument("game " + std::to_string(bad - actions.begin()) + ": action " +
                                    std::to_string(*bad) + " is outside 0.." +
                                    std::to_string(ACTIONS - 1));
    }
    const bool plain = out.rows && out.reward && out.truncated && out.illegal && !out.restarted;
    const bool finals = out.finalCode && out.finalPiece;
    const std::int64_t* played = actions.data();
    if (plain && finals) {
        forEachRange([&](std::size_t begin, std::size_t end) {
            stepRange<Written::PlainWithFinals>(begin, end, played, out, mode);
        });
    } else if (plain && !out.finalCode && !out.finalPiece) {
        forEachRange([&](std::size_t begin, std::size_t end) {
            stepRange<Written::Plain>(begin, end, played, out, mode);
        });
    } else {
        forEachRange([&](std::size_t begin, std::size_t end) {
            stepRange<Written::Some>(begin, end, played, out, mode);
        });
    }
}

template <int Width>
template <typename GameBatchOf<Width>::Written Kind>
void GameBatchOf<Width>::stepRange(std::size_t begin, std::size_t end, const std::int64_t* actions,
                                   const Outputs& out, Autoreset mode) {
    const Outputs local = out;
    Game* const all = games.data();
    const int limit = landingLimit;
    const Lookup table = lookup();
    std::size_t i = begin;
    if constexpr (PACKED) {
        // The outcomes of a game AHEAD games on are fetched while this one plays: the packed
        // table is about as large as the processor's second-level cache, so a look-up that waits
        // for memory would otherwise stall the loop.
        constexpr std::size_t AHEAD = 12;
        for (; i + AHEAD < end; ++i) {
            const Game& later = all[i + AHEAD];
            table.prefetch(later.code, later.piece, static_cast<int>(actions[i + AHEAD]));
            stepGame<Kind>(all[i], i, static_cast<int>(actions[i]), local, mode, limit, table);
        }
    }
    for (; i < end; ++i)
        stepGame<Kind>(all[i], i, static_cast<int>(actions[i]), local, mode, limit, table);
}

template <int Width>
typename GameBatchOf<Width>::Lookup GameBatchOf<Width>::lookup() const {
    if constexpr (PACKED)
        return {packedTable->masks.data(), packedTable->outcomes.data(), nullptr};
    else
        return {nullptr, nullptr, &candidates};
}

template <int Width>
template <typename GameBatchOf<Width>::Written Kind>
void GameBatchOf<Width>::stepGame(Game& game, std::size_t i, int action, const Outputs& out,
                                  Autoreset mode, int limit, const Lookup& table) {
    constexpr bool some = Kind == Written::Some;
    constexpr bool finals = Kind == Written::PlainWithFinals;
    int rows = 0;
    bool truncated = false;
    bool illegal = false;
    bool restarted = false;
    std::int64_t finalCode = -1;
    std::int64_t finalPiece = -1;
    if (game.landings == limit) [[unlikely]] {
        restart(game);  // left over by a NextStep step
        restarted = true;
    } else {
        const typename Masks::Mask mask = table.maskOf(game.code, game.piece);
        if (((mask >> action) & 1u) == 0) [[unlikely]] {
            action = Env::playable(mask, action);
            illegal = true;
        }
        const typename Masks::Outcome outcome = table.outcomeOf(game.code, game.piece, action);
        game.code = static_cast<decltype(game.code)>(Masks::nextOf(outcome));
        rows = Masks::rowsOf(outcome);
        game.piece = static_cast<std::uint8_t>(game.pieces.below(TYPES));
        if (++game.landings == limit) [[unlikely]] {
            truncated = true;
            if (mode == Autoreset::SameStep) {
                finalCode = game.code;
                finalPiece = game.piece;
                restart(game);
            }
        }
    }
    if (!some || out.rows) out.rows[i] = rows;
    if (!some || out.reward) out.reward[i] = static_cast<double>(-rows * ContourStakka::ROWPENALTY);
    if (!some || out.truncated) out.truncated[i] = truncated;
    if (finals || (some && out.finalCode)) out.finalCode[i] = finalCode;
    if (finals || (some && out.finalPiece)) out.finalPiece[i] = finalPiece;
    if (!some || out.illegal) out.illegal[i] = illegal;
    if (some && out.restarted) out.restarted[i] = restarted;
    observe(i, game, table.maskOf(game.code, game.piece), out);
}

template <int Width>
void GameBatchOf<Width>::observe(std::size_t i, const Game& game, typename Masks::Mask mask,
                                 const Outputs& out) {
    if (out.flat != nullptr) {
        std::int8_t* row = out.flat + i * FLAT;
        Masks::board(game.code, row);
        std::memset(row + CELLS, 0, TYPES);
        row[CELLS + game.piece] = 1;
    } else {
        Masks::board(game.code, out.board + i * CELLS);
        out.code[i] = game.code;
        out.piece[i] = game.piece;
    }
    Masks::spread(mask, out.mask + i * ACTIONS);
}

template class GameBatchOf<6>;
template class GameBatchOf<7>;
template class GameBatchOf<8>;
template class GameBatchOf<9>;
template class GameBatchOf<10>;

}  // namespace stakka
