// Many games stepped together, each exactly the game a GameEnv with the same seed plays, but kept
// as its board code, falling piece, landing count, seed state and piece stream (48 bytes): a
// landing is one look-up in the candidate table, which holds the engine's own outcome of every
// placement, and the next piece is one draw of the stream, seeded and drawn as a GameEnv's piece
// set is. The games are split into contiguous slices across a StepPool. GameBatchOf<W> plays wells
// of W columns (6 to 10); GameBatch is the built well's.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "stakka/game/ContourStakka.h"
#include "stakka/platform/RandomStream.h"
#include "stakka/vector/CandidateMasks.h"
#include "stakka/vector/GameEnv.h"
#include "stakka/vector/StepPool.h"

namespace stakka {

template <int Width>
class GameBatchOf {
  public:
    using Masks = CandidateMasksOf<Width>;
    using Env = GameEnvOf<Width>;
    static constexpr int WIDTH = Masks::WIDTH;
    static constexpr int HEIGHT = Masks::HEIGHT;
    static constexpr int CELLS = Masks::CELLS;
    static constexpr int ACTIONS = Masks::ACTIONS;
    static constexpr int TYPES = Masks::TYPES;
    static constexpr int LANDINGS = ContourStakka::TETROMINOLIMIT;  // landings of a game, at most
    static constexpr int MAXGAMES = 1 << 24;
    static constexpr int GAMESPERTHREAD = 4096;  // fewer games leave a thread too little to do

    // Where a step or reset writes, one entry per game (board and mask: CELLS and ACTIONS bytes of
    // 0 or 1 per game, in game order). Any pointer may be null except mask and either flat or all
    // of board, code and piece; a reset writes only those.
    struct Outputs {
        std::int8_t* board = nullptr;
        std::int64_t* code = nullptr;
        std::int64_t* piece = nullptr;
        std::int8_t* mask = nullptr;
        std::int64_t* rows = nullptr;
        double* reward = nullptr;
        bool* truncated = nullptr;
        std::int64_t* finalCode = nullptr;   // -1 for a game that was not reset by this step
        std::int64_t* finalPiece = nullptr;  // likewise
        bool* illegal = nullptr;  // the action was not a candidate: GameEnv::playable's was played
        bool* restarted = nullptr;  // the game was over and is restarted instead of played
        // The observation as one row of FLAT bytes per game, written instead of board, code and
        // piece: the board's CELLS cells, then the piece one-hot (TYPES bytes, one of them 1).
        std::int8_t* flat = nullptr;
    };
    static constexpr int FLAT = CELLS + TYPES;

    // What a step does with a game that has had its last landing.
    enum class Autoreset {
        SameStep,  // the step of the last landing restarts it and reports its final code and piece
        NextStep,  // it stays over until the next step, which restarts it instead of playing
    };

    // A second call into a batch while one is in progress, from another thread.
    class Busy : public std::runtime_error {
      public:
        Busy() : std::runtime_error("the batch is already stepping or resetting") {}
    };

    // One call into the batch at a time: holding a Call marks the batch busy, and a Call made
    // while another exists throws Busy without touching any game. Everything that reads or writes
    // games takes one, so a caller may also prepare its inputs inside it.
    class Call {
      public:
        explicit Call(GameBatchOf& batch);
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        ~Call();

      private:
        friend class GameBatchOf;
        GameBatchOf& owner;
    };

    // count games, 1 .. MAXGAMES (else std::invalid_argument), over threads threads, at least 1 and
    // at most one per game and one per processor available (more are not started), each game
    // lasting `landings` landings, 1 .. LANDINGS (else std::invalid_argument), as a GameEnv
    // made with that limit. No game has started: the batch needs a reset before its first step.
    GameBatchOf(int count, int threads, int landings = LANDINGS);
    GameBatchOf(const GameBatchOf&) = delete;
    GameBatchOf& operator=(const GameBatchOf&) = delete;

    int size() const { return gameCount; }
    int threads() const { return pool.threads(); }
    int limit() const { return landingLimit; }
    // Memory of one game: its state and a step's private copy of its action.
    static constexpr std::size_t bytesPerGame();

    // Whether a reset has run.
    bool started(const Call& call) const;
    // Resets every game; with a seed, game i restarts from seed + i (wrapping past 2^64 - 1),
    // exactly as a single GameEnv reset with that seed.
    void reset(const Call& call, std::optional<std::uint64_t> seed, const Outputs& out);
    // Resets the games whose entry of which is true (every game when which is null): game i as a
    // single GameEnv reset with seeds[i], which may be empty (seeds itself holds no entry or one
    // per game, else std::invalid_argument). The observation and mask of every game are written,
    // reset or not.
    void reset(const Call& call, std::span<const std::optional<std::uint64_t>> seeds,
               const bool* which, const Outputs& out);
    // Plays on game i GameEnv::playable of actions[i] (one action per game) and treats a game's
    // last landing as mode says. A game that is over (left so by a NextStep step) is restarted
    // instead of played, in either mode, and reports no rows, reward, truncation or illegal
    // action. Throws std::invalid_argument, before any game moves, on a batch that has not been
    // reset and for an action outside 0 .. ACTIONS - 1 (naming the first such game).
    void step(const Call& call, std::span<const std::int64_t> actions, const Outputs& out,
              Autoreset mode = Autoreset::SameStep);

