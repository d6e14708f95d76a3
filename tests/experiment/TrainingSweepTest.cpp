// The order scores.csv ends in: its seeds' blocks sorted by seed, each block whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stakka/experiment/TrainingSweep.h"

namespace stakka {
namespace {

TEST(TrainingSweepTest, ScoresEndInSeedOrderWithEachBlockWhole) {
    struct Case {
        const char* name;
        std::string text;
        std::string sorted;
    };
    const std::string header = "seed,game,phase,score\n";
    const std::vector<Case> cases{
        {"header only", header, header},
        {"empty", "", ""},
        {"in order already", header + "1,1,explore,5\n1,2,eval,6\n2,1,explore,7\n",
         header + "1,1,explore,5\n1,2,eval,6\n2,1,explore,7\n"},
        // Seeds finished 10, 9, 2: as numbers, not as text, and each seed's games in order.
        {"as they finished",
         header + "10,1,explore,1\n10,2,greedy,2\n9,1,explore,3\n9,2,greedy,4\n2,1,explore,5\n",
         header + "2,1,explore,5\n9,1,explore,3\n9,2,greedy,4\n10,1,explore,1\n10,2,greedy,2\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrainingSweep::sortedScores(c.text), c.sorted) << c.name;
    }
}

}  // namespace
}  // namespace stakka
