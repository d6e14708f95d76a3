// The thread team: every part of every job runs once, on its own thread, the job's effects are
// seen by the caller when run returns, and a failure is the lowest failing part's. Run under
// ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "stakka/platform/ThreadTeam.h"

namespace stakka {
namespace {

TEST(ThreadTeamTest, EveryPartOfEveryJobRunsOnceAndItsWritesAreSeenAfterwards) {
    ThreadTeam team(4);
    ASSERT_EQ(team.size(), 4);
    std::vector<long> sums(4, 0);  // each part writes only its own entry
    for (int job = 1; job <= 200; ++job) {
        team.run([&](int part) { sums[static_cast<std::size_t>(part)] += job * (part + 1); });
    }
    for (int part = 0; part < 4; ++part)
        EXPECT_EQ(sums[static_cast<std::size_t>(part)], 20100L * (part + 1));
}

TEST(ThreadTeamTest, PartZeroRunsOnTheCallersThreadAndTheOthersEachOnTheirOwn) {
    ThreadTeam team(3);
    std::vector<std::thread::id> ran(3);
    team.run([&](int part) { ran[static_cast<std::size_t>(part)] = std::this_thread::get_id(); });
    EXPECT_EQ(ran[0], std::this_thread::get_id());
    EXPECT_EQ(std::set<std::thread::id>(ran.begin(), ran.end()).size(), 3u);
}

TEST(ThreadTeamTest, TheLowestFailingPartsExceptionIsRethrownAfterEveryPartHasEnded) {
    ThreadTeam team(4);
    std::atomic<int> ended{0};
    try {
        team.run([&](int part) {
            ++ended;
            if (part >= 2) throw std::runtime_error("part " + std::to_string(part));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "part 2");
    }
    EXPECT_EQ(ended.load(), 4);
    // The team goes on working after a failure.
    std::atomic<int> again{0};
    team.run([&](int) { ++again; });
    EXPECT_EQ(again.load(), 4);
}

TEST(ThreadTeamTest, SmallWorkGetsNoTeamAndSharingWithoutOneRunsOnePart) {
    EXPECT_EQ(ThreadTeam::forWork(8, 1000, 1000), nullptr);
    EXPECT_EQ(ThreadTeam::forWork(1, 1 << 20, 16), nullptr);
    const auto team = ThreadTeam::forWork(3, 1 << 20, 16);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->size(), 3);
    std::vector<std::pair<int, int>> calls;
    ThreadTeam::share(nullptr, [&](int part, int parts) { calls.emplace_back(part, parts); });
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(ThreadTeam::blockBegin(0, 3, 10), 0u);
    EXPECT_EQ(ThreadTeam::blockBegin(3, 3, 10), 10u);
    EXPECT_EQ(ThreadTeam(0).size(), 1);
}

}  // namespace
}  // namespace stakka
