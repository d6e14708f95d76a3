// Every slice touches only its own games and its own entries of the outputs, so the threads share
// nothing but the candidate table, which is safe to read from any thread. A step is one pass over
// the actions (all in range but for a mistake) and one over the games.
#include "stakka/vector/GameBatch.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define STAKKA_WIDE_STEP 1
#include <immintrin.h>
#else
#define STAKKA_WIDE_STEP 0
#endif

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
// Every action or-ed with itself moved up by lift.
std::uint64_t orActions(std::span<const std::int64_t> actions, std::uint64_t lift) {
    std::uint64_t seen = 0;
    for (const std::int64_t action : actions) {
        const auto bits = static_cast<std::uint64_t>(action);
        seen |= bits | (bits + lift);
    }
    return seen;
}
#if STAKKA_WIDE_STEP
[[gnu::target("avx2")]] std::uint64_t orActionsWide(std::span<const std::int64_t> actions,
                                                    std::uint64_t lift) {
    const __m256i up = _mm256_set1_epi64x(static_cast<long long>(lift));
    __m256i seen = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 4 <= actions.size(); i += 4) {
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&actions[i]));
        seen = _mm256_or_si256(seen, _mm256_or_si256(bits, _mm256_add_epi64(bits, up)));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), seen);
    return lanes[0] | lanes[1] | lanes[2] | lanes[3] | orActions(actions.subspan(i), lift);
}
#else
std::uint64_t orActionsWide(std::span<const std::int64_t> actions, std::uint64_t lift) {
    return orActions(actions, lift);
}
#endif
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
    const int sharing = std::min(threads, helpersFor(games));
    return std::clamp(std::max(byGames, sharing), 1, std::min(games, StepPool::MAXCHUNKS));
}

template <int Width>
int GameBatchOf<Width>::helpersFor(int games) {
    return (games + GAMESPERTHREAD - 1) / GAMESPERTHREAD;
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
    forEachRange([&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) body(i);
    });
}

