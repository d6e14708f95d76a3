// The rules every piece set shares, checked once over both sets: the random draw, the piece table
// with its creation count, quarter turns, normalisation, extents outside the box and the errors of
// createBlock and clockwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "pieces/PieceTestSupport.h"
#include "stakka/pieces/TetrominoSource.h"
#include "stakka/pieces/TwoSource.h"
#include "support/StreamCapture.h"

namespace stakka {
namespace {

using testing::filledCells;
using testing::StreamCapture;

// Shared base of the tests below, instantiated once for each piece set. It gives each test a fresh
// set and the helpers that fill its table, so creation counts start at zero.
template <typename Set>
class PieceSetContractTest : public ::testing::Test {
  protected:
    // A fixed seed makes the draws, and with them the counts and the missing-type checks, the same
    // in every run.
    PieceSetContractTest() { set.seed(20240611); }

    int types() const { return set.getNoTetrominos(); }
    int side() const { return set.getMaxBlockSize(); }

    // Draws until every type has been seen once, from a fixed seed; the records by type.
    std::vector<const Tetromino*> drawEveryType() {
        std::vector<const Tetromino*> byType(static_cast<std::size_t>(types()), nullptr);
        // The number of draws is fixed instead of stopping at the last missing type, so a set that
        // never yields some type ends in a failed check and not in an endless loop.
        for (int draw = 0; draw < 500; ++draw) {
            const Tetromino& p = set.newBlock();
            byType[static_cast<std::size_t>(p.tetType)] = &p;
        }
        for (const Tetromino* p : byType) EXPECT_NE(p, nullptr) << "500 seeded draws missed a type";
        return byType;
    }

    // Every record of the set, [type][rotation], built by clockwise turns from the draws.
    std::vector<std::vector<const Tetromino*>> everyRecord() {
        std::vector<std::vector<const Tetromino*>> records;
        for (const Tetromino* p : drawEveryType()) {
            records.emplace_back();
            for (int rot = 0; rot < set.MAXROTATIONS; ++rot) {
                // Stored before the turn, so the index in the row equals the rotation. The turn
                // after the last one leads back to rotation 0 and its result is not kept.
                records.back().push_back(p);
                p = &set.clockwise(*p, true);
            }
        }
        return records;
    }

