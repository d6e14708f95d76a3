// The player's thread and the training loop, with both threads at work. These run under
// ThreadSanitizer in CI. Waits are bounded generously and never assert on timings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "stakka/agent/ContourRLGuru.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

using namespace std::chrono_literals;
using testing::fileText;
using testing::linesOf;
using testing::ScratchDirectory;
using testing::StreamCapture;

constexpr auto GENEROUS = 120s;

template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + GENEROUS;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class ThreadTrainingTest : public ::testing::Test {
  protected:
    ThreadTrainingTest() : game(testing::seededGame(3)), player(*game, testing::seededPlayer(5)) {}

    std::vector<std::string> scoreLog() const {
        return linesOf(fileText("ExtendableContourZanthSarsaPlayerscores.log"));
    }

    ScratchDirectory scratch;
    std::unique_ptr<ContourStakka> game;
    ContourRLGuru player;
};

TEST_F(ThreadTrainingTest, TrainZeroDecidesNothingAndHandsPlayBack) {
    player.toggleDebug();
    player.toggleObservablePace();
    player.train(0);
    EXPECT_FALSE(player.isInitialised());
    EXPECT_EQ(game->getBlockCount(), 0);
    EXPECT_TRUE(player.isActive());
    EXPECT_TRUE(player.getObservablePace());
    EXPECT_FALSE(player.isTraining());
    EXPECT_FALSE(player.isDebug());
    EXPECT_FALSE(player.isTrainingInterrupted());
}

TEST_F(ThreadTrainingTest, TrainFinishesWholeGamesAndRestartsTheLast) {
    player.interruptTraining();  // asked before train starts: train clears it first
    player.train(1);
    EXPECT_EQ(player.getNoOfGames(), 1);
    EXPECT_FALSE(player.isDeceased());
    EXPECT_FALSE(player.isInitialised());
    EXPECT_FALSE(game->isDead());
    EXPECT_EQ(game->getScore(), 0);
    EXPECT_TRUE(player.isActive());
    const auto lines = scoreLog();
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[9].rfind("1\t\t", 0), 0U);
}

TEST_F(ThreadTrainingTest, TrainEnteredWithTheGameOverFirstRevivesIt) {
    player.toggleLearning();
    while (!player.isDeceased()) player.respond();
    player.train(1);
    EXPECT_EQ(player.getNoOfGames(), 2);
    const auto lines = scoreLog();
    ASSERT_EQ(lines.size(), 11U);
    EXPECT_EQ(lines[10].rfind("2\t\t", 0), 0U);
}

TEST_F(ThreadTrainingTest, InterruptionStopsTrainingMidGame) {
    // Interrupted once training has made its first decision: a game is 10000 decisions long, so
    // the stop comes in the middle of the first game however fast decisions are (a fixed wait
    // could end just as a game does, with the landing counter back at 0).
    std::thread interrupter([this] {
        while (!player.isInitialised()) std::this_thread::yield();
        player.interruptTraining();
    });
    player.train(1000);
    interrupter.join();
    EXPECT_LT(player.getNoOfGames(), 1000);
    EXPECT_GT(game->getBlockCount(), 0);
    EXPECT_FALSE(player.isTrainingInterrupted());
    EXPECT_FALSE(player.isTraining());
    EXPECT_TRUE(player.isActive());
}

TEST_F(ThreadTrainingTest, InactivePlayerThreadNeverDecides) {
    player.start();
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(player.isInitialised());
    EXPECT_EQ(game->getBlockCount(), 0);
}

TEST_F(ThreadTrainingTest, ActivePlayerThreadPlaysUntilTheGameEndsAndThenIdles) {
    player.toggleLearning();
    player.start();
    player.toggleActive();
    ASSERT_TRUE(eventually([this] { return player.isDeceased(); }));
    // The game is over and nothing revives it: the thread makes no further decision.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(player.getNoOfGames(), 0);
    EXPECT_TRUE(player.isDeceased());
    EXPECT_FALSE(std::filesystem::exists("ExtendableContourZanthSarsaPlayerscores.log"));
}

TEST_F(ThreadTrainingTest, ScriptHandsPlayBackAndForth) {
    player.start();
    player.toggleActive();
    ASSERT_TRUE(eventually([this] { return player.isInitialised(); }));
    player.train(1);
    player.toggleExploring();
    player.train(1);
    EXPECT_FALSE(player.isExploring());
    EXPECT_TRUE(player.isActive());
    // One header, then the games numbered from 1: the two training games, and any game that the
    // player's thread finished on its own before either train began (which train then logs).
    const auto lines = scoreLog();
    ASSERT_GE(lines.size(), 11U);
    ASSERT_LE(lines.size(), 13U);
    for (std::size_t number = 1; 8 + number < lines.size(); ++number)
        EXPECT_EQ(lines[8 + number].rfind(std::to_string(number) + "\t\t", 0), 0U)
            << lines[8 + number];
    // The thread plays the restarted game again.
    ASSERT_TRUE(eventually([this] { return player.isInitialised(); }));
}

TEST_F(ThreadTrainingTest, SiestaReturnsQuietlyWhenInterrupted) {
    std::thread sleeper([this] { player.siesta(); });
    player.interrupt();
    sleeper.join();
    player.siesta();  // a full pause of its own
    SUCCEED();
}

TEST_F(ThreadTrainingTest, AnotherThreadWatchesThePlayerWhileItTrains) {
    // Soft-max decisions change the temperature and the call counter as well.
    PlayerSettings settings = testing::seededPlayer(6);
    settings.selection = PlayerSettings::Selection::softMax;
    auto softGame = testing::seededGame(4);
    ContourRLGuru soft(*softGame, settings);
    std::atomic<bool> done{false};
    // What the watcher saw, so that none of its reads can be left out.
    double lowestTemperature = 1.0;
    int highestCount = 0;
    int games = 0;
    double rewards = 0.0;
    long codes = 0;
    int seenInitialised = 0;
    int seenDeceased = 0;
    std::string lastLabel;
    std::optional<std::string> lastType;
    // It reads at least once, however soon training ends.
    std::thread watcher([&] {
        do {
            lowestTemperature = std::min(lowestTemperature, soft.getTemperature());
            highestCount = std::max(highestCount, soft.getResponseCount());
            games = soft.getNoOfGames();
            codes += soft.getNextHashCode();
            rewards += soft.getActionReward();
            seenInitialised += soft.isInitialised() ? 1 : 0;
            seenDeceased += soft.isDeceased() ? 1 : 0;
            lastLabel = soft.scoreLogName();
            lastType = soft.getTypePlayer();
        } while (!done);
    });
    soft.train(1);
    done = true;
    watcher.join();
    EXPECT_GT(lowestTemperature, 0.0);
    EXPECT_LE(highestCount, soft.getResponseCount());
    EXPECT_LE(games, 1);
    EXPECT_GE(codes, 0);
    EXPECT_LE(rewards, 0.0);
    EXPECT_GE(seenInitialised + seenDeceased, 0);
    EXPECT_EQ(lastType.value_or("ZanthSarsaPlayer"), "ZanthSarsaPlayer");
    EXPECT_EQ(soft.getNoOfGames(), 1);
    EXPECT_EQ(soft.getTypePlayer(), "ZanthSarsaPlayer");
    EXPECT_EQ(lastLabel, "ExtendableContourZanthSarsaPlayerscores.log");
    EXPECT_GT(soft.getResponseCount(), 0);
}

}  // namespace
}  // namespace stakka
