// Wells wider than the built one: the width chosen at construction (and refused outside its
// range), landings at the right wall, row clearing and the height limit on 7 to 10 columns, where
// a row is full only with all its columns and every column counts towards the height, and the
// board features over every column.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pieces/PieceTestSupport.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"
#include "support/StreamCapture.h"
#include "support/WellPicture.h"

namespace stakka {
namespace {

using testing::Rows;
using testing::StreamCapture;
using testing::WellPicture;

// Builds a game of each accepted width with all three kinds of constructor. The real game is
// checked for its whole starting state, so anything sized by columns must follow the width: at 7
// columns the well has 28 cells, 7 heights of zero and 7 covered-hole flags.
TEST(ContourStakkaWidthTest, WidthIsChosenAtConstruction) {
    for (int width = ContourStakka::MINFULLWIDTH; width <= ContourStakka::MAXFULLWIDTH; ++width) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        ContourStakka real(width);
        EXPECT_EQ(real.getWidth(), width);
        EXPECT_EQ(real.getHeight(), 4);
        EXPECT_EQ(real.getBlocks().size(), static_cast<std::size_t>(width * 4));
        EXPECT_EQ(real.getHeightWell(), std::vector<int>(static_cast<std::size_t>(width), 0));
        EXPECT_EQ(real.getCoveredHoles().size(), static_cast<std::size_t>(width));
        ASSERT_NE(real.getCurrentTetromino(), nullptr);

        // The full simulation game has the real well's width, the reduced one stays at six.
        ContourStakka full(real.getSource(), true, width);
        // The width is passed here too, but with false as the second argument the game keeps
        // CONCEPTUALWIDTH whatever the real well measures.
        ContourStakka reduced(real.getSource(), false, width);
        EXPECT_EQ(full.getWidth(), width);
        EXPECT_EQ(reduced.getWidth(), ContourStakka::CONCEPTUALWIDTH);
        EXPECT_TRUE(full.isConceptual());
    }
    // Constructors called without a width must go on giving the six-column well.
    EXPECT_EQ(ContourStakka(std::make_unique<TwoSource>()).getWidth(), 6);
    EXPECT_EQ(ContourStakka().getWidth(), 6);
}

// 5 and 12 are the nearest widths on either side of the range, so an off-by-one in the check shows
// here; zero, a negative and a far larger width cover the rest.
TEST(ContourStakkaWidthTest, WidthsOutsideSixToElevenAreRefused) {
    TwoSource set;
    for (const int width : {5, 12, 0, -6, 64}) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        // The whole message is compared, so rewording it or changing the limits in the engine
        // means changing this text as well.
        const std::string expected =
            "the well's width must be 6 to 11 columns, not " + std::to_string(width);
        // Written as try and catch, since EXPECT_THROW alone could not look at the message.
        // ADD_FAILURE is reached only when the constructor returns normally.
        try {
            ContourStakka game(width);
            ADD_FAILURE() << "a real game of width " << width << " was built";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), expected);
        }
        // The other two constructors must refuse the same widths; for them only the exception's
        // type is checked.
        EXPECT_THROW(ContourStakka(std::make_unique<TwoSource>(), width), std::invalid_argument);
        EXPECT_THROW(ContourStakka(set, true, width), std::invalid_argument);
    }
}

// One landing: the well before and after as four strings, top row first, and the placement made in
// between. The length of a string gives the well's width, so all the strings of a case must be
// equally long.
struct WideLandingCase {
    const char* name;
    Rows before;
    int type, rot, mov;
    Rows after;
    int column;  // getXPos after the landing
    int reward;
};

