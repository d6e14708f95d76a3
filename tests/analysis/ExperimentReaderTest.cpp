// Reading training folders, seed folders, scores.csv files and bare score logs into
// configurations, on small hand-made folders; and the hostile lines of a scores.csv.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stakka/analysis/ExperimentReader.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

namespace fs = std::filesystem;
using Phase = GameRecord::Phase;

std::string record(int seed, double gamma, int explore, int greedy, int eval) {
    std::ostringstream out;
    out << R"({"program":"stakka","version":"1.0.0","seed":)" << seed << R"(,"alpha":0.2,"gamma":)"
        << gamma << R"(,"explore_odds":16,"selection":"greedy","explore_games":)" << explore
        << R"(,"greedy_games":)" << greedy << R"(,"eval_games":)" << eval
        << R"(,"load_table":null,"start_time":"2026-12-22T05:00:00Z","wall_seconds":1.5,"games":)"
        << explore + greedy + eval << R"(,"complete":true})";
    return out.str();
}

const std::string LOGHEADER =
    "\nMon Mar 02 10:00:00 CET 2026\n\nExtendableContour\nZanthSarsaPlayer\nALPHA\t0.2\n"
    "GAMMA\t0.8\nGame\t\tHeight\n\n";

class ExperimentReaderTest : public ::testing::Test {
  protected:
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((directory / relative).parent_path());
        std::ofstream(directory / relative) << text;
    }
    std::string at(const char* relative) const { return (directory / relative).string(); }

    testing::ScratchDirectory scratch;
    const fs::path directory = scratch.path;
};

TEST_F(ExperimentReaderTest, FoldersOfTwoSettingsGiveTwoNamedConfigurations) {
    // Training folder "low": two seeds with gamma 0.8, 2 exploring, 1 greedy and 1 eval game;
    // the seeds' lines are interleaved. Seed folder "high/seed-7": gamma 0.95, its score log.
    write("low/scores.csv",
          "seed,game,phase,score\n3,1,explore,10\n4,1,explore,30\n3,2,explore,20\n"
          "4,2,explore,40\n3,3,greedy,5\n4,3,greedy,7\n4,4,eval,2\n3,4,eval,1\n");
    write("low/seed-3/run.json", record(3, 0.8, 2, 1, 1));
    write("low/seed-4/run.json", record(4, 0.8, 2, 1, 1));
    std::string stoppedRecord = record(7, 0.95, 2, 1, 1);
    stoppedRecord.replace(stoppedRecord.find("\"complete\":true"), 15, "\"complete\":false");
    write("high/seed-7/run.json", stoppedRecord);
    write("high/seed-7/ExtendableContourZanthSarsaPlayerscores.log",
          LOGHEADER + "1\t\t11\n2\t\t12\n3\t\t13\n4\t\t14\n");

    const Experiment experiment = ExperimentReader::read({at("low"), at("high/seed-7")});
    EXPECT_TRUE(experiment.messages.empty()) << experiment.messages.front().text;
    EXPECT_TRUE(experiment.fruitless.empty());
    ASSERT_EQ(experiment.configurations.size(), 2u);
    const Configuration& low = experiment.configurations[0];
    const Configuration& high = experiment.configurations[1];
    EXPECT_EQ(low.name, "gamma 0.8");
    EXPECT_EQ(high.name, "gamma 0.95");
    ASSERT_EQ(low.seeds.size(), 2u);
    EXPECT_EQ(low.seeds[0].seed, 3u);
    EXPECT_EQ(low.seeds[0].games, (std::vector<GameRecord>{{1, Phase::explore, 10},
                                                           {2, Phase::explore, 20},
                                                           {3, Phase::greedy, 5},
                                                           {4, Phase::eval, 1}}));
    ASSERT_EQ(high.seeds.size(), 1u);
    EXPECT_EQ(high.seeds[0].seed, 7u);
    EXPECT_TRUE(high.seeds[0].stopped);
    EXPECT_FALSE(low.seeds[0].stopped);
    // The score log carries no phases: they come from the record's game counts.
    EXPECT_EQ(high.seeds[0].games, (std::vector<GameRecord>{{1, Phase::explore, 11},
                                                            {2, Phase::explore, 12},
                                                            {3, Phase::greedy, 13},
                                                            {4, Phase::eval, 14}}));
}