    Set set;
};

using Sets = ::testing::Types<TwoSource, TetrominoSource>;
// The set's type is a template parameter, so the tests have to reach the members of the fixture
// through this->.
TYPED_TEST_SUITE(PieceSetContractTest, Sets);

// Checks that a type is built on its first draw and then handed out again: the count is 1 after
// one draw and ends at the number of types, however many draws were made.
TYPED_TEST(PieceSetContractTest, DrawingCreatesEachTypeOnceAndReusesItsRecord) {
    EXPECT_EQ(this->set.getCreationCount(), 0);
    const Tetromino& first = this->set.newBlock();
    EXPECT_EQ(this->set.getCreationCount(), 1);
    EXPECT_EQ(first.tetRot, 0);

    std::map<int, const Tetromino*> byType{{first.tetType, &first}};
    for (int draw = 0; draw < 200; ++draw) {
        const Tetromino& p = this->set.newBlock();
        EXPECT_EQ(p.tetRot, 0);
        // emplace leaves an existing entry alone, so known is the record of the type's first draw,
        // and a later draw must give the same address.
        const auto [known, inserted] = byType.emplace(p.tetType, &p);
        if (!inserted) {
            EXPECT_EQ(known->second, &p) << "type " << p.tetType << " drawn twice";
        }
    }
    EXPECT_EQ(this->set.getCreationCount(), static_cast<int>(byType.size()));
    EXPECT_EQ(static_cast<int>(byType.size()), this->types());
}

// 1000 draws per type from a fixed seed; a weighted or missing type would land far outside a band
// of five standard deviations.
TYPED_TEST(PieceSetContractTest, DrawsEveryTypeEquallyOften) {
    // The count of one type has a standard deviation just below the square root of 1000, about
    // 31.6. Five of these are about 158, which gives the band of 160 used below.
    const int perType = 1000;
    const int draws = perType * this->types();
    std::vector<int> counts(static_cast<std::size_t>(this->types()), 0);
    for (int i = 0; i < draws; ++i)
        ++counts[static_cast<std::size_t>(this->set.newBlock().tetType)];
    for (int type = 0; type < this->types(); ++type)
        EXPECT_NEAR(counts[static_cast<std::size_t>(type)], perType, 160) << "type " << type;
}

// Builds the complete table and checks each record for its type, rotation, colour and box, and for
// touching the left and bottom edges. It then checks that no two places share a record.
TYPED_TEST(PieceSetContractTest, EveryRecordIsNormalisedDistinctAndCountedOnce) {
    const auto records = this->everyRecord();
    const int m = this->side();
    EXPECT_EQ(this->set.getCreationCount(), this->types() * this->set.MAXROTATIONS);

    std::set<const Tetromino*> distinct;
    for (int type = 0; type < this->types(); ++type) {
        for (int rot = 0; rot < this->set.MAXROTATIONS; ++rot) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " rotation " << rot);
            const Tetromino& p = *records[type][rot];
            distinct.insert(&p);
            EXPECT_EQ(p.tetType, type);
            EXPECT_EQ(p.tetRot, rot);
            EXPECT_EQ(p.tetColor, records[type][0]->tetColor);
            EXPECT_EQ(p.side(), m);
            bool leftmost = false, lowest = false;
            for (int i = 0; i < m; ++i) {
                // The extents count from 1: a left position of 1 means a cell in column 0, and a
                // bottom position equal to the side means a cell in the last row.
                leftmost = leftmost || this->set.getLeftPosition(p, i) == 1;
                lowest = lowest || this->set.getBottomPosition(&p, i) == m;
            }
            EXPECT_TRUE(leftmost) << "no cell in column 0";
            EXPECT_TRUE(lowest) << "no cell in the bottom row";

            // clearspace works in place and the table's records are constant, so it runs on a
            // copy. A piece already in its corner must come out unchanged.
            Tetromino copy(m);
            std::copy(p.tetArray.begin(), p.tetArray.end(), copy.tetArray.begin());
            this->set.clearspace(copy);
            EXPECT_EQ(filledCells(copy), filledCells(p)) << "clearspace moved a handed-out piece";
        }
    }
    EXPECT_EQ(static_cast<int>(distinct.size()), this->types() * this->set.MAXROTATIONS);

    // A complete table creates nothing more, whatever is drawn or turned.
    for (int i = 0; i < 50; ++i) this->set.clockwise(this->set.newBlock(), i % 2 == 0);
    EXPECT_EQ(this->set.getCreationCount(), this->types() * this->set.MAXROTATIONS);
}

// Compares addresses and not cells: a full circle in either direction must return the very record
// it started from, not an equal new one.
TYPED_TEST(PieceSetContractTest, QuarterTurnsWrapAroundToTheSameRecords) {
    const auto records = this->everyRecord();
    for (int type = 0; type < this->types(); ++type) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        const std::vector<const Tetromino*>& r = records[type];
        const Tetromino* p = r[0];
        for (int i = 0; i < 4; ++i) p = &this->set.clockwise(*p, true);
        EXPECT_EQ(p, r[0]) << "four clockwise turns";
        for (int i = 0; i < 4; ++i) p = &this->set.clockwise(*p, false);
        EXPECT_EQ(p, r[0]) << "four counter-clockwise turns";
        // One turn on and one back must cancel out, which also ties the two directions to the same
        // table.
        EXPECT_EQ(&this->set.clockwise(this->set.clockwise(*r[0], true), false), r[0]);
        EXPECT_EQ(&this->set.clockwise(*r[0], false), r[3]) << "0 turned back is 3";
        EXPECT_EQ(&this->set.clockwise(*r[3], true), r[0]) << "3 turned on is 0";
    }
}