template <int Width>
template <typename Body>
void GameBatchOf<Width>::forEachRange(const Body& body) {
    const int n = size();
    const int chunks = chunkCount(n, pool.threads());
    const int helpers = helpersFor(n);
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
    // An action in 0 .. ACTIONS - 1 and the same moved up by SPAN - ACTIONS both stay below SPAN,
    // a power of two; any other action sets a bit at or above SPAN in one of them (a negative one
    // the sign bit). Or-ed over all actions, without a branch a game.
    constexpr std::uint64_t SPAN = std::bit_ceil(static_cast<std::uint64_t>(ACTIONS));
    const std::uint64_t seen =
        wide ? orActionsWide(actions, SPAN - ACTIONS) : orActions(actions, SPAN - ACTIONS);
    if (seen >= SPAN) {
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
            stepChunk<Written::PlainWithFinals>(begin, end, played, out, mode);
        });
    } else if (plain && !out.finalCode && !out.finalPiece) {
        forEachRange([&](std::size_t begin, std::size_t end) {
            stepChunk<Written::Plain>(begin, end, played, out, mode);
        });
    } else {
        forEachRange([&](std::size_t begin, std::size_t end) {
            stepChunk<Written::Some>(begin, end, played, out, mode);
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
template <typename GameBatchOf<Width>::Written Kind>
void GameBatchOf<Width>::stepChunk(std::size_t begin, std::size_t end, const std::int64_t* actions,
                                   const Outputs& out, Autoreset mode) {
    if constexpr (PACKED) {
        if (wide) {
            stepRangeWide<Kind>(begin, end, actions, out, mode);
            return;
        }
    }
    stepRange<Kind>(begin, end, actions, out, mode);
}

template <int Width>
bool GameBatchOf<Width>::wideAvailable() {
#if STAKKA_WIDE_STEP
    return PACKED && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

template <int Width>
void GameBatchOf<Width>::choose(const Call& call, Path path) {
    own(call);
    wide = path == Path::Wide && wideAvailable();
}

template <int Width>
typename GameBatchOf<Width>::Path GameBatchOf<Width>::path(const Call& call) const {
    own(call);
    return wide ? Path::Wide : Path::Portable;
}

#if STAKKA_WIDE_STEP
namespace {

// Bits 0 .. 31 of value as 32 bytes of 0 or 1.
[[gnu::target("avx2")]] inline __m256i spreadWide(std::uint32_t value) {
    const __m256i which = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                           2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(value)), which);
    return _mm256_min_epu8(_mm256_and_si256(bytes, bit), _mm256_set1_epi8(1));
}

// How spreadBlock finds the bytes of its six stores: for each, the lanes that reach it (a 128-bit
// half of a store reaches two rows at most, the first two lanes of its half) and, for each of its
// bytes, which byte of those two lanes holds its bit.
struct SpreadPlan {
    alignas(32) std::int32_t lanes[6][8];
    alignas(32) std::int8_t bytes[6][32];
};
constexpr int SPREADROW = 24;
constexpr SpreadPlan SPREAD = [] {
    SpreadPlan plan{};
    for (int half = 0; half < 12; ++half) {
        const int first = 16 * half / SPREADROW;
        plan.lanes[half / 2][4 * (half % 2)] = first;
        plan.lanes[half / 2][4 * (half % 2) + 1] = std::min(first + 1, 7);
        for (int t = 0; t < 16; ++t) {
            const int at = 16 * half + t;
            plan.bytes[half / 2][16 * (half % 2) + t] =
                static_cast<std::int8_t>(4 * (at / SPREADROW - first) + at % SPREADROW / 8);
        }
    }
    return plan;
}();

// Bits 0 .. 23 of each of eight 32-bit lanes as 24 bytes of 0 or 1, the lanes' rows one after
// the other: 192 bytes from to on, in six stores.
[[gnu::target("avx2")]] inline void spreadBlock(__m256i lanes, std::int8_t* to) {
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    for (int part = 0; part < 6; ++part) {
        const __m256i picked = _mm256_shuffle_epi8(
            _mm256_permutevar8x32_epi32(
                lanes, _mm256_load_si256(reinterpret_cast<const __m256i*>(SPREAD.lanes[part]))),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(SPREAD.bytes[part])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32 * part),
                            _mm256_min_epu8(_mm256_and_si256(picked, bit), _mm256_set1_epi8(1)));
    }
}

// Eight 32-bit lanes from the low halves of the 64-bit lanes of low (games 0 - 3) and high.
[[gnu::target("avx2")]] inline __m256i narrow(__m256i low, __m256i high) {
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    return _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(low, even),
                                     _mm256_permutevar8x32_epi32(high, even), 0x20);
}

// Stores eight 32-bit lanes as eight int64 (signed lanes).
[[gnu::target("avx2")]] inline void storeWide(std::int64_t* to, __m256i lanes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_cvtepi32_epi64(_mm256_castsi256_si128(lanes)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4),
                        _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lanes, 1)));
}

