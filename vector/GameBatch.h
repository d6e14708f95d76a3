// Many games stepped together, each an independent GameEnv with its own seed stream, split into
// contiguous slices across a StepPool. A game whose last landing was this step is reset at once;
// its final board code and piece are reported beside the new game's first observation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "stakka/vector/GameEnv.h"
#include "stakka/vector/StepPool.h"

namespace stakka {

class GameBatch {
  public:
    // Where a step or reset writes, one entry per game (board and mask: CELLS and ACTIONS per
    // game, in game order). Any pointer may be null except board, code, piece and mask.
    struct Outputs {
        bool* board = nullptr;
        std::int64_t* code = nullptr;
        std::int64_t* piece = nullptr;
        bool* mask = nullptr;
        std::int64_t* rows = nullptr;
        double* reward = nullptr;
        bool* truncated = nullptr;
        std::int64_t* finalCode = nullptr;   // -1 for a game that was not reset by this step
        std::int64_t* finalPiece = nullptr;  // likewise
        bool* illegal = nullptr;  // the action was not a candidate: GameEnv::playable's was played
        bool* restarted = nullptr;  // the game was over and is restarted instead of played
    };

    // What a step does with a game that has had its last landing.
    enum class Autoreset {
        SameStep,  // the step of the last landing restarts it and reports its final code and piece
        NextStep,  // it stays over until the next step, which restarts it instead of playing
    };

    // games >= 1 games over threads >= 1 threads (at most one per game).
    GameBatch(int games, int threads);

    // Chunks a step of games games on threads threads is cut into: several per thread, each of a
    // few microseconds.
    static int chunkCount(int games, int threads) {
        return std::min(games, std::max(threads * 4, games / CHUNKGAMES));
    }

    int size() const { return gameCount; }
    int threads() const { return pool.threads(); }

    // Resets every game; with a seed, game i restarts from seed + i, exactly as a single GameEnv
    // reset with that seed.
    void reset(std::optional<std::uint64_t> seed, const Outputs& out);
    // Resets the games whose entry of which is true (every game when which is null): game i as a
    // single GameEnv reset with seeds[i], which may be empty (seeds itself holds no entry or one
    // per game). The observation and mask of every game are written, reset or not.
    void reset(std::span<const std::optional<std::uint64_t>> seeds, const bool* which,
               const Outputs& out);
    // The first game whose action is not one of its candidates, or -1 when all are legal.
    int firstIllegal(const std::int64_t* actions) const;
    const GameEnv& game(int index) const { return envs[static_cast<std::size_t>(index)]; }
    // Plays on game i GameEnv::playable of actions[i], each in 0..ACTIONS-1, and treats a game's
    // last landing as mode says. A game that is over (left so by a NextStep step) is restarted
    // instead of played, in either mode, and reports no rows, reward, truncation or illegal action.
    void step(const std::int64_t* actions, const Outputs& out,
              Autoreset mode = Autoreset::SameStep);

  private:
    static constexpr int CHUNKGAMES = 16;  // games per chunk when there are many

    template <typename Body>
    void forEachSlice(const Body& body);
    void observe(int index, const Outputs& out);

    int gameCount;
    std::unique_ptr<GameEnv[]> envs;   // side by side, so that stepping them in turn streams
    std::vector<std::uint32_t> masks;  // each game's candidates now, kept for firstIllegal
    CandidateMasks& candidates;        // the process's table, found once
    StepPool pool;
};

}  // namespace stakka
