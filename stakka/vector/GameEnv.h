// One game as an environment: a real game over its own seeded small-piece set, stepped one
// placement at a time. An action is rot * width + column: the falling piece is pushed to the left
// wall, turned rot quarter turns clockwise, shifted right column times and dropped, the moves the
// learning player makes on the real game. Every reset builds a fresh game, so each game lasts
// exactly TETROMINOLIMIT landings, or fewer when the environment is made with a shorter limit; the
// pieces of a game depend only on the seed it was reset with (or, without one, on the seed of the
// reset before and the games since). GameEnvOf<W> plays a well of W columns (6 to 10); GameEnv is
// the built well's.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "stakka/game/ContourStakka.h"
#include "stakka/vector/CandidateMasks.h"

namespace stakka {

template <int Width>
class GameEnvOf {
  public:
    using Masks = CandidateMasksOf<Width>;
    using Mask = typename Masks::Mask;
    static constexpr int WIDTH = Masks::WIDTH;
    static constexpr int HEIGHT = Masks::HEIGHT;
    static constexpr int ACTIONS = Masks::ACTIONS;
    static constexpr int CELLS = Masks::CELLS;
    static constexpr int FIRSTCODED = Masks::FIRSTCODED;  // cell of bit 0 of the code

    // What step() did.
    struct Landing {
        int rows = 0;            // rows the height limit removed
        bool truncated = false;  // this was the game's last landing
    };

    // No game yet: reset() builds one. Without a seed the seeds come from the system's entropy.
    // A game ends after `landings` landings, 1 to TETROMINOLIMIT (else std::invalid_argument),
    // or when the engine's game ends, whichever comes first.
    explicit GameEnvOf(int landings = ContourStakka::TETROMINOLIMIT);
    GameEnvOf(const GameEnvOf&) = delete;
    GameEnvOf& operator=(const GameEnvOf&) = delete;

    // A fresh game. With a seed, the seed generator restarts from it first: the first game after
    // reset(s) draws exactly the pieces of a training run with seed s.
    void reset(std::optional<std::uint64_t> seed = std::nullopt);
    // Whether reset() has built a game.
    bool started() const { return game.has_value(); }
    // Whether the game has had its last landing (and needs a reset before another step).
    bool over() const { return game && (landingCount >= landingLimit || game->isDead()); }
    // Candidates of the falling piece: bit a set when action a is legal now. Requires started().
    Mask mask() const { return Masks::shared().of(code(), piece()); }
    bool legal(int action) const {
        return action >= 0 && action < ACTIONS && ((mask() >> action) & 1u) != 0;
    }
    // The action played for an action in 0..ACTIONS-1 under the candidates of mask: the action
    // itself when it is a candidate, and otherwise the same rotation at the nearest column that is
    // one (the rightmost of two equally near; a piece that does not fit at a column sticks out past
    // the right wall, so this is the rightmost column the rotated piece fits). A rotation without
    // any candidate column gives the lowest candidate action, and an empty mask the action itself.
    static int playable(Mask mask, int action) {
        if (((mask >> action) & 1u) != 0) return action;
        const int rotation = Masks::GEOMETRY.rotationOf(action);
        const int column = Masks::GEOMETRY.columnOf(action);
        const auto columns = static_cast<std::uint32_t>(
            (mask >> Masks::GEOMETRY.action(rotation, 0)) & ((1u << WIDTH) - 1));
        if (columns == 0) return mask == 0 ? action : std::countr_zero(mask);
        const std::uint32_t left = columns & ((1u << column) - 1);
        const std::uint32_t right = columns >> column;  // bit 0 (column itself) is clear
        const int leftColumn = left == 0 ? -WIDTH : std::bit_width(left) - 1;
        const int rightColumn = right == 0 ? 2 * WIDTH : column + std::countr_zero(right);
        const int nearest = column - leftColumn < rightColumn - column ? leftColumn : rightColumn;
        return Masks::GEOMETRY.action(rotation, nearest);
    }
    // Plays a legal action on a started game that is not over; throws std::logic_error when the
    // engine does not reach the column the candidate table promised.
    Landing step(int action);

    // The board code: bit k is cell FIRSTCODED + k of the board.
    int code() const { return codeOf(board()); }
    // Type of the falling piece.
    int piece() const { return game->getCurrentTetromino()->tetType; }
    // Landings since the reset, and the most a game has.
    int landings() const { return landingCount; }
    int limit() const { return landingLimit; }
    // The seed the next reset() without a seed starts its game from, and a way to set it: a game
    // reset with seed s is the game that reset() plays after setNextSeed(s).
    std::uint64_t nextSeed() const { return seedState; }
    void setNextSeed(std::uint64_t seed) { seedState = seed; }
    // The seed of the piece set of the game that starts from a seed state, moving the state on to
    // the next game's: the one rule by which a GameEnv and a batch's games seed their pieces.
    static std::uint64_t pieceSeed(std::uint64_t& state);
    // The live board, HEIGHT x WIDTH cells, row 0 at the top.
    std::span<const bool> board() const { return blocks; }

    static int codeOf(std::span<const bool> cells) {
        if constexpr (CELLS - FIRSTCODED == 12) {
            std::uint64_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, cells.data() + FIRSTCODED, 8);
            std::memcpy(&high, cells.data() + FIRSTCODED + 8, 4);
            return static_cast<int>(gatherBits(low) | gatherBits(high) << 8);
        } else {
            // Eight cells at a time, the last part shorter.
            std::uint32_t code = 0;
            for (int first = 0; first < CELLS - FIRSTCODED; first += 8) {
                std::uint64_t bytes = 0;
                std::memcpy(&bytes, cells.data() + FIRSTCODED + first,
                            static_cast<std::size_t>(std::min(8, CELLS - FIRSTCODED - first)));
                code |= gatherBits(bytes) << first;
            }
            return static_cast<int>(code);
        }
    }

  private:
    // Bit i of the result is byte i of eight bytes that each hold 0 or 1 (as bools do): the
    // product gathers byte i, shifted by i, into the top byte, and no two terms overlap there.
    static std::uint32_t gatherBits(std::uint64_t bytes) {
        return static_cast<std::uint32_t>((bytes * 0x0102040810204080ULL) >> 56);
    }

    // The seed of the next game, eight bytes, so that many environments side by side stay small:
    // each game's piece set is seeded with the "pieces" child seed of it, and a SplitMix64 step
    // gives the seed of the game after.
    std::uint64_t seedState = 0;
    // The game itself in place, so that environments side by side keep their games side by side;
    // its piece set and board are the game's own, built by reset() next to each other.
    std::optional<ContourStakka> game;
    std::span<bool> blocks;  // game's board
    int landingCount = 0;
    const int landingLimit;
};

using GameEnv = GameEnvOf<ContourStakka::FULLWIDTH>;

extern template class GameEnvOf<6>;
extern template class GameEnvOf<7>;
extern template class GameEnvOf<8>;
extern template class GameEnvOf<9>;
extern template class GameEnvOf<10>;

}  // namespace stakka