// Every case runs on a simulation game as wide as its picture.
TEST(ContourStakkaWidthTest, LandingClearsFullRowsAndAppliesTheHeightLimitOnWiderWells) {
    // The column asked for may lie beyond what the piece can reach: the horizontal pair asked for
    // column 7 of 8 is two cells wide and ends with its left cell on 6. Completed rows go without
    // penalty, while a stack over the limit costs 100 for each row pushed out. In the column-7
    // case the single cell makes a stack of three, so the bottom row goes, taking the cell in
    // column 0 with it, and the reward is -100.
    const WideLandingCase cases[] = {
        {"7: single cell reaches the last column",
         {".......", ".......", ".......", "......."},
         TwoSource::SINGLEBLOCK,
         0,
         6,
         {".......", ".......", ".......", "......#"},
         6,
         0},
        {"8: horizontal pair stopped by the right wall",
         {"........", "........", "........", "........"},
         TwoSource::DOUBLEBLOCK,
         0,
         7,
         {"........", "........", "........", "......##"},
         6,
         0},
        {"9: vertical pair in the last column",
         {".........", ".........", ".........", "........."},
         TwoSource::DOUBLEBLOCK,
         1,
         8,
         {".........", ".........", "........#", "........#"},
         8,
         0},
        {"8: six filled columns are no full row",
         {"........", "........", "........", "#####..."},
         TwoSource::SINGLEBLOCK,
         0,
         5,
         {"........", "........", "........", "######.."},
         5,
         0},
        {"10: bottom row completed in the last column, cleared for free",
         {"..........", "..........", "..........", "#########."},
         TwoSource::SINGLEBLOCK,
         0,
         9,
         {"..........", "..........", "..........", ".........."},
         9,
         0},
        {"10: two rows completed by a vertical pair, cleared for free",
         {"..........", "..........", "#########.", "#########."},
         TwoSource::DOUBLEBLOCK,
         1,
         9,
         {"..........", "..........", "..........", ".........."},
         9,
         0},
        {"9: a stack beyond column six stands over the limit",
         {".........", ".........", ".......#.", "#......#."},
         TwoSource::SINGLEBLOCK,
         0,
         7,
         {".........", ".........", ".......#.", ".......#."},
         7,
         -100},
        {"7: square on a two-row stack at the wall pushes two rows out",
         {".......", ".......", "......#", "#.....#"},
         TwoSource::SQUAREBLOCK,
         0,
         5,
         {".......", ".......", ".....##", ".....##"},
         5,
         -200},
        {"8: an L completes the bottom row, its upper cell drops into it",
         {"........", "........", "........", "######.."},
         TwoSource::LBLOCK,
         0,
         6,
         {"........", "........", "........", ".......#"},
         6,
         0},
    };
    for (const WideLandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = static_cast<int>(std::strlen(c.before[0]));
        // Declared before the game that borrows it, so that it outlives the game; each case starts
        // from a new set and a new game.
        TwoSource set;
        const auto first = testing::buildRotationZero(set);
        ContourStakka sim(set, true, width);
        ASSERT_EQ(sim.getWidth(), width);
        WellPicture well(c.before);
        // The game works directly on the picture's cells, which is why the result can be read from
        // the picture after the landing.
        sim.setBlocks(well.cells());
        sim.setCurrentTetromino(first[static_cast<std::size_t>(c.type)]);

        // From here on standard output is captured, to check below that a landing prints nothing.
        StreamCapture out(std::cout);
        EXPECT_TRUE(PlacementMoves::play(sim, c.rot, c.mov));
        EXPECT_EQ(WellPicture::draw(well.cells(), width), WellPicture::draw(c.after));
        EXPECT_EQ(sim.getXPos(), c.column);
        EXPECT_EQ(sim.getReward(), c.reward);
        // The score counts the rows pushed out, so it is the reward without its sign divided by
        // the penalty for one row. This holds because the game is new and has made one landing
        // only.
        EXPECT_EQ(sim.getScore(), -c.reward / ContourStakka::ROWPENALTY);
        EXPECT_EQ(out.text(), "");
    }
}