TEST_F(ExperimentReaderTest, BareFilesAreConfigurationsOfTheirOwn) {
    // A score log with two runs (two seeds of its configuration), a scores.csv without records.
    std::string games;
    for (int g = 1; g <= 152; ++g) {
        games += std::to_string(g) + "\t\t" + std::to_string(g) + "\n";
    }
    write("two-runs.log", LOGHEADER + games + LOGHEADER + "1\t\t9\n");
    write("plain.csv", "seed,game,phase,score\n1,1,eval,4\n");

    const Experiment experiment = ExperimentReader::read({at("two-runs.log"), at("plain.csv")});
    ASSERT_EQ(experiment.configurations.size(), 2u);
    const Configuration& log = experiment.configurations[0];
    EXPECT_EQ(log.name, at("two-runs.log"));
    ASSERT_EQ(log.seeds.size(), 2u);
    EXPECT_FALSE(log.seeds[0].seed.has_value());
    EXPECT_EQ(log.seeds[0].games[149].phase, Phase::explore);  // game 150
    EXPECT_EQ(log.seeds[0].games[150].phase, Phase::greedy);   // game 151
    EXPECT_EQ(experiment.configurations[1].seeds.at(0).games.at(0).phase, Phase::eval);
}

TEST_F(ExperimentReaderTest, InputsThatGiveNothingAreNamed) {
    write("empty/nothing.txt", "");
    write("broken/seed-1/run.json", "{\"seed\": ");
    write("broken/seed-1/ExtendableContourZanthSarsaPlayerscores.log", LOGHEADER + "1\t\t5\n");
    const Experiment experiment =
        ExperimentReader::read({at("absent"), at("empty"), at("broken/seed-1")});
    EXPECT_EQ(experiment.fruitless, (std::vector<std::string>{at("absent"), at("empty")}));
    // The broken record leaves its seed a configuration of its own, and says so.
    ASSERT_EQ(experiment.configurations.size(), 1u);
    EXPECT_TRUE(experiment.configurations[0].settings.empty());
    std::string all;
    for (const ReadMessage& message : experiment.messages) {
        all += message.text + "\n";
    }
    EXPECT_NE(all.find("no such file"), std::string::npos) << all;
    EXPECT_NE(all.find("no scores.csv"), std::string::npos) << all;
    EXPECT_NE(all.find("not a run record"), std::string::npos) << all;
}

TEST(ScoresCsvTest, HostileLinesAreSkippedByLineEscapedAndCut) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t rows;
        std::int64_t line;  // of the last message; -1 for none
        const char* says;
    };
    const std::string header = "seed,game,phase,score\n";
    const std::vector<Case> cases{
        {"good lines, windows line ends", header + "1,1,explore,3\r\n1,2,eval,4\n", 2, -1, ""},
        {"wrong header", "seed,game,score\n1,1,3\n", 0, 1, "not a scores.csv"},
        {"empty file", "", 0, 0, "empty file"},
        {"unknown phase", header + "1,1,learn,3\n", 0, 2, "skipped"},
        {"game 0", header + "1,0,explore,3\n", 0, 2, "skipped"},
        {"negative score", header + "1,1,explore,-3\n", 0, 2, "skipped"},
        {"negative seed", header + "-1,1,explore,3\n", 0, 2, "skipped"},
        {"seed past 64 bits", header + "18446744073709551616,1,explore,3\n", 0, 2, "skipped"},
        {"score past 32 bits", header + "1,1,explore,2147483648\n", 0, 2, "skipped"},
        {"extra field", header + "1,1,explore,3,4\n", 0, 2, "skipped"},
        {"spaces", header + "1, 1,explore,3\n", 0, 2, "skipped"},
        {"terminal escape shown escaped", header + "\x1b]0;title\x07,1,explore,3\n", 0, 2,
         "\\x1b]0;title\\x07"},
        {"long line cut", header + std::string(100000, '7') + "\n", 0, 2, "77..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        Experiment experiment;
        const auto rows = ExperimentReader::readScoresCsv(in, "scores.csv", experiment);
        EXPECT_EQ(rows.size(), c.rows);
        if (c.line < 0) {
            EXPECT_TRUE(experiment.messages.empty());
            continue;
        }
        ASSERT_FALSE(experiment.messages.empty());
        const ReadMessage& last = experiment.messages.back();
        EXPECT_EQ(last.line, c.line);
        EXPECT_NE(last.text.find(c.says), std::string::npos) << last.text;
        EXPECT_LT(last.text.size(), 400u);
        EXPECT_EQ(last.text.find('\x1b'), std::string::npos);
    }
}

TEST(ScoresCsvTest, MessagesBeyondTheLimitAreCountedNotKept) {
    std::string text = "seed,game,phase,score\n";
    for (int i = 0; i < 1000; ++i) {
        text += "bad\n";
    }
    std::istringstream in(text);
    Experiment experiment;
    ExperimentReader::readScoresCsv(in, "scores.csv", experiment);
    EXPECT_EQ(experiment.messages.size(), static_cast<std::size_t>(ExperimentReader::messageLimit));
    EXPECT_EQ(experiment.unlistedMessages, 1000 - ExperimentReader::messageLimit);
}

}  // namespace
}  // namespace stakka