// The 4 x 4 transpose of 64-bit words: rows a, b, c, d become columns, in place. Its own inverse.
[[gnu::target("avx2")]] inline void transpose(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
    const __m256i ab0 = _mm256_unpacklo_epi64(a, b);
    const __m256i ab1 = _mm256_unpackhi_epi64(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi64(c, d);
    const __m256i cd1 = _mm256_unpackhi_epi64(c, d);
    a = _mm256_permute2x128_si256(ab0, cd0, 0x20);
    b = _mm256_permute2x128_si256(ab1, cd1, 0x20);
    c = _mm256_permute2x128_si256(ab0, cd0, 0x31);
    d = _mm256_permute2x128_si256(ab1, cd1, 0x31);
}

[[gnu::target("avx2")]] inline __m256i rotateLeft(__m256i x, int k) {
    return _mm256_or_si256(_mm256_slli_epi64(x, k), _mm256_srli_epi64(x, 64 - k));
}

// One draw of four xoshiro256** streams held as their four state words s0 .. s3 (a lane a
// stream), as RandomStream::next draws.
[[gnu::target("avx2")]] inline __m256i nextWide(__m256i& s0, __m256i& s1, __m256i& s2,
                                                __m256i& s3) {
    const __m256i times5 = _mm256_add_epi64(s1, _mm256_slli_epi64(s1, 2));
    const __m256i turned = rotateLeft(times5, 7);
    const __m256i result = _mm256_add_epi64(turned, _mm256_slli_epi64(turned, 3));
    const __m256i t = _mm256_slli_epi64(s1, 17);
    s2 = _mm256_xor_si256(s2, s0);
    s3 = _mm256_xor_si256(s3, s1);
    s1 = _mm256_xor_si256(s1, s2);
    s0 = _mm256_xor_si256(s0, s3);
    s2 = _mm256_xor_si256(s2, t);
    s3 = rotateLeft(s3, 45);
    return result;
}

// What stepBlocks reads and writes: the games (GAMEBYTES each, their code, piece and landings in
// the word at CODEAT and the one at LANDINGSAT), the packed table, the actions and the outputs.
constexpr std::size_t GAMEBYTES = 48;
constexpr std::size_t CODEAT = 40;
constexpr std::size_t LANDINGSAT = 44;
constexpr int WIDEBLOCK = 8;  // games of a block, one a 32-bit lane of a 256-bit vector
using WideMasks = GameBatch::Masks;
struct WideJob {
    char* games;
    const std::uint32_t* masks;
    const WideMasks::Outcome* outcomes;
    const std::int64_t* actions;
    int limit;
    GameBatch::Outputs out;
};

// The word at CODEAT of eight games from block on (code, piece above it) and their landings.
[[gnu::target("avx2")]] inline void stateWide(const char* block, __m256i& word, __m256i& landings) {
    const __m128i strides = _mm_setr_epi32(0, 48, 96, 144);
    const auto* const at = reinterpret_cast<const long long*>(block + CODEAT);
    const __m256i low = _mm256_i32gather_epi64(at, strides, 1);
    const __m256i high = _mm256_i32gather_epi64(at + 4 * GAMEBYTES / 8, strides, 1);
    word = narrow(low, high);
    landings = _mm256_and_si256(narrow(_mm256_srli_epi64(low, 32), _mm256_srli_epi64(high, 32)),
                                _mm256_set1_epi32(0xffff));
}

// Asks for the outcomes that the eight games from i on, whose words are given, will read.
[[gnu::target("avx2"), gnu::always_inline]] inline void fetchOutcomes(const WideJob& job,
                                                                      __m256i word, std::size_t i) {
    const __m256i entry =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(word, _mm256_set1_epi32(0xffff)),
                                            _mm256_set1_epi32(GameBatch::TYPES)),
                         _mm256_and_si256(_mm256_srli_epi32(word, 16), _mm256_set1_epi32(0xff)));
    const std::int64_t* const later = job.actions + i;
    const __m256i action = narrow(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(later)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(later + 4)));
    alignas(32) std::int32_t fetched[WIDEBLOCK];
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(fetched),
        _mm256_add_epi32(_mm256_mullo_epi32(entry, _mm256_set1_epi32(GameBatch::ACTIONS)), action));
    for (int k = 0; k < WIDEBLOCK; ++k) __builtin_prefetch(job.outcomes + fetched[k]);
}

// Writes back the eight games of a block: their streams (transposed, a game a lane) and each
// game's code, piece and landings as the one word they share in a Game (the padding between
// them written 0).
[[gnu::target("avx2"), gnu::always_inline]] inline void storeGames(char* block,
                                                                   __m256i (&streams)[2][4],
                                                                   __m256i state, __m256i landed) {
    for (int half = 0; half < 2; ++half) {
        transpose(streams[half][0], streams[half][1], streams[half][2], streams[half][3]);
        for (int k = 0; k < 4; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + (4 * half + k) * GAMEBYTES),
                                streams[half][k]);
    }
    const __m256i pairs[2] = {_mm256_unpacklo_epi32(state, landed),
                              _mm256_unpackhi_epi32(state, landed)};
    for (int half = 0; half < 2; ++half) {
        // pairs[0] holds games 0, 1 | 4, 5 and pairs[1] games 2, 3 | 6, 7.
        const __m128i low = _mm256_castsi256_si128(pairs[half]);
        const __m128i high = _mm256_extracti128_si256(pairs[half], 1);
        char* const at = block + 2 * half * GAMEBYTES + CODEAT;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), low);
        _mm_storeh_pd(reinterpret_cast<double*>(at + GAMEBYTES), _mm_castsi128_pd(low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 4 * GAMEBYTES), high);
        _mm_storeh_pd(reinterpret_cast<double*>(at + 5 * GAMEBYTES), _mm_castsi128_pd(high));
    }
}

