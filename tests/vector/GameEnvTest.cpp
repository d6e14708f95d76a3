// One game as an environment: the rule that turns any action into a candidate, checked on made-up
// masks and on every board code and piece of the built game, and a game rebuilt from its seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "stakka/vector/GameEnv.h"

namespace stakka {
namespace {

// A mask with the given candidate columns in rotation `rotation` and nothing else.
std::uint32_t columnsAt(int rotation, std::initializer_list<int> columns) {
    std::uint32_t mask = 0;
    for (const int column : columns) mask |= 1u << (rotation * GameEnv::WIDTH + column);
    return mask;
}

TEST(GameEnvTest, PlayableKeepsTheRotationAndTakesTheNearestCandidateColumn) {
    struct Case {
        const char* name;
        std::uint32_t mask;
        int action;
        int played;
    };
    const Case cases[] = {
        {"a candidate is played as it is", columnsAt(1, {0, 1, 2}), 7, 7},
        {"past the right wall: the rightmost column", columnsAt(1, {0, 1, 2, 3, 4}), 11, 10},
        {"far past it", columnsAt(2, {0, 1}), 17, 13},
        {"the nearer of two sides", columnsAt(0, {0, 5}), 1, 0},
        {"a tie goes right", columnsAt(3, {1, 3}), 20, 21},
        {"a rotation without candidates: the lowest candidate",
         columnsAt(0, {0}) | columnsAt(2, {4}), 8, 0},
        {"an empty mask leaves the action", 0, 9, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(GameEnv::playable(c.mask, c.action), c.played) << c.name;
}

TEST(GameEnvTest, EveryActionOnEveryBoardBecomesTheNearestCandidateOfItsRotation) {
    CandidateMasks& masks = CandidateMasks::shared();
    for (int code = 0; code < CandidateMasks::CODES; ++code) {
        for (int type = 0; type < CandidateMasks::TYPES; ++type) {
            const std::uint32_t mask = masks.of(code, type);
            for (int action = 0; action < GameEnv::ACTIONS; ++action) {
                const int played = GameEnv::playable(mask, action);
                ASSERT_NE((mask >> played) & 1u, 0u) << code << " " << type << " " << action;
                const int rotation = action / GameEnv::WIDTH;
                const int column = action % GameEnv::WIDTH;
                // Every rotation of every piece has candidate columns, so the rotation stays.
                ASSERT_EQ(played / GameEnv::WIDTH, rotation)
                    << code << " " << type << " " << action;
                const int distance = std::abs(played % GameEnv::WIDTH - column);
                for (int other = 0; other < GameEnv::WIDTH; ++other) {
                    if (((mask >> (rotation * GameEnv::WIDTH + other)) & 1u) == 0) continue;
                    ASSERT_GE(std::abs(other - column), distance)
                        << code << " " << type << " " << action;
                }
            }
        }
    }
}

TEST(GameEnvTest, NextSeedRebuildsTheGameAResetWithThatSeedPlays) {
    GameEnv seeded;
    seeded.reset(std::uint64_t{77});
    GameEnv unseeded;
    unseeded.setNextSeed(77);
    EXPECT_EQ(unseeded.nextSeed(), 77u);
    unseeded.reset();
    EXPECT_NE(unseeded.nextSeed(), 77u) << "a reset moves the seed stream on";
    EXPECT_EQ(unseeded.nextSeed(), seeded.nextSeed());
    for (int landing = 0; landing < 500; ++landing) {
        ASSERT_EQ(seeded.piece(), unseeded.piece()) << landing;
        const int action = GameEnv::playable(seeded.mask(), landing % GameEnv::ACTIONS);
        seeded.step(action);
        unseeded.step(action);
        ASSERT_EQ(seeded.code(), unseeded.code()) << landing;
    }
}

}  // namespace
}  // namespace stakka
