// A batch of ten-column wells on several threads, whose candidate table makes its pages as the
// threads first meet them: the games are those of the same batch on one thread. Run under
// ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "stakka/vector/GameBatch.h"

namespace stakka {
namespace {

using Batch = GameBatchOf<10>;

// The codes, pieces and rows of every game after each of `steps` steps of the same actions.
std::vector<std::int64_t> play(int threads, int games, int steps) {
    Batch batch(games, threads);
    std::vector<std::int8_t> board(static_cast<std::size_t>(games) * Batch::CELLS);
    std::vector<std::int8_t> mask(static_cast<std::size_t>(games) * Batch::ACTIONS);
    std::vector<std::int64_t> code(static_cast<std::size_t>(games));
    std::vector<std::int64_t> piece(code.size()), rows(code.size());
    const Batch::Outputs out{.board = board.data(),
                             .code = code.data(),
                             .piece = piece.data(),
                             .mask = mask.data(),
                             .rows = rows.data()};
    std::vector<std::int64_t> seen;
    {
        const Batch::Call call(batch);
        batch.reset(call, std::uint64_t{7}, out);
    }
    std::mt19937 random(3);
    std::vector<std::int64_t> actions(code.size());
    for (int step = 0; step < steps; ++step) {
        for (auto& action : actions) action = static_cast<std::int64_t>(random() % Batch::ACTIONS);
        const Batch::Call call(batch);
        batch.step(call, actions, out);
        seen.insert(seen.end(), code.begin(), code.end());
        seen.insert(seen.end(), piece.begin(), piece.end());
        seen.insert(seen.end(), rows.begin(), rows.end());
    }
    return seen;
}

TEST(ThreadWideGameBatchTest, GamesOnManyThreadsAreThoseOfOne) {
    // Enough games that the batch gives work to every thread (it keeps a few thousand each).
    EXPECT_EQ(play(4, 16384, 5), play(1, 16384, 5));
}

}  // namespace
}  // namespace stakka
