// The candidate table, the single game and the batch of wider wells: on 7 and 10 columns a
// game's mask is the engine's candidate list of its board code and piece, its board code is that
// of its board, and game i of a seeded batch plays, for any actions, the game of a GameEnvOf
// reset with the same seed that plays GameEnvOf::playable of each action.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/vector/GameBatch.h"
#include "stakka/vector/GameEnv.h"

namespace stakka {
namespace {

// Plays a batch and four single games side by side on wells of 7 and 10 columns and requires them
// to agree. Both sides start from seeds 90 to 93. Each round compares the observations, checks the
// single game's mask against candidates worked out by a simulator, and draws one random action per
// game. The batch then steps first and each single game plays the action the batch should have
// settled on, so both stand at the same position when the next round compares them.
template <typename Width>
class WideGameBatchTest : public ::testing::Test {};

using Widths = ::testing::Types<std::integral_constant<int, 7>, std::integral_constant<int, 10>>;
// Width 7 (2^14 codes) keeps its candidate table in one array and width 10 (2^20 codes) in pages,
// so both ways of storing entries are exercised.
TYPED_TEST_SUITE(WideGameBatchTest, Widths);

TYPED_TEST(WideGameBatchTest, BatchPlaysTheSingleGamesOfItsWidth) {
    constexpr int W = TypeParam::value;
    using Batch = GameBatchOf<W>;
    using Env = GameEnvOf<W>;
    constexpr int GAMES = 4;
    static_assert(Batch::ACTIONS == 4 * W && Batch::CELLS == 4 * W);
    Batch batch(GAMES, 2);
    std::vector<std::unique_ptr<Env>> envs;
    for (int i = 0; i < GAMES; ++i) envs.push_back(std::make_unique<Env>());

    std::vector<std::int8_t> board(GAMES * Batch::CELLS), mask(GAMES * Batch::ACTIONS);
    std::vector<std::int64_t> code(GAMES), piece(GAMES), rows(GAMES);
    // Bytes rather than bool, because std::vector<bool> packs its elements and has no array of
    // bool to point at.
    std::vector<unsigned char> illegal(GAMES), truncated(GAMES);
    std::vector<std::int64_t> finalCode(GAMES), finalPiece(GAMES);
    const typename Batch::Outputs out{.board = board.data(),
                                      .code = code.data(),
                                      .piece = piece.data(),
                                      .mask = mask.data(),
                                      .rows = rows.data(),
                                      .truncated = reinterpret_cast<bool*>(truncated.data()),
                                      .finalCode = finalCode.data(),
                                      .finalPiece = finalPiece.data(),
                                      .illegal = reinterpret_cast<bool*>(illegal.data())};
    {
        // The Call has a block of its own so that the batch is released before the loop takes the
        // next one, which would otherwise throw Busy.
        const typename Batch::Call call(batch);
        batch.reset(call, std::uint64_t{90}, out);
    }
    for (int i = 0; i < GAMES; ++i) envs[static_cast<std::size_t>(i)]->reset(90 + i);

    PlacementSimulator simulator(W);
    const BoardGeometry geometry(W);
    std::mt19937 random(W);
    std::vector<std::int64_t> actions(GAMES);
    // The single games are not reset in this loop, while the batch restarts a game at its last
    // landing, so more rounds than LANDINGS would let the two sides part.
    for (int step = 0; step < 300; ++step) {
        for (std::size_t i = 0; i < GAMES; ++i) {
            const Env& env = *envs[i];
            ASSERT_EQ(code[i], env.code()) << "game " << i << " step " << step;
            ASSERT_EQ(piece[i], env.piece());
            ASSERT_EQ(static_cast<std::uint32_t>(env.code()), geometry.codeOf(env.board()));
            for (int cell = 0; cell < Batch::CELLS; ++cell)
                ASSERT_EQ(board[i * Batch::CELLS + static_cast<std::size_t>(cell)] != 0,
                          env.board()[static_cast<std::size_t>(cell)]);
            typename Env::Mask expected = 0;
            for (const Placement& p : simulator.candidates(env.code(), env.piece()))
                expected |= typename Env::Mask{1} << geometry.action(p.rot, p.mov);
            ASSERT_EQ(env.mask(), expected);
            for (int a = 0; a < Batch::ACTIONS; ++a)
                ASSERT_EQ(mask[i * Batch::ACTIONS + static_cast<std::size_t>(a)] != 0,
                          ((expected >> a) & 1u) != 0);
            // Drawn from all actions, not just candidates, so that the replacement of illegal
            // actions is tested too.
            actions[i] = static_cast<std::int64_t>(random() % Batch::ACTIONS);
        }
        std::vector<typename Env::Mask> before;
        for (const auto& env : envs) before.push_back(env->mask());
        {
            const typename Batch::Call call(batch);
            batch.step(call, actions, out);
        }
        for (std::size_t i = 0; i < GAMES; ++i) {
            const int action = static_cast<int>(actions[i]);
            const int played = Env::playable(before[i], action);
            ASSERT_EQ(illegal[i] != 0, played != action);
            ASSERT_NE((before[i] >> played) & 1u, 0u);
            // This call also advances the single game, which the comparison at the top of the next
            // round relies on.
            ASSERT_EQ(rows[i], envs[i]->step(played).rows);
        }
    }
}

}  // namespace
}  // namespace stakka
