// stakka train --learner: the twin writes the built player's results byte for byte, the table
// learners' tables and exact figures agree with evaluate, and bad settings are refused with one
// line before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cli/TrainTestSupport.h"

namespace stakka::testing {
namespace {

class TrainLearnerTest : public TrainTest {};

TEST_F(TrainLearnerTest, TheTwinWritesThePlayersScoresAndTable) {
    // Shared by both runs, so that they differ in nothing but the learner and the output folder.
    const std::vector<std::string> script{"--seeds",        "2-3", "--explore-games", "2",
                                          "--greedy-games", "1",   "--eval-games",    "1",
                                          "--save-tables"};
    std::vector<std::string> player{"train", "--out", (directory / "player").string()};
    player.insert(player.end(), script.begin(), script.end());
    std::vector<std::string> twin{"train", "--learner", "player-table", "--out",
                                  (directory / "twin").string()};
    twin.insert(twin.end(), script.begin(), script.end());
    ASSERT_EQ(run(player), 0) << err();
    ASSERT_EQ(run(twin), 0) << err();
    // Compared as whole files, so the order of the rows and the way numbers are written must match
    // too.
    EXPECT_EQ(read(directory / "twin" / "scores.csv"), read(directory / "player" / "scores.csv"));
    for (const char* seed : {"seed-2", "seed-3"}) {
        EXPECT_EQ(read(directory / "twin" / seed / "table.bin"),
                  read(directory / "player" / seed / "table.bin"))
            << seed;
    }
    const auto record = this->record(directory / "twin" / "seed-2");
    ASSERT_TRUE(record);
    // at() throws when the key is missing, so the twin has to record its learner, while the built
    // player's record has no such key.
    EXPECT_EQ(record->settings.at("learner"), "player-table");
    EXPECT_EQ(this->record(directory / "player" / "seed-2")->settings.count("learner"), 0u)
        << "a record of the built player is as it was";
}

TEST_F(TrainLearnerTest, ExactFiguresAgreeWithEvaluateOfTheSavedTables) {
    const fs::path folder = directory / "run";
    ASSERT_EQ(
        run({"train", "--learner", "differential-td", "--seeds", "1-2", "--explore-games", "3",
             "--greedy-games", "1", "--exact-eval", "--save-tables", "--out", folder.string()}),
        0)
        << err();
    ASSERT_EQ(run({"evaluate", folder.string()}), 0) << err();
    const std::string printed = this->out();
    for (const char* seed : {"seed-1", "seed-2"}) {
        const std::string json = read(folder / seed / "run.json");
        // The key with its colon and space is 9 characters long, so the number starts at the match
        // plus 9. stod stops by itself at the first character that is not part of it.
        const auto at = json.find("\"score\": ");
        ASSERT_NE(at, std::string::npos) << json;
        const double exact = std::stod(json.substr(at + 9));
        // Cuts the output from the seed's table name onwards, so the first three fields read are
        // that table's name, rate and score.
        const std::string line = printed.substr(printed.find(std::string(seed) + "/table.npy"));
        std::istringstream fields(line);
        std::string name;
        double rate = 0.0;
        double score = 0.0;
        fields >> name >> rate >> score;
        // Both figures have passed through text, so they are compared within 0.001 and not for
        // equality.
        EXPECT_NEAR(score, exact, 1e-3) << line;
    }
}

TEST_F(TrainLearnerTest, TheExactCurveEndsAtEvaluateOfTheSavedTable) {
    // Two seeds on two threads: exact.csv lists them in seed order, each every 2 games.
    for (const char* learner : {"afterstate-td", "player"}) {
        const fs::path folder = directory / learner;
        // 3 + 1 games measured every 2 give points after games 2 and 4. The second falls on the
        // last game, so it measures the same table that is saved.
        ASSERT_EQ(run({"train", "--learner", learner, "--seeds", "1-2", "--jobs", "2",
                       "--explore-games", "3", "--greedy-games", "1", "--exact-every", "2",
                       "--save-tables", "--out", folder.string()}),
                  0)
            << err();
        std::istringstream curve(read(folder / "exact.csv"));
        std::string line;
        std::getline(curve, line);
        EXPECT_EQ(line, "seed,game,score,score_error");
        std::vector<std::string> keys;
        std::map<std::string, double> last;
        while (std::getline(curve, line)) {
            // Splits a row at its commas. In "1,2,12.5,0.1" they stand at 1, 3 and 8, so the key
            // is "1,2" and the score is the 4 characters from position 4, "12.5".
            const auto comma = line.find(',');
            const auto second = line.find(',', comma + 1);
            const auto third = line.find(',', second + 1);
            keys.push_back(line.substr(0, second));
            // A later row of the same seed replaces the earlier one, which leaves the score after
            // game 4.
            last[line.substr(0, comma)] = std::stod(line.substr(second + 1, third - second - 1));
        }
        // Compared as an ordered list: the rows must come by seed and then by game, whichever
        // thread finishes first.
        EXPECT_EQ(keys, (std::vector<std::string>{"1,2", "1,4", "2,2", "2,4"})) << learner;
        // curve prints the curve as phases, each over the seeds' exact scores after those games.
        ASSERT_EQ(run({"curve", folder.string(), "-o", (folder / "curve.svg").string()}), 0)
            << err();
        EXPECT_TRUE(fs::exists(folder / "curve.svg"));
        // The 2 in the last column is the number of seeds, and so is the same for both phases.
        for (const char* phase : {"  exact@2   after 2       2  ", "  exact@4   after 4       2  "})
            EXPECT_NE(out().find(phase), std::string::npos) << out();
        ASSERT_EQ(run({"evaluate", folder.string()}), 0) << err();
        const std::string printed = out();
        for (const char* seed : {"1", "2"}) {
            // Ends at the dot, because the extension depends on the learner: the player saves
            // table.bin, the table learners table.npy.
            const std::string table = std::string("seed-") + seed + "/table.";
            std::istringstream fields(printed.substr(printed.find(table)));
            std::string name;
            double rate = 0.0;
            double score = 0.0;
            fields >> name >> rate >> score;
            EXPECT_NEAR(score, last.at(seed), 1e-3) << learner << " seed " << seed;
        }
    }
}

TEST_F(TrainLearnerTest, BadSettingsAreRefusedWithOneLine) {
    // A table of q-learning, to be given to another learner.
    const fs::path other = directory / "other";
    // These two runs must succeed, since the refusals below need real tables with a run.json
    // beside them.
    ASSERT_EQ(run({"train", "--learner", "q-learning", "--seed", "1", "--explore-games", "1",
                   "--greedy-games", "0", "--save-tables", "--out", other.string()}),
              0)
        << err();
    const std::string table = (other / "seed-1" / "table.npy").string();
    // Unlike the q-learning table, this one has the shape differential-td expects, so it is the
    // learner named in run.json that gives it away.
    const fs::path afterstate = directory / "afterstate";
    ASSERT_EQ(run({"train", "--learner", "afterstate-td", "--seed", "1", "--explore-games", "1",
                   "--greedy-games", "0", "--save-tables", "--out", afterstate.string()}),
              0)
        << err();
    const std::string afterstateTable = (afterstate / "seed-1" / "table.npy").string();
    struct Refused {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // The q-learning table is refused for two reasons: expected-sarsa is stopped by the recorded
    // learner, differential-td by the shape. The case with just --step shows that the player is
    // the learner when none is named.
    for (const Refused& r : std::vector<Refused>{
             {{"--learner", "afterstate-td", "--lambda", "1.5"},
              2,
              "--lambda 1.5: lambda must be a number from 0 to 1"},
             {{"--learner", "differential-td", "--step", "0"}, 2, "a step of 0 learns nothing"},
             {{"--learner", "sarsa"},
              2,
              "--learner sarsa: the learner is player, player-table, q-learning, expected-sarsa, "
              "afterstate-td or differential-td"},
             {{"--learner", "differential-td", "--alpha", "0.3"},
              2,
              "--alpha 0.3: differential-td does not use it (a setting of player or player-table)"},
             {{"--step", "0.3"}, 2, "--step 0.3: player does not use it"},
             {{"--learner", "player-table", "--width", "7"},
              2,
              "player-table learns the whole well: its coded width must be the well's 7"},
             {{"--learner", "expected-sarsa", "--load-table", table},
              1,
              "a table of q-learning (its run.json says so), not of expected-sarsa"},
             {{"--learner", "differential-td", "--load-table", table},
              1,
              "a table of shape (4096, 5, 4, 6), not differential-td's (4096,)"},
             {{"--learner", "differential-td", "--load-table", afterstateTable},
              1,
              "a table of afterstate-td (its run.json says so), not of differential-td"},
             {{"--load-table", afterstateTable}, 1, "cannot be read as a value table"},
         }) {
        // One folder serves all cases, so each must leave it absent for the next one's check to
        // mean anything.
        const fs::path out = directory / "refused";
        std::vector<std::string> arguments{"train", "--seed", "1", "--out", out.string()};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        EXPECT_EQ(run(arguments), r.status) << r.message;
        const std::string said = err();
        EXPECT_NE(said.find(r.message), std::string::npos) << said;
        // Counting newlines makes sure that the reason is not followed by further lines.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(fs::exists(out)) << r.message << ": nothing is written";
    }
}

}  // namespace
}  // namespace stakka::testing
