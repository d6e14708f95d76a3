// The store of transition tables asked for one width on several threads at once: one table,
// built once, the same as the simulator's. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/TransitionTables.h"

namespace stakka {
namespace {

TEST(ThreadTransitionTablesTest, OneTablePerWidthForEveryThread) {
    TransitionTables tables(2);
    std::vector<const TransitionTable*> seen(4, nullptr);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = &tables.of(6); });
    }
    for (const TransitionTable* table : seen) EXPECT_EQ(table, seen[0]);
    EXPECT_EQ(&tables.of(6), seen[0]);
    EXPECT_NE(&tables.of(7), seen[0]);

    const TransitionTable built = PlacementSimulator(6).build(1);
    const TransitionTable& kept = *seen[0];
    ASSERT_EQ(kept.size(), built.size());
    for (int code = 0; code < built.codes(); ++code) {
        for (int type = 0; type < built.types(); ++type) {
            const auto a = built.candidates(code, type);
            const auto b = kept.candidates(code, type);
            ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
        }
    }
    EXPECT_THROW(tables.of(5), std::invalid_argument);
    EXPECT_THROW(tables.of(ContourStakka::MAXFULLWIDTH + 1), std::invalid_argument);
}

}  // namespace
}  // namespace stakka
