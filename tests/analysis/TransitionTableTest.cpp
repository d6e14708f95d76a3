// Candidate storage and reachability on small hand-made tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "stakka/analysis/TransitionTable.h"

namespace stakka {
namespace {

// Checks how a transition table stores candidate placements by code and type, and how it finds the
// codes reachable from a start. Tables are made in three ways: candidate by candidate, whole from
// offsets and one packed list, or from fixed-size stretches with a count each. The tests read them
// back through the same queries, and check that input which does not fit is refused with an
// exception.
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
    // The size counts candidates, not lists: two under (1, 1) and one under (1, 0).
    EXPECT_EQ(table.size(), 3u);
}

TEST(TransitionTableTest, RejectsEntriesOutsideAndAnswersEmptyForQueriesOutside) {
    TransitionTable table(2, 2);
    EXPECT_THROW(table.add(2, 0, {}), std::out_of_range);
    EXPECT_THROW(table.add(0, 2, {}), std::out_of_range);
    // Code and type are valid here; the successor is refused because it must itself be a code of
    // the table, 0 or 1.
    EXPECT_THROW(table.add(0, 0, {.next = 2}), std::out_of_range);
    EXPECT_THROW(table.add(-1, 0, {}), std::out_of_range);
    // A refused candidate leaves nothing behind.
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.candidates(5, 0).empty());
    EXPECT_TRUE(table.candidates(0, -1).empty());
    EXPECT_TRUE(table.reachableFrom(7).empty());
}

TEST(TransitionTableTest, TableGivenWholeHoldsTheSameListsAsOneBuiltByAdding) {
    TransitionTable added(2, 2);
    // Added out of list order, with (1, 0) before and after (0, 1), while the whole table below
    // needs its candidates already grouped by list.
    added.add(1, 0, {.rot = 1, .mov = 2, .rows = 1, .next = 0});
    added.add(0, 1, {.rot = 0, .mov = 3, .rows = 0, .next = 1});
    added.add(1, 0, {.rot = 2, .mov = 0, .rows = 2, .next = 1});
    // List code * 2 + type runs from its offset to the next, so four lists need five offsets: (0,
    // 0) is empty, (0, 1) holds entry 0, (1, 0) entries 1 and 2, (1, 1) none.
    const TransitionTable whole(2, 2, {0, 0, 1, 3, 3},
                                {{.rot = 0, .mov = 3, .rows = 0, .next = 1},
                                 {.rot = 1, .mov = 2, .rows = 1, .next = 0},
                                 {.rot = 2, .mov = 0, .rows = 2, .next = 1}});
    for (int code = 0; code < 2; ++code) {
        for (int type = 0; type < 2; ++type) {
            const auto a = added.candidates(code, type);
            const auto w = whole.candidates(code, type);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), w.begin(), w.end()))
                << "code " << code << " type " << type;
        }
    }
    EXPECT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole.reachableFrom(0), (std::vector<int>{0, 1}));
}

TEST(TransitionTableTest, TableOfStretchesHoldsTheFirstCountOfEachStretch) {
    // Two codes, one type, room for three candidates a list; the entries past a count are room.
    TransitionTable::Storage storage = TransitionTable::storage(6);
    const Placement a{.rot = 0, .mov = 1, .rows = 0, .next = 1};
    const Placement b{.rot = 1, .mov = 0, .rows = 2, .next = 0};
    storage[0] = a;
    storage[1] = b;
    // Code 1's stretch starts at 1 * 3 = 3; entry 2 stays unused room of code 0.
    storage[3] = b;
    const TransitionTable table(2, 1, 3, {2, 1}, std::move(storage));
    EXPECT_EQ(table.size(), 3u);
    const auto first = table.candidates(0, 0);
    const auto second = table.candidates(1, 0);
    EXPECT_EQ(std::vector<Placement>(first.begin(), first.end()), (std::vector<Placement>{a, b}));
    EXPECT_EQ(std::vector<Placement>(second.begin(), second.end()), (std::vector<Placement>{b}));
    EXPECT_EQ(table.reachableFrom(1), (std::vector<int>{0, 1}));

    // A count of 4 exceeds the room of 3.
    EXPECT_THROW(TransitionTable(2, 1, 3, {4, 1}, TransitionTable::storage(6)),
                 std::invalid_argument);
    // Two codes of one type need two counts.
    EXPECT_THROW(TransitionTable(2, 1, 3, {1}, TransitionTable::storage(6)), std::invalid_argument);
    TransitionTable::Storage outside = TransitionTable::storage(6);
    outside[0] = {.rot = 0, .mov = 0, .rows = 0, .next = 2};
    // The count of 1 makes the bad entry part of code 0's list, and successor 2 is outside codes 0
    // and 1.
    EXPECT_THROW(TransitionTable(2, 1, 3, {1, 0}, std::move(outside)), std::out_of_range);
}

TEST(TransitionTableTest, TableGivenWholeIsRefusedWhenItsOffsetsDoNotFit) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> begin;
    };
    const Case cases[] = {
        {"one offset short", {0, 1, 1}},
        {"not from zero", {1, 1, 1, 1}},
        {"not to the end", {0, 1, 1, 1}},
        {"descending", {0, 2, 1, 2}},
    };
    // Successor 2 is valid among three codes, so in the cases below only the offsets can be at
    // fault.
    const std::vector<Placement> two{{.next = 0}, {.next = 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TransitionTable(3, 1, c.begin, two), std::invalid_argument);
    }
    // Here the offsets fit two lists, but with two codes successor 2 is out of range, hence the
    // other exception type.
    EXPECT_THROW(TransitionTable(2, 1, {0, 1, 2}, two), std::out_of_range);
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
    // The start belongs to its own result though nothing leads to it, and the codes come in
    // ascending order, not in the order 2, 0, 1, 3 in which the arrows lead to them.
    EXPECT_EQ(table.reachableFrom(2), (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace stakka
