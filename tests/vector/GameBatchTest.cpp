// A batch's resets of chosen games with seeds of their own, its clipping of actions that are not
// candidates, and the two ways a game's last landing can restart it, each held against single
// GameEnvs played the same way.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "stakka/vector/GameBatch.h"

namespace stakka {
namespace {

// The outputs of one batch call, as plain arrays (bools held one byte each).
struct Outputs {
    explicit Outputs(int games)
        : board(static_cast<std::size_t>(games * GameEnv::CELLS)),
          code(static_cast<std::size_t>(games)),
          piece(static_cast<std::size_t>(games)),
          mask(static_cast<std::size_t>(games * GameEnv::ACTIONS)),
          rows(static_cast<std::size_t>(games)),
          reward(static_cast<std::size_t>(games)),
          truncated(static_cast<std::size_t>(games)),
          finalCode(static_cast<std::size_t>(games)),
          finalPiece(static_cast<std::size_t>(games)),
          illegal(static_cast<std::size_t>(games)),
          restarted(static_cast<std::size_t>(games)) {}

    GameBatch::Outputs pointers() {
        return {.board = bools(board),
                .code = code.data(),
                .piece = piece.data(),
                .mask = bools(mask),
                .rows = rows.data(),
                .reward = reward.data(),
                .truncated = bools(truncated),
                .finalCode = finalCode.data(),
                .finalPiece = finalPiece.data(),
                .illegal = bools(illegal),
                .restarted = bools(restarted)};
    }
    static bool* bools(std::vector<unsigned char>& cells) {
        return reinterpret_cast<bool*>(cells.data());
    }

    std::vector<unsigned char> board;
    std::vector<std::int64_t> code, piece;
    std::vector<unsigned char> mask;
    std::vector<std::int64_t> rows;
    std::vector<double> reward;
    std::vector<unsigned char> truncated;
    std::vector<std::int64_t> finalCode, finalPiece;
    std::vector<unsigned char> illegal, restarted;
};

TEST(GameBatchTest, ChosenGamesAreResetWithTheirOwnSeeds) {
    GameBatch batch(3, 2);
    Outputs out(3);
    const std::vector<std::optional<std::uint64_t>> seeds{5, 6, 7};
    batch.reset(seeds, nullptr, out.pointers());
    const std::vector<std::int64_t> actions{3, 3, 3};
    for (int step = 0; step < 40; ++step) batch.step(actions.data(), out.pointers());
    const std::int64_t kept = out.code[1];

    const std::array<bool, 3> which{true, false, true};
    const std::vector<std::optional<std::uint64_t>> again{9, 9, std::nullopt};
    batch.reset(again, which.data(), out.pointers());
    EXPECT_EQ(batch.game(0).landings(), 0);
    EXPECT_EQ(batch.game(1).landings(), 40) << "a game left out of the reset plays on";
    EXPECT_EQ(out.code[1], kept) << "and its observation is still written";
    EXPECT_EQ(batch.game(2).landings(), 0);

    GameEnv single;
    single.reset(std::uint64_t{9});
    EXPECT_EQ(out.piece[0], single.piece());
    EXPECT_THROW(batch.reset(std::vector<std::optional<std::uint64_t>>(2), nullptr, out.pointers()),
                 std::invalid_argument);
}

TEST(GameBatchTest, ActionsThatAreNotCandidatesArePlayedAsGameEnvPlayableSays) {
    GameBatch batch(4, 2);
    Outputs out(4);
    batch.reset(std::uint64_t{11}, out.pointers());
    std::array<GameEnv, 4> singles;
    for (std::uint64_t i = 0; i < singles.size(); ++i) singles[i].reset(11 + i);
    int clipped = 0;
    for (int step = 0; step < 300; ++step) {
        std::vector<std::int64_t> actions(4);
        for (int i = 0; i < 4; ++i) actions[static_cast<std::size_t>(i)] = (7 * step + 5 * i) % 24;
        batch.step(actions.data(), out.pointers());
        for (int i = 0; i < 4; ++i) {
            const auto at = static_cast<std::size_t>(i);
            GameEnv& single = singles[at];
            const int played = GameEnv::playable(single.mask(), static_cast<int>(actions[at]));
            ASSERT_EQ(out.illegal[at] != 0, played != actions[at]) << "step " << step;
            clipped += played != actions[at];
            const GameEnv::Landing landing = single.step(played);
            ASSERT_EQ(out.code[at], single.code()) << "step " << step << ", game " << i;
            ASSERT_EQ(out.rows[at], landing.rows);
        }
    }
    EXPECT_GT(clipped, 10) << "the actions should include many that are not candidates";
}

TEST(GameBatchTest, NextStepLeavesAFinishedGameOverUntilTheStepAfter) {
    GameBatch batch(2, 1);
    Outputs out(2);
    batch.reset(std::uint64_t{3}, out.pointers());
    GameEnv single;
    single.reset(std::uint64_t{3});
    const std::vector<std::int64_t> actions{0, 0};
    for (int landing = 1; landing <= ContourStakka::TETROMINOLIMIT; ++landing) {
        batch.step(actions.data(), out.pointers(), GameBatch::Autoreset::NextStep);
        single.step(0);
        ASSERT_EQ(out.truncated[0] != 0, landing == ContourStakka::TETROMINOLIMIT);
        ASSERT_EQ(out.restarted[0], 0);
    }
    EXPECT_TRUE(batch.game(0).over());
    EXPECT_EQ(out.code[0], single.code()) << "the observation is the finished game's last";
    EXPECT_EQ(out.finalCode[0], -1);

    batch.step(actions.data(), out.pointers(), GameBatch::Autoreset::NextStep);
    single.reset();
    EXPECT_EQ(out.restarted[0], 1);
    EXPECT_EQ(out.truncated[0], 0);
    EXPECT_EQ(out.rows[0], 0);
    EXPECT_EQ(out.reward[0], 0.0);
    EXPECT_EQ(batch.game(0).landings(), 0) << "restarted instead of played";
    EXPECT_EQ(out.piece[0], single.piece()) << "the next game of the game's own seed stream";
    batch.step(actions.data(), out.pointers(), GameBatch::Autoreset::NextStep);
    EXPECT_EQ(out.restarted[0], 0);
    EXPECT_EQ(batch.game(0).landings(), 1);
}

}  // namespace
}  // namespace stakka