// On a fresh set the counter-clockwise turn builds rotation 3 itself; it must hold the cells that
// three clockwise turns build on another set.
TYPED_TEST(PieceSetContractTest, TurningBackBuildsTheCellsOfThreeTurnsOn) {
    // A second set of the same kind, so that its rotation 3 is reached through 1 and 2 and owes
    // nothing to the set under test.
    TypeParam other;
    const auto forward = testing::buildRotationZero(other);
    const auto backward = testing::buildRotationZero(this->set);
    for (int type = 0; type < this->types(); ++type) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        const Tetromino& back = this->set.clockwise(*backward[type], false);
        const Tetromino& on = testing::turned(other, *forward[type], 3);
        EXPECT_EQ(back.tetRot, 3);
        // The two records belong to different sets, so their cells are compared and not their
        // addresses.
        EXPECT_EQ(filledCells(back), filledCells(on));
    }
}

// The reset concerns the counter alone. Draws and turns afterwards must return the records built
// before it, and the count stays 0 because nothing has to be built again.
TYPED_TEST(PieceSetContractTest, ResetCreationCountKeepsTheTable) {
    const auto records = this->everyRecord();
    this->set.resetCreationCount();
    EXPECT_EQ(this->set.getCreationCount(), 0);
    for (int i = 0; i < 100; ++i) {
        const Tetromino& p = this->set.newBlock();
        EXPECT_EQ(&p, records[p.tetType][0]);
        EXPECT_EQ(&this->set.clockwise(p, true), records[p.tetType][1]);
    }
    EXPECT_EQ(this->set.getCreationCount(), 0);
}

// Puts a rotation 0 record in place for every type before the first draw. Drawing then finds each
// of them ready and has nothing to create.
TYPED_TEST(PieceSetContractTest, NewBlockHandsOutTheRecordsOfCreateBlock) {
    const auto made = testing::buildRotationZero(this->set);
    for (int i = 0; i < 100; ++i) {
        const Tetromino& p = this->set.newBlock();
        EXPECT_EQ(&p, made[p.tetType]);
    }
    EXPECT_EQ(this->set.getCreationCount(), 0) << "createBlock is not a creation of the table";
}

// Creates type 0 twice and keeps using the first record. Games hold plain pointers to their
// pieces, so replacing a record must not destroy the old one.
TYPED_TEST(PieceSetContractTest, CreateBlockKeepsTheRecordItReplacesAlive) {
    const Tetromino& held = this->set.createBlock(std::make_unique<Tetromino>(this->side()), 0);
    // A copy of the cells taken before the replacement, to have something to compare the old
    // record with afterwards.
    const std::vector<bool> cells(held.tetArray.begin(), held.tetArray.end());
    const Tetromino& fresh = this->set.createBlock(std::make_unique<Tetromino>(this->side()), 0);
    EXPECT_NE(&fresh, &held);
    // The replaced record may still be a game's piece: it must stay readable and unchanged.
    EXPECT_EQ(std::vector<bool>(held.tetArray.begin(), held.tetArray.end()), cells);
    EXPECT_EQ(held.tetType, 0);
    // Both records have type 0 and rotation 0, so a turn of either one must lead to the same
    // record of rotation 1.
    EXPECT_EQ(&this->set.clockwise(held, true), &this->set.clockwise(fresh, true));
}

TYPED_TEST(PieceSetContractTest, CreateBlockOutsideTheSetPrintsThrowsAndKeepsTheTable) {
    const auto records = this->everyRecord();
    // The values directly below and above the valid types, which run from 0 to types() - 1.
    for (const int type : {-1, this->types()}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        // Opened inside the loop so that each type is checked for its own single message, printed
        // before the exception leaves createBlock.
        StreamCapture out(std::cout);
        EXPECT_THROW(this->set.createBlock(std::make_unique<Tetromino>(this->side()), type),
                     std::out_of_range);
        EXPECT_EQ(out.text(), "Generating random numbers out of bounds\n");
    }
    // A missing piece or one with another box is a different error from a bad type, and a valid
    // type is passed here to keep the two apart.
    EXPECT_THROW(this->set.createBlock(nullptr, 0), std::invalid_argument);
    EXPECT_THROW(this->set.createBlock(std::make_unique<Tetromino>(this->side() + 1), 0),
                 std::invalid_argument);
    // After all the refused calls, the draws must still return the records collected at the start.
    for (int i = 0; i < 50; ++i) {
        const Tetromino& p = this->set.newBlock();
        EXPECT_EQ(&p, records[p.tetType][0]);
    }
}

