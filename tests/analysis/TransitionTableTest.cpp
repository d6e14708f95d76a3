// Candidate storage and reachability on small hand-made tables.
#include <gtest/gtest.h>

#include <stdexcept>

#include "stakka/analysis/TransitionTable.h"

namespace stakka {
namespace {

TEST(TransitionTableTest, KeepsCandidatesInInsertionOrderPerCodeAndType) {
    TransitionTable table(3, 2);
    table.add(1, 1, {.rot = 0, .mov = 4, .rows = 0, .next = 2});
    table.add(1, 1, {.rot = 1, .mov = 0, .rows = 1, .next = 0});
    table.add(1, 0, {.rot = 2, .mov = 3, .rows = 2, .next = 1});

    const auto list = table.candidates(1, 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (Placement{.rot = 0, .mov = 4, .rows = 0, .next = 2}));
    EXPECT_EQ(list[1], (Placement{.rot = 1, .mov = 0, .rows = 1, .next = 0}));
    EXPECT_EQ(table.candidates(1, 0).size(), 1u);
    EXPECT_TRUE(table.candidates(0, 0).empty());
    EXPECT_EQ(table.size(), 3u);
}

TEST(TransitionTableTest, RejectsEntriesOutsideAndAnswersEmptyForQueriesOutside) {
    TransitionTable table(2, 2);
    EXPECT_THROW(table.add(2, 0, {}), std::out_of_range);
    EXPECT_THROW(table.add(0, 2, {}), std::out_of_range);
    EXPECT_THROW(table.add(0, 0, {.next = 2}), std::out_of_range);
    EXPECT_THROW(table.add(-1, 0, {}), std::out_of_range);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.candidates(5, 0).empty());
    EXPECT_TRUE(table.candidates(0, -1).empty());
    EXPECT_TRUE(table.reachableFrom(7).empty());
}

TEST(TransitionTableTest, ReachesThroughEveryTypeButNotAgainstTheArrows) {
    // 0 -> 1 by type 0, 1 -> 3 by type 1, 3 -> 3; code 2 leads to 0 but nothing leads to 2.
    TransitionTable table(4, 2);
    table.add(0, 0, {.next = 1});
    table.add(0, 1, {.next = 0});
    table.add(1, 0, {.next = 1});
    table.add(1, 1, {.next = 3});
    table.add(2, 0, {.next = 0});
    table.add(3, 0, {.next = 3});
    EXPECT_EQ(table.reachableFrom(0), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(table.reachableFrom(3), (std::vector<int>{3}));
    EXPECT_EQ(table.reachableFrom(2), (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace stakka
