// Training runs on threads of their own: a seed's games are the same alone and beside other runs,
// and an interruption from another thread ends a run early.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "stakka/agent/TrainingRun.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

// Plays small seeded runs one after another and again on one thread per seed, then compares the
// recorded games; a second test stops a long run while another thread is inside run(). Each thread
// builds its own TrainingRun with a score log of its own, so the threads share only the seeds, the
// scratch path and the outer result vector.
TrainingRun::Settings shortRun(std::uint64_t seed) {
    TrainingRun::Settings settings;
    settings.seed = seed;
    settings.exploreGames = 2;
    settings.greedyGames = 1;
    return settings;
}

std::vector<GameRecord> playAlone(std::uint64_t seed, const std::filesystem::path& log) {
    TrainingRun::Settings settings = shortRun(seed);
    settings.player.scoreLog = log;
    TrainingRun run(settings);
    return run.run();
}

TEST(ThreadTrainingRunTest, SeedsGiveTheSameGamesAloneAndTogether) {
    testing::ScratchDirectory scratch;
    const std::vector<std::uint64_t> seeds{1, 2, 3};
    std::vector<std::vector<GameRecord>> alone;
    for (const auto seed : seeds) {
        alone.push_back(playAlone(seed, scratch.path / ("alone-" + std::to_string(seed))));
    }
    // Sized before any thread starts: each thread assigns its own element and the vector never
    // reallocates under them.
    std::vector<std::vector<GameRecord>> together(seeds.size());
    {
        // The jthreads join at the end of this block, so every result is in place before the
        // comparison.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            // The index is captured by value because the loop changes it while threads run.
            threads.emplace_back([&, i] {
                together[i] =
                    playAlone(seeds[i], scratch.path / ("together-" + std::to_string(seeds[i])));
            });
        }
    }
    EXPECT_EQ(alone, together);
}

TEST(ThreadTrainingRunTest, InterruptEndsTheRunEarly) {
    testing::ScratchDirectory scratch;
    TrainingRun::Settings settings = shortRun(9);
    settings.exploreGames = 1000000;
    settings.player.scoreLog = scratch.path / "games.log";
    TrainingRun run(settings);
    std::vector<GameRecord> games;
    std::jthread player([&] { games = run.run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.interrupt();
    // The lambda assigns games on the other thread, so it may be read only after this join.
    player.join();
    EXPECT_TRUE(run.interrupted());
    EXPECT_LT(games.size(), 1000u);
}

}  // namespace
}  // namespace stakka