// The scalar outputs of the eight games from i on, none of them truncated, restarted or final:
// the rows each removed and which of them played an action that was not a candidate.
[[gnu::target("avx2"), gnu::always_inline]] inline void storeScalars(const GameBatch::Outputs& out,
                                                                     std::size_t i, __m256i rows,
                                                                     int illegal) {
    if (out.rows) storeWide(out.rows + i, rows);
    if (out.reward) {
        const __m256i lost =
            _mm256_mullo_epi32(rows, _mm256_set1_epi32(-ContourStakka::ROWPENALTY));
        _mm256_storeu_pd(out.reward + i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(lost)));
        _mm256_storeu_pd(out.reward + i + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(lost, 1)));
    }
    if (out.truncated) std::memset(out.truncated + i, 0, WIDEBLOCK);
    if (out.finalCode) storeWide(out.finalCode + i, _mm256_set1_epi32(-1));
    if (out.finalPiece) storeWide(out.finalPiece + i, _mm256_set1_epi32(-1));
    if (out.illegal) {
        if (illegal == 0)
            std::memset(out.illegal + i, 0, WIDEBLOCK);
        else
            for (int k = 0; k < WIDEBLOCK; ++k) out.illegal[i + k] = ((illegal >> k) & 1) != 0;
    }
    if (out.restarted) std::memset(out.restarted + i, 0, WIDEBLOCK);
}

// The actions of a block with the ones that are not candidates (the bits of illegal) played as
// GameEnv::playable plays them.
[[gnu::target("avx2")]] inline __m256i playable(const WideJob& job, __m256i entry, __m256i action,
                                                int illegal) {
    alignas(32) std::int32_t played[WIDEBLOCK];
    alignas(32) std::int32_t entries[WIDEBLOCK];
    _mm256_store_si256(reinterpret_cast<__m256i*>(played), action);
    _mm256_store_si256(reinterpret_cast<__m256i*>(entries), entry);
    for (int k = 0; k < WIDEBLOCK; ++k)
        if ((illegal >> k) & 1)
            played[k] = GameBatch::Env::playable(job.masks[entries[k]], played[k]);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(played));
}

// The observations of the eight games from i on but their masks: each one's flat row, or its
// board, code and piece.
[[gnu::target("avx2"), gnu::always_inline]] inline void storeObservations(
    const GameBatch::Outputs& out, std::size_t i, __m256i state, __m256i next, __m256i drawnPiece) {
    if (out.flat != nullptr) {
        alignas(32) std::uint32_t seen[WIDEBLOCK];
        _mm256_store_si256(reinterpret_cast<__m256i*>(seen), state);
        for (int k = 0; k < WIDEBLOCK; ++k) {
            const std::uint32_t cells = (seen[k] & 0xffff) << WideMasks::FIRSTCODED |
                                        1u << (GameBatch::CELLS + (seen[k] >> 16));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.flat + (i + k) * GameBatch::FLAT),
                                spreadWide(cells));
        }
    } else {
        spreadBlock(_mm256_slli_epi32(next, WideMasks::FIRSTCODED),
                    out.board + i * GameBatch::CELLS);
        storeWide(out.code + i, next);
        storeWide(out.piece + i, drawnPiece);
    }
}

