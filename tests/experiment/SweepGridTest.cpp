// Grids from axes and from files: their points, names and seeds, and one refusal line for every
// kind of bad grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stakka/experiment/SweepGrid.h"

namespace stakka {
namespace {

// Builds grids through SweepGrid::fromAxes and SweepGrid::fromFile, which report a bad grid by an
// empty result and a text in problem. The tests of good grids flatten the points with namesOf, so
// one comparison covers their number, their order and the spelling of their values. The seeds
// handed to either builder go to the points unless a file has its own seeds column.
std::vector<std::string> namesOf(const SweepGrid& grid) {
    std::vector<std::string> names;
    for (const GridPoint& point : grid.points()) names.push_back(point.name);
    return names;
}

TEST(SweepGridTest, AxesGiveTheirProductFirstAxisSlowest) {
    std::string problem;
    const auto grid = SweepGrid::fromAxes({"gamma=0.5,0.80", "explore-games=150,1500"},
                                          SeedRange{1, 10}, problem);
    ASSERT_TRUE(grid) << problem;
    // 0.80 is 0.8: one value, one name.
    EXPECT_EQ(namesOf(*grid), (std::vector<std::string>{
                                  "gamma=0.5,explore_games=150", "gamma=0.5,explore_games=1500",
                                  "gamma=0.8,explore_games=150", "gamma=0.8,explore_games=1500"}));
    // Point 1 is the second one, since the last axis moves fastest. Its name spells the setting
    // explore_games, while the option needs hyphens: --explore-games.
    EXPECT_EQ(
        SweepGrid::trainArguments(grid->points()[1]),
        (std::vector<std::string>{"--gamma", "0.5", "--explore-games", "1500", "--seeds", "1-10"}));
}

TEST(SweepGridTest, AFileGivesOnePointALineWithItsOwnSeeds) {
    std::string problem;
    // The text mixes what a hand-made file may hold: a comment before the header, a CRLF ending, a
    // blank line, spaces after commas and an indented comment. The seeds column sets each point's
    // range but stays out of its name.
    const auto grid = SweepGrid::fromFile(
        "# discount and width\r\nwidth,gamma,seeds\n\n6, 0.5, 1-20\n7,0.5,5\n  # done\n8,0.8,3-4\n",
        SeedRange{1, 1}, problem);
    ASSERT_TRUE(grid) << problem;
    EXPECT_EQ(namesOf(*grid), (std::vector<std::string>{"width=6,gamma=0.5", "width=7,gamma=0.5",
                                                        "width=8,gamma=0.8"}));
    EXPECT_EQ(grid->points()[0].seeds, (SeedRange{1, 20}));
    // A lone 5 is a count, so it means seeds 1 to 5 and not seed 5.
    EXPECT_EQ(grid->points()[1].seeds, (SeedRange{1, 5}));
    EXPECT_EQ(grid->points()[2].seeds, (SeedRange{3, 4}));
    // Without a seeds column every point takes the seeds given.
    const auto plain = SweepGrid::fromFile("alpha\n0.1\n0.2\n", SeedRange{4, 9}, problem);
    ASSERT_TRUE(plain) << problem;
    EXPECT_EQ(plain->points()[1].seeds, (SeedRange{4, 9}));
}

TEST(SweepGridTest, BadGridsAreRefusedWithOneLineSayingWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> axes;  // or, when empty, the file
        const char* file;
        const char* problem;
    };
    const std::vector<Case> cases{
        {"no such setting", {"gama=0.5"}, "", "--grid \"gama=0.5\": an axis is SETTING=VALUE"},
        {"a value out of range", {"gamma=0.5,1.5"}, "", "\"1.5\": gamma must be"},
        {"not a number", {"explore-games=ten"}, "", "\"ten\""},
        {"an axis twice", {"gamma=0.5", "gamma=0.8"}, "", "gamma has an axis already"},
        {"a point twice", {"gamma=0.5,0.50"}, "", "repeats an earlier point"},
        {"an empty value", {"gamma=0.5,"}, "", "\"\""},
        {"a file naming no setting", {}, "seeds\n1-3\n", "names no setting"},
        {"a file's unknown column", {}, "gamma,colour\n0.5,red\n", "\"colour\" is no setting"},
        {"a short line", {}, "gamma,alpha\n0.5\n", "line 2: 1 fields where the header names 2"},
        {"bad seeds", {}, "gamma,seeds\n0.5,9-3\n", "line 2: seeds \"9-3\""},
        {"no points", {}, "gamma\n# nothing\n", "the grid has no point"},
        {"no header", {}, "\n# nothing\n", "no header line"},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto grid = c.axes.empty() ? SweepGrid::fromFile(c.file, SeedRange{}, problem)
                                         : SweepGrid::fromAxes(c.axes, SeedRange{}, problem);
        EXPECT_FALSE(grid) << c.name;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << c.name;
    }
}

TEST(SweepGridTest, SeedsAreARangeOrACount) {
    EXPECT_EQ(SweepGrid::seedsOf("10"), (SeedRange{1, 10}));
    EXPECT_EQ(SweepGrid::seedsOf("11-20"), (SeedRange{11, 20}));
    // A count of 0 gives no seed and 5-4 runs backwards. 1-100000000 is well formed, so it is
    // refused for its size.
    for (const char* bad : {"0", "", "-3", "5-4", "1-", "x", "1-100000000", "+2"}) {
        EXPECT_FALSE(SweepGrid::seedsOf(bad)) << bad;
    }
}

}  // namespace
}  // namespace stakka