// Turns pieces made by hand with a type or rotation the table has no place for. The call must
// throw before anything is built, which the creation count of 0 shows.
TYPED_TEST(PieceSetContractTest, ClockwiseOutsideTheTableThrowsAndStoresNothing) {
    struct Case {
        const char* name;
        int type;
        int rot;
        bool turnClockwise;
    };
    // The rotation cases are chosen so that the result of the turn is out of range too: 5 turned
    // back is 4 and -2 turned on is -1. Neither may be wrapped silently into 0 to 3.
    const Case cases[] = {
        {"type past the last", this->types(), 0, true},
        {"negative type", -1, 0, true},
        {"rotation 5 turned back to 4", 0, 5, false},
        {"rotation -2 turned on to -1", 0, -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tetromino stranger(this->side());
        stranger.tetArray[0] = true;
        stranger.tetType = c.type;
        stranger.tetRot = c.rot;
        EXPECT_THROW(this->set.clockwise(stranger, c.turnClockwise), std::out_of_range);
        EXPECT_EQ(this->set.getCreationCount(), 0);
    }
    // A piece of another box size is refused as out_of_range here, unlike in createBlock, where it
    // is an invalid_argument.
    Tetromino wrongBox(this->side() + 1);
    EXPECT_THROW(this->set.clockwise(wrongBox, true), std::out_of_range);
    EXPECT_EQ(this->set.getCreationCount(), 0);
}

TYPED_TEST(PieceSetContractTest, ExtentsOutsideTheBoxOrOfAnotherBoxAreZero) {
    const Tetromino& p = this->set.createBlock(std::make_unique<Tetromino>(this->side()), 0);
    const int m = this->side();
    // Indexes on both sides of the box, including m, the first one past the end. The answer 0 is
    // distinct from any real position because positions count from 1.
    for (const int outside : {-1, m, m + 5}) {
        SCOPED_TRACE(::testing::Message() << "index " << outside);
        EXPECT_EQ(this->set.getLeftPosition(p, outside), 0);
        EXPECT_EQ(this->set.getRightPosition(p, outside), 0);
        EXPECT_EQ(this->set.getTopPosition(p, outside), 0);
        EXPECT_EQ(this->set.getBottomPosition(&p, outside), 0);
    }
    // The larger box is completely filled, so any extent really measured on it would be above 0.
    // Getting 0 shows that the piece is turned away for its size.
    Tetromino full(m + 1);
    std::fill(full.tetArray.begin(), full.tetArray.end(), true);
    EXPECT_EQ(this->set.getHeightTetromino(full), 0);
    EXPECT_EQ(this->set.getWidthTetromino(full), 0);
    EXPECT_EQ(this->set.getLeftPosition(full, 0), 0);
    EXPECT_EQ(this->set.getBottomPosition(&full, 0), 0);
}

// In a box of side 4 the single cell starts at index 3, the top-right corner, and must end at 12,
// the first cell of the bottom row. The diagonal pair at 2 and 7 moves two columns left and two
// rows down, to 8 and 13.
TYPED_TEST(PieceSetContractTest, ClearspacePushesCellsIntoTheBottomLeftCorner) {
    const int m = this->side();
    Tetromino topRight(m);
    topRight.tetArray[static_cast<std::size_t>(m - 1)] = true;
    this->set.clearspace(topRight);
    EXPECT_EQ(filledCells(topRight), (std::vector<int>{(m - 1) * m}));

    // A diagonal pair in the top-right corner keeps its shape.
    Tetromino pair(m);
    pair.tetArray[static_cast<std::size_t>(m - 2)] = true;      // (0, m - 2)
    pair.tetArray[static_cast<std::size_t>(m + m - 1)] = true;  // (1, m - 1)
    this->set.clearspace(pair);
    EXPECT_EQ(filledCells(pair), (std::vector<int>{(m - 2) * m, (m - 1) * m + 1}));

    // An empty box has no cell that could reach an edge, so the shifting must end without one and
    // leave the box empty.
    Tetromino empty(m);
    this->set.clearspace(empty);
    EXPECT_EQ(filledCells(empty), std::vector<int>{});
}

}  // namespace
}  // namespace stakka
