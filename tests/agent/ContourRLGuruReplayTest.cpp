// A whole seeded training game, replayed: the value table it leaves behind and the score it logs
// are pinned bit for bit, for both piece sets. Any change to the engine or the player that moves
// a single random draw, landing or learned value shows up here.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TetrominoSource.h"
#include "stakka/pieces/TwoSource.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

// FNV-1a over the bit patterns of the values, in table order.
std::uint64_t tableHash(std::span<const double> values) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const double value : values) {
        auto bits = std::bit_cast<std::uint64_t>(value);
        for (int byte = 0; byte < 8; ++byte, bits >>= 8) {
            hash ^= bits & 0xffU;
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

struct ReplayCase {
    const char* name;
    std::function<std::unique_ptr<TetrominoSet>()> makeSet;
    std::uint32_t pieceSeed;
    std::uint64_t playerSeed;
    std::uint64_t tableHash;  // of the table after the game
    std::string scoreLine;    // the game's line in the score log
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }

class ReplayTest : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayTest, SeededGameLeavesTheSameTable) {
    const ReplayCase& c = GetParam();
    testing::ScratchDirectory scratch;
    auto set = c.makeSet();
    set->seed(c.pieceSeed);
    ContourStakka game(std::move(set));
    ContourRLGuru player(game, testing::seededPlayer(c.playerSeed));

    player.train(1);

    EXPECT_EQ(tableHash(player.getValues()), c.tableHash);
    const auto lines = testing::linesOf(testing::fileText(scratch.path / player.scoreLogName()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.scoreLine);
}

std::unique_ptr<TetrominoSet> smallPieces() { return std::make_unique<TwoSource>(); }
std::unique_ptr<TetrominoSet> sevenPieces() { return std::make_unique<TetrominoSource>(); }

INSTANTIATE_TEST_SUITE_P(BothPieceSets, ReplayTest,
                         ::testing::Values(ReplayCase{"smallPieces", smallPieces, 42, 7,
                                                      0x574bf223b1530d29ULL, "1\t\t3544"},
                                           ReplayCase{"sevenPieces", sevenPieces, 5, 3,
                                                      0x239266320840cd21ULL, "1\t\t7202"}),
                         [](const ::testing::TestParamInfo<ReplayCase>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace stakka