// Reads the piece streams of a block's eight games (transposed, a game a lane) and draws each
// game's next piece from its stream; false when a game's draw may need a second one (a low part
// below TYPES), which the portable loop then makes.
[[gnu::target("avx2"), gnu::always_inline]] inline bool drawPieces(const char* block,
                                                                   __m256i (&streams)[2][4],
                                                                   __m256i& drawnPiece) {
    __m256i products[2];
    for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 4; ++k)
            streams[half][k] = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(block + (4 * half + k) * GAMEBYTES));
        transpose(streams[half][0], streams[half][1], streams[half][2], streams[half][3]);
        const __m256i drawn =
            nextWide(streams[half][0], streams[half][1], streams[half][2], streams[half][3]);
        products[half] =
            _mm256_mul_epu32(_mm256_srli_epi64(drawn, 32), _mm256_set1_epi64x(GameBatch::TYPES));
    }
    const __m256i lows = narrow(products[0], products[1]);
    const __m256i below = _mm256_min_epu32(lows, _mm256_set1_epi32(GameBatch::TYPES - 1));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(below, lows)) != 0) return false;
    drawnPiece = narrow(_mm256_srli_epi64(products[0], 32), _mm256_srli_epi64(products[1], 32));
    return true;
}

// Steps the built well's games from begin on, eight at a time, and returns where it stopped: at
// a block with a game that is over, has its last landing or needs a second draw of its stream
// (for the portable loop to step), or where fewer games are left than a block needs. Every output
// is written when its pointer is not null, as every loop of the portable step writes it.
[[gnu::target("avx2")]] std::size_t stepBlocks(const WideJob& job, std::size_t begin,
                                               std::size_t end) {
    static_assert(WideMasks::FIRSTCODED + WideMasks::CODEBITS == GameBatch::CELLS &&
                  GameBatch::CELLS == SPREADROW && GameBatch::ACTIONS == SPREADROW &&
                  GameBatch::FLAT <= 32 && sizeof(WideMasks::Outcome) == 2);
    constexpr int BLOCK = WIDEBLOCK;
    const GameBatch::Outputs& out = job.out;
    const auto* const outcomes = reinterpret_cast<const int*>(job.outcomes);
    const __m256i limit = _mm256_set1_epi32(job.limit);
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    const __m256i types = _mm256_set1_epi32(GameBatch::TYPES);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i none = _mm256_set1_epi32(WideMasks::Packed::NONE);
    // A flat row is written by a 32-byte store that runs into the next game's, which is written
    // after it: a block of flat rows needs a game after it.
    const std::size_t after = out.flat != nullptr ? 1 : 0;
    std::size_t i = begin;
    // The code, piece and landings of the games of a block are read KEPT blocks ahead, when the
    // outcomes of that block are fetched, and kept until its turn: words and counts hold those of
    // the next KEPT blocks, the current one first.
    constexpr int KEPT = 3;
    __m256i words[KEPT];
    __m256i counts[KEPT];
    for (int k = 0; k < KEPT; ++k) {
        words[k] = counts[k] = _mm256_setzero_si256();
        if (i + (k + 1) * BLOCK <= end)
            stateWide(job.games + (i + k * BLOCK) * GAMEBYTES, words[k], counts[k]);
    }
    __m256i pendingMask = _mm256_setzero_si256();
    std::int8_t* pendingTo = nullptr;
    for (; i + BLOCK + after <= end; i += BLOCK) {
        char* const block = job.games + i * GAMEBYTES;
        const __m256i thisWord = words[0];
        const __m256i thisLandings = counts[0];
        for (int k = 0; k + 1 < KEPT; ++k) {
            words[k] = words[k + 1];
            counts[k] = counts[k + 1];
        }
        if (i + (KEPT + 1) * BLOCK <= end) {
            // As the portable loop, the outcomes of the games KEPT blocks on are fetched now.
            stateWide(block + KEPT * BLOCK * GAMEBYTES, words[KEPT - 1], counts[KEPT - 1]);
            fetchOutcomes(job, words[KEPT - 1], i + KEPT * BLOCK);
        }
        const __m256i code = _mm256_and_si256(thisWord, low16);
        const __m256i piece =
            _mm256_and_si256(_mm256_srli_epi32(thisWord, 16), _mm256_set1_epi32(0xff));
        const __m256i landed = _mm256_add_epi32(thisLandings, one);
        // A game that is over or has its last landing now goes the portable way.
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi32(thisLandings, limit),
                                                 _mm256_cmpeq_epi32(landed, limit))) != 0) {
            if (pendingTo != nullptr) spreadBlock(pendingMask, pendingTo);
            return i;
        }
        const __m256i entry = _mm256_add_epi32(_mm256_mullo_epi32(code, types), piece);
        __m256i action =
            narrow(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.actions + i)),
                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.actions + i + 4)));
        const __m256i first = _mm256_mullo_epi32(entry, _mm256_set1_epi32(GameBatch::ACTIONS));
        __m256i outcome = _mm256_and_si256(
            _mm256_i32gather_epi32(outcomes, _mm256_add_epi32(first, action), 2), low16);
        const int illegal =
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(outcome, none)));
        if (illegal != 0) {
            action = playable(job, entry, action, illegal);
            outcome = _mm256_and_si256(
                _mm256_i32gather_epi32(outcomes, _mm256_add_epi32(first, action), 2), low16);
        }
        const __m256i next = _mm256_and_si256(outcome, _mm256_set1_epi32(WideMasks::CODES - 1));
        const __m256i rows = _mm256_srli_epi32(outcome, WideMasks::CODEBITS);
        // The piece streams, a game a lane.
        __m256i streams[2][4];
        __m256i drawnPiece;
        if (!drawPieces(block, streams, drawnPiece)) {
            if (pendingTo != nullptr) spreadBlock(pendingMask, pendingTo);
            return i;
        }
        const __m256i state = _mm256_or_si256(next, _mm256_slli_epi32(drawnPiece, 16));
        storeGames(block, streams, state, landed);
        storeScalars(out, i, rows, illegal);
        // The observations.
        const __m256i nextMask = _mm256_i32gather_epi32(
            reinterpret_cast<const int*>(job.masks),
            _mm256_add_epi32(_mm256_mullo_epi32(next, types), drawnPiece), 4);
        storeObservations(out, i, state, next, drawnPiece);
        // The masks of a block are spread in the next block's turn, when their gather is done.
        if (pendingTo != nullptr) spreadBlock(pendingMask, pendingTo);
        pendingMask = nextMask;
        pendingTo = out.mask + i * GameBatch::ACTIONS;
    }
    if (pendingTo != nullptr) spreadBlock(pendingMask, pendingTo);
    return i;
}
}  // namespace
#endif

