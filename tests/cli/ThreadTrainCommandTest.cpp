// `stakka train` with seeds on several threads: a seed's games do not depend on which seeds run
// beside it or on how many threads there are, and a run stopped by a signal keeps complete lines
// and every finished seed, and marks the seeds it stopped.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "cli/TrainTestSupport.h"

namespace stakka::testing {
namespace {

class ThreadTrainCommandTest : public TrainTest {
  protected:
    std::vector<std::string> shortRun(std::vector<std::string> seeds, const std::string& jobs,
                                      const std::string& name) const {
        std::vector<std::string> arguments{"train"};
        arguments.insert(arguments.end(), seeds.begin(), seeds.end());
        for (const std::string& word :
             {std::string("--jobs"), jobs, std::string("--explore-games"), std::string("2"),
              std::string("--greedy-games"), std::string("1"), std::string("--eval-games"),
              std::string("1"), std::string("--save-table"),
              (directory / (name + "-{seed}.bin")).string(), std::string("--out"),
              (directory / name).string()}) {
            arguments.push_back(word);
        }
        return arguments;
    }
};

TEST_F(ThreadTrainCommandTest, ASeedPlaysTheSameGamesAloneAndAmongOthers) {
    ASSERT_EQ(run(shortRun({"--seed", "3"}, "1", "alone")), 0) << err();
    ASSERT_EQ(run(shortRun({"--seeds", "1-4"}, "4", "parallel")), 0) << err();
    ASSERT_EQ(run(shortRun({"--seeds", "1-4"}, "1", "serial")), 0) << err();

    const std::vector<ScoreLine> alone = scores(directory / "alone" / "scores.csv");
    const std::vector<ScoreLine> parallel = scores(directory / "parallel" / "scores.csv");
    std::vector<ScoreLine> serial = scores(directory / "serial" / "scores.csv");
    ASSERT_EQ(alone.size(), 4u);
    EXPECT_EQ(ofSeed(parallel, "3"), alone);
    EXPECT_EQ(read(directory / "parallel-3.bin"), read(directory / "alone-3.bin"));
    EXPECT_NE(ofSeed(parallel, "2"), std::vector<ScoreLine>{}) << "every seed is there";
    EXPECT_NE(read(directory / "parallel-2.bin"), read(directory / "parallel-3.bin"))
        << "seeds differ";

    // Four threads give the seeds' blocks in any order, one thread in seed order; the games
    // are the same and each seed's block is whole.
    for (const std::string seed : {"1", "2", "3", "4"}) {
        EXPECT_EQ(ofSeed(parallel, seed), ofSeed(serial, seed)) << seed;
        EXPECT_EQ(read(directory / ("parallel-" + seed + ".bin")),
                  read(directory / ("serial-" + seed + ".bin")))
            << seed;
        const auto first = std::find_if(parallel.begin(), parallel.end(),
                                        [&](const ScoreLine& l) { return l.seed == seed; });
        ASSERT_LE(first + 4, parallel.end());
        EXPECT_EQ(std::vector<ScoreLine>(first, first + 4), ofSeed(parallel, seed)) << seed;
    }
}

// Seeds evaluated exactly on their own threads, over one shared transition table, get the figures
// they get one at a time: on the built well, and on a wider well whose table is rated by
// sub-wells of the built well's width (a second, narrower table that the threads share too).
TEST_F(ThreadTrainCommandTest, ExactEvaluationsOnSeveralThreadsAgreeWithOneThread) {
    for (const std::vector<std::string>& well :
         {std::vector<std::string>{},
          std::vector<std::string>{"--eval-games", "1", "--eval-width", "7"}}) {
        const std::string name = well.empty() ? "built" : "wider";
        for (const char* jobs : {"1", "4"}) {
            std::vector<std::string> arguments{
                "train", "--seeds",         "1-4",   "--jobs",
                jobs,    "--explore-games", "2",     "--greedy-games",
                "0",     "--exact-eval",    "--out", (directory / (name + jobs)).string()};
            arguments.insert(arguments.end(), well.begin(), well.end());
            ASSERT_EQ(run(arguments), 0) << err();
        }
        for (int seed = 1; seed <= 4; ++seed) {
            const std::string folder = "seed-" + std::to_string(seed);
            const std::string one = read(directory / (name + "1") / folder / "run.json");
            const std::string four = read(directory / (name + "4") / folder / "run.json");
            // The exact block, up to the provenance (whose command line names the jobs).
            const auto exactOf = [](const std::string& text) {
                const std::size_t from = text.find("\"exact\"");
                return text.substr(from, text.find("\"provenance\"") - from);
            };
            ASSERT_NE(one.find("\"exact\""), std::string::npos) << one;
            EXPECT_EQ(exactOf(one), exactOf(four)) << name << " " << folder;
        }
    }
}

TEST_F(ThreadTrainCommandTest, AStoppedRunKeepsFinishedSeedsAndMarksTheOthers) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const fs::path out = directory / ("run-" + std::to_string(signal));
        // Many one-game seeds, two at a time: a signal is bound to find some finished and some
        // under way.
        const pid_t child = start({"train", "--seeds", "1-400", "--jobs", "2", "--explore-games",
                                   "1", "--greedy-games", "0", "--out", out.string()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (read(out / "scores.csv").find("\n1") == std::string::npos &&
               read(out / "scores.csv").find("\n2") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(child, signal);
        ASSERT_EQ(wait(child), 128 + signal) << err();
        EXPECT_NE(err().find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"),
                  std::string::npos)
            << err();

        const std::vector<ScoreLine> lines = scores(out / "scores.csv");
        std::set<std::string> inScores;
        for (const ScoreLine& line : lines) inScores.insert(line.seed);
        std::set<std::string> complete;
        int stopped = 0;
        for (const auto& entry : fs::directory_iterator(out)) {
            if (!entry.is_directory()) continue;
            const auto record = this->record(entry.path());
            ASSERT_TRUE(record) << entry.path();
            if (record->complete) {
                EXPECT_EQ(record->games, 1);
                complete.insert(std::to_string(record->seed));
            } else {
                EXPECT_EQ(record->games, 0) << "a stopped game is not counted";
                ++stopped;
            }
        }
        EXPECT_FALSE(complete.empty());
        EXPECT_EQ(inScores, complete) << "scores.csv holds exactly the finished seeds";
        EXPECT_EQ(lines.size(), complete.size());
        EXPECT_LT(complete.size(), 400u);
        EXPECT_LE(stopped, 2);
    }
}

}  // namespace
}  // namespace stakka::testing