    // Which loop a step runs. Wide steps eight games at a time in 256-bit vectors with gathers
    // from the table, where the processor has them (found at run time) and the well is the built
    // one; Portable is the plain loop every build keeps. Both write the same bytes; a batch starts
    // on Wide where it can. Choosing Wide where it cannot run leaves Portable.
    enum class Path { Portable, Wide };
    static bool wideAvailable();
    void choose(const Call& call, Path path);
    Path path(const Call& call) const;

    // The state of game i, 0 <= i < size().
    int code(const Call& call, int i) const { return at(call, i).code; }
    int piece(const Call& call, int i) const { return at(call, i).piece; }
    int landings(const Call& call, int i) const { return at(call, i).landings; }
    bool over(const Call& call, int i) const { return at(call, i).landings == landingLimit; }
    // The seed the next reset of game i without a seed starts from (as GameEnv::nextSeed).
    std::uint64_t nextSeed(const Call& call, int i) const { return at(call, i).seedState; }

    // Chunks a job over games games is cut into: several per thread, each of a few microseconds,
    // and never more than a StepPool takes. A job too small to share (under GAMESPERTHREAD games a
    // thread) is not cut for threads it will not use: its slices stay whole for the wide step.
    static int chunkCount(int games, int threads);
    // Threads a job over games games can use at most.
    static int helpersFor(int games);

  private:
    static constexpr int CHUNKGAMES = 256;  // games per chunk when there are many

    struct Game {
        RandomStream pieces{0};       // the piece set's generator
        std::uint64_t seedState = 0;  // as GameEnv's
        std::conditional_t<(Masks::CODES <= 0x10000), std::uint16_t, std::uint32_t> code = 0;
        std::uint8_t piece = 0;
        std::uint16_t landings = 0;
    };
    static_assert(LANDINGS <= 0xffff && TYPES <= 0x100);

    const Game& at(const Call& call, int i) const;
    void own(const Call& call) const;
    template <typename Body>
    void forEachSlice(const Body& body);
    // body(begin, end) for the games of each slice, begin to end - 1.
    template <typename Body>
    void forEachRange(const Body& body);
    // A new game from the game's seed state, as GameEnv::reset builds one.
    static void restart(Game& game);
    // Which outputs a step writes, the same for all its games: every scalar output but
    // `restarted` (Plain), those with the final code and piece (PlainWithFinals), or any (Some,
    // each tested for null). The common sets then have a loop without a test per output.
    enum class Written { Some, Plain, PlainWithFinals };
    // The games begin to end - 1 of a step, over local copies of what the loop reads (the
    // outputs' pointers, the games, the limit), which its stores of bytes cannot reach: the
    // compiler keeps them in registers instead of loading them again for every game.
    template <Written Kind>
    void stepRange(std::size_t begin, std::size_t end, const std::int64_t* actions,
                   const Outputs& out, Autoreset mode);
    // stepRange or stepRangeWide, as the batch's path says.
    template <Written Kind>
    void stepChunk(std::size_t begin, std::size_t end, const std::int64_t* actions,
                   const Outputs& out, Autoreset mode);
    // The same over the Wide path: blocks of eight games in vectors, and a block with a game
    // that ends, restarts or needs a second draw of its stream through stepRange.
    template <Written Kind>
    void stepRangeWide(std::size_t begin, std::size_t end, const std::int64_t* actions,
                       const Outputs& out, Autoreset mode);
    // The table a step reads: the packed copy where the whole table is played up front (the
    // built well's), else the shared table itself.
    static constexpr bool PACKED = Width == ContourStakka::FULLWIDTH;
    struct Lookup {
        const typename Masks::Mask* masks;
        const typename Masks::Outcome* outcomes;
        Masks* shared;
        typename Masks::Mask maskOf(int code, int type) const {
            if constexpr (PACKED)
                return masks[static_cast<std::size_t>(code * TYPES + type)];
            else
                return shared->of(code, type);
        }
        typename Masks::Outcome outcomeOf(int code, int type, int action) const {
            if constexpr (PACKED)
                return outcomes[static_cast<std::size_t>((code * TYPES + type) * ACTIONS + action)];
            else
                return shared->at(code, type).outcomes[action];
        }
        void prefetch(int code, int type, int action) const {
            __builtin_prefetch(outcomes +
                               static_cast<std::size_t>((code * TYPES + type) * ACTIONS + action));
        }
    };
    Lookup lookup() const;
    template <Written Kind>
    [[gnu::always_inline]] inline void stepGame(Game& game, std::size_t i, int action,
                                                const Outputs& out, Autoreset mode, int limit,
                                                const Lookup& table);
    // Writes the observation of game i, whose candidates are mask.
    [[gnu::always_inline]] inline void observe(std::size_t i, const Game& game,
                                               typename Masks::Mask mask, const Outputs& out);

    const int gameCount;
    const int landingLimit;
    std::vector<Game> games;                // side by side, in game order
    bool startedOnce = false;               // written and read only inside a Call
    bool wide = PACKED && wideAvailable();  // the Wide path; likewise
    std::atomic<bool> busy{false};
    Masks& candidates;                                // the process's table, found once
    const typename Masks::Packed* const packedTable;  // its packed copy where PACKED, else null
    StepPool pool;
};

template <int Width>
constexpr std::size_t GameBatchOf<Width>::bytesPerGame() {
    return sizeof(Game) + sizeof(std::int64_t);
}

using GameBatch = GameBatchOf<ContourStakka::FULLWIDTH>;

extern template class GameBatchOf<6>;
extern template class GameBatchOf<7>;
extern template class GameBatchOf<8>;
extern template class GameBatchOf<9>;
extern template class GameBatchOf<10>;

}  // namespace stakka