template <int Width>
template <typename GameBatchOf<Width>::Written Kind>
void GameBatchOf<Width>::stepRangeWide(std::size_t begin, std::size_t end,
                                       const std::int64_t* actions, const Outputs& out,
                                       Autoreset mode) {
#if STAKKA_WIDE_STEP
    if constexpr (PACKED) {
        static_assert(sizeof(Game) == GAMEBYTES && offsetof(Game, code) == CODEAT &&
                      offsetof(Game, landings) == LANDINGSAT && offsetof(Game, pieces) == 0 &&
                      sizeof(RandomStream) == 32 && sizeof(Game::code) == 2 &&
                      offsetof(Game, piece) == CODEAT + 2);
        const WideJob job{reinterpret_cast<char*>(games.data()),
                          packedTable->masks.data(),
                          packedTable->outcomes.data(),
                          actions,
                          landingLimit,
                          out};
        constexpr std::size_t BLOCK = 8;
        for (std::size_t i = begin; i < end;) {
            i = stepBlocks(job, i, end);
            const std::size_t portable = std::min(end, i + BLOCK);
            stepRange<Kind>(i, portable, actions, out, mode);
            i = portable;
        }
        return;
    }
#endif
    stepRange<Kind>(begin, end, actions, out, mode);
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
        typename Masks::Outcome outcome;
        if constexpr (PACKED) {
            outcome = table.outcomeOf(game.code, game.piece, action);
            if (outcome == Masks::Packed::NONE) [[unlikely]] {
                action = Env::playable(table.maskOf(game.code, game.piece), action);
                illegal = true;
                outcome = table.outcomeOf(game.code, game.piece, action);
            }
        } else {
            const typename Masks::Mask mask = table.maskOf(game.code, game.piece);
            if (((mask >> action) & 1u) == 0) [[unlikely]] {
                action = Env::playable(mask, action);
                illegal = true;
            }
            outcome = table.outcomeOf(game.code, game.piece, action);
        }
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