// The real game of a wider well lands, scores and brings in the next piece as the built one does;
// every landing leaves at most two rows, none of them full.
TEST(ContourStakkaWidthTest, RealGameOnAWiderWellKeepsItsRules) {
    for (int width = 7; width <= ContourStakka::MAXFULLWIDTH; ++width) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        auto set = std::make_unique<TwoSource>();
        // A fixed seed for each width, 107 for seven columns up to 111 for eleven, makes a failure
        // repeatable.
        set->seed(static_cast<std::uint32_t>(100 + width));
        ContourStakka game(std::move(set), width);
        int removed = 0;
        for (int landing = 0; landing < 400; ++landing) {
            // Read before the move, because the landing makes this piece the current one. The
            // check below compares pointers, so it must be the very same piece object.
            const Tetromino* waiting = game.getNextTetromino();
            ASSERT_TRUE(PlacementMoves::play(game, landing % 4, landing * 7 % width));
            // The reward belongs to the latest landing alone, so it has to be added up after each
            // one; the sum must equal the running score at the end.
            removed += -game.getReward() / ContourStakka::ROWPENALTY;
            ASSERT_EQ(game.getCurrentTetromino(), waiting);
            ASSERT_LE(game.getResultingHeight(), ContourStakka::HEIGHTLIMIT);
            const std::span<bool> cells = game.getBlocks();
            // Cells lie row by row, so column x of row y is at y * width + x. An index still using
            // six columns would mix neighbouring rows here.
            for (int y = 0; y < 4; ++y) {
                int filled = 0;
                for (int x = 0; x < width; ++x)
                    filled += cells[static_cast<std::size_t>(y * width + x)] ? 1 : 0;
                ASSERT_LT(filled, width) << "row " << y << " is full after landing " << landing;
            }
        }
        EXPECT_EQ(game.getScore(), removed);
        // Without a row ever pushed out, the comparison above would pass as 0 == 0 and prove
        // nothing.
        EXPECT_GT(removed, 0);
    }
}

TEST(ContourStakkaWidthTest, BoardFeaturesSeeEveryColumn) {
    TwoSource set;
    const auto first = testing::buildRotationZero(set);
    ContourStakka sim(set, true, 10);
    // Columns 7 and 9 lie beyond the built width. Column 9 has a cell over an empty one, which
    // makes the only covered hole.
    WellPicture well({"..........", "..........", ".......#.#", "#......#.."});
    sim.setBlocks(well.cells());
    // A column's height runs from the floor to its topmost filled cell, holes included: column 9
    // counts 2 with one cell filled.
    EXPECT_EQ(sim.getHeightWell(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 2, 0, 2}));
    EXPECT_EQ(sim.getCoveredHoles(), (std::vector<bool>{false, false, false, false, false, false,
                                                        false, false, false, true}));
    EXPECT_EQ(sim.getNoCoveredHoles(), 1);
    EXPECT_EQ(sim.getResultingHeight(), 2);

    // A single cell on column 8 covers nothing and raises nothing.
    sim.setCurrentTetromino(first[TwoSource::SINGLEBLOCK]);
    // The cell falls between the two stacks to the floor, so column 8 grows from 0 to 1 and the
    // tallest stack stays at 2.
    PlacementMoves::play(sim, 0, 8);
    EXPECT_EQ(WellPicture::draw(well.cells(), 10),
              WellPicture::draw({"..........", "..........", ".......#.#", "#......##."}));
    EXPECT_EQ(sim.getNoNewCoveredHoles(), 0);
    EXPECT_EQ(sim.getChangeHeight(), 0);

    StreamCapture out(std::cout);
    // The expected text has a heading, one line of digits for each row from the top, and an empty
    // line at the end.
    sim.printBlocks();
    EXPECT_EQ(out.text(), "Printing Blocks\n0000000000\n0000000000\n0000000101\n1000000110\n\n");
}

}  // namespace
}  // namespace stakka
