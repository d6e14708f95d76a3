// Batches of games stepped across threads: the threads change nothing about the games, the
// candidate table is filled on first demand by whichever thread meets an entry first, and two
// threads calling into one batch at once never both touch its games (one is refused, before it
// reads anything; ThreadSanitizer watches the rest).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "stakka/vector/GameBatch.h"
#include "support/BatchOutputs.h"

namespace stakka {
namespace {

using testing::BatchOutputs;

// For game i at step s, the ((i + s) mod count)-th legal action of its mask, or an action that
// is not a candidate every seventh time.
std::vector<std::int64_t> varyingActions(const BatchOutputs& last, int games, int step) {
    std::vector<std::int64_t> actions(static_cast<std::size_t>(games));
    for (int i = 0; i < games; ++i) {
        std::vector<int> legal;
        const std::uint32_t mask = last.maskOf(static_cast<std::size_t>(i));
        for (int a = 0; a < GameBatch::ACTIONS; ++a)
            if (((mask >> a) & 1u) != 0) legal.push_back(a);
        actions[static_cast<std::size_t>(i)] =
            (i + step) % 7 == 0 ? GameBatch::ACTIONS - 1
                                : legal[static_cast<std::size_t>((i + step) % legal.size())];
    }
    return actions;
}

std::vector<BatchOutputs> play(int threads, int games, int steps) {
    GameBatch batch(games, threads);
    const GameBatch::Call call(batch);
    std::vector<BatchOutputs> history;
    history.emplace_back(static_cast<std::size_t>(games));
    std::vector<std::optional<std::uint64_t>> seeds(static_cast<std::size_t>(games));
    for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = 99 + i;
    batch.reset(call, seeds, nullptr, history.back().outputs());
    for (int step = 0; step < steps; ++step) {
        const std::vector<std::int64_t> actions = varyingActions(history.back(), games, step);
        history.emplace_back(static_cast<std::size_t>(games));
        batch.step(call, actions, history.back().outputs());
    }
    return history;
}

TEST(ThreadGameBatchTest, ThreadsDoNotChangeTheGames) {
    // Slices of equal and unequal sizes (enough games for every thread asked for), and more threads
    // asked for than there are games.
    struct Case {
        const char* name;
        int games;
        int threads;
        int steps;
    };
    for (const Case& c :
         {Case{"even slices", 16384, 4, 20}, Case{"uneven slices", 20001, 5, 15},
          Case{"more threads than games", 3, 8, 150}, Case{"one game", 1, 4, 150}}) {
        const std::vector<BatchOutputs> one = play(1, c.games, c.steps);
        const std::vector<BatchOutputs> many = play(c.threads, c.games, c.steps);
        ASSERT_EQ(one.size(), many.size()) << c.name;
        for (std::size_t step = 0; step < one.size(); ++step)
            ASSERT_TRUE(one[step] == many[step]) << c.name << ", step " << step;
    }
}

TEST(ThreadGameBatchTest, TwoThreadsCallingAtOnceNeverShareTheGames) {
    // One thread steps, the other resets and steps, each with outputs of its own; whenever the two
    // overlap, the later is refused before it reads any game, whatever it called.
    GameBatch batch(4096, 2);
    {
        BatchOutputs out(4096);
        const GameBatch::Call call(batch);
        batch.reset(call, std::nullopt, out.outputs());
    }
    std::atomic<int> refused{0};
    std::atomic<int> done{0};
    const auto caller = [&](bool resets) {
        BatchOutputs out(4096);
        const std::vector<std::int64_t> actions(4096, 0);
        for (int round = 0; round < 400 && (round < 50 || refused.load() == 0); ++round) {
            try {
                const GameBatch::Call call(batch);
                if (resets && round % 2 == 0) {
                    batch.reset(call, std::nullopt, out.outputs());
                } else {
                    batch.step(call, actions, out.outputs());
                }
                done.fetch_add(1);
            } catch (const GameBatch::Busy&) {
                refused.fetch_add(1);
            }
        }
    };
    std::thread other(caller, true);
    caller(false);
    other.join();
    EXPECT_GT(refused.load(), 0);
    EXPECT_GT(done.load(), 0);
}

}  // namespace
}  // namespace stakka
