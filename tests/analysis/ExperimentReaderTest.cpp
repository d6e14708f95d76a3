// Reading training folders, seed folders, scores.csv files and bare score logs into
// configurations, on small hand-made folders; and the hostile lines of a scores.csv.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Configurations that differ only in a long setting, such as tables in one long folder, keep
// names that read apart: a long value keeps its end.
TEST_F(ExperimentReaderTest, LongSettingsThatPartAtTheirEndNameTheirConfigurationsApart) {
    const std::string folder = "/experiments/a-rather-long-folder-of-tables-for-this-test/";
    for (const char* which : {"one", "two"}) {
        std::string text = record(1, 0.8, 1, 0, 0);
        text.replace(text.find("\"load_table\":null"), 17,
                     "\"load_table\":\"" + folder + "table-" + which + ".bin\"");
        write(std::string(which) + "/seed-1/run.json", text);
        write(std::string(which) + "/scores.csv", "seed,game,phase,score\n1,1,explore,10\n");
    }
    const Experiment experiment = ExperimentReader::read({at("one"), at("two")});
    ASSERT_EQ(experiment.configurations.size(), 2u);
    const std::string& first = experiment.configurations[0].name;
    const std::string& second = experiment.configurations[1].name;
    EXPECT_NE(first, second);
    EXPECT_NE(first.find("table-one.bin"), std::string::npos) << first;
    EXPECT_NE(second.find("table-two.bin"), std::string::npos) << second;
    EXPECT_LE(first.size(), std::string("load table ").size() + 40) << first;
}

// Runs that loaded a table of one name whose contents had changed between them started from
// other tables: the checksum run.json records keeps them apart, and names them apart where the
// table's name cannot; elsewhere names stay as they were.
TEST_F(ExperimentReaderTest, TheLoadedTablesChecksumTellsConfigurationsApart) {
    const std::string a(64, 'a');
    const std::string b(64, 'b');
    struct Run {
        const char* table;  // nullptr: no table
        const char* sha;    // nullptr: not recorded
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;           // one training folder each, of seed 1, 2, ...
        std::vector<std::string> names;  // of the configurations, in reading order
    };
    const std::string sharedShort = "load table sha256 aaaaaaaaaaaa...aaaaaaaaaaaaaaaaaaaaaaaaa";
    const std::vector<Case> cases{
        {"one name, other contents",
         {{"t.bin", a.c_str()}, {"t.bin", b.c_str()}},
         {sharedShort, "load table sha256 bbbbbbbbbbbb...bbbbbbbbbbbbbbbbbbbbbbbbb"}},
        {"one name, the same contents",
         {{"t.bin", a.c_str()}, {"t.bin", a.c_str()}},
         {"recorded settings"}},
        {"other names",
         {{"t.bin", a.c_str()}, {"u.bin", b.c_str()}},
         {"load table t.bin", "load table u.bin"}},
        {"a table and none",
         {{"t.bin", a.c_str()}, {nullptr, nullptr}},
         {"load table t.bin", "load table none"}},
        // An older record names no checksum: its table may have been either.
        {"a checksum and none recorded",
         {{"t.bin", a.c_str()}, {"t.bin", nullptr}},
         {sharedShort, "load table sha256 none"}},
        {"a clash beside a run without a table",
         {{"t.bin", a.c_str()}, {"t.bin", b.c_str()}, {nullptr, nullptr}},
         {"load table t.bin, " + sharedShort,
          "load table t.bin, load table sha256 bbbbbbbbbbbb...bbbbbbbbbbbbbbbbbbbbbbbbb",
          "load table none, load table sha256 none"}},
    };
    int folder = 0;
    for (const Case& c : cases) {
        std::vector<std::string> inputs;
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            const int seed = static_cast<int>(i) + 1;
            std::string text = record(seed, 0.8, 1, 0, 0);
            const std::string table =
                c.runs[i].table ? "\"" + std::string(c.runs[i].table) + "\"" : "null";
            const std::string sha =
                c.runs[i].sha ? ",\"load_table_sha256\":\"" + std::string(c.runs[i].sha) + "\""
                              : "";
            text.replace(text.find("\"load_table\":null"), 17, "\"load_table\":" + table + sha);
            const std::string run = "case-" + std::to_string(++folder);
            write(run + "/seed-" + std::to_string(seed) + "/run.json", text);
            write(run + "/scores.csv",
                  "seed,game,phase,score\n" + std::to_string(seed) + ",1,explore,10\n");
            inputs.push_back((directory / run).string());
        }
        const Experiment experiment = ExperimentReader::read(inputs);
        EXPECT_TRUE(experiment.messages.empty())
            << c.name << ": " << experiment.messages.front().text;
        std::vector<std::string> names;
        for (const Configuration& configuration : experiment.configurations) {
            names.push_back(configuration.name);
        }
        EXPECT_EQ(names, c.names) << c.name;
    }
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
        // Its first 4096 characters alone would read as a game with score 0.
        {"a row that goes on past the longest line",
         header + "1,1,explore," + std::string(5000, '0') + "junk\n", 0, 2,
         "a line longer than 4096 characters"},
        {"a last row cut short", header + "1,1,explore,3\n1,2,eval,4", 1, 3, "no line feed"},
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
    EXPECT_EQ(experiment.messages.size(), static_cast<std::size_t>(ExperimentReader::MESSAGELIMIT));
    EXPECT_EQ(experiment.unlistedMessages, 1000 - ExperimentReader::MESSAGELIMIT);
}

}  // namespace
}  // namespace stakka

namespace stakka {
namespace {

// The texts of the messages about one file.
std::vector<std::string> messagesOf(const Experiment& experiment, const std::string& path) {
    std::vector<std::string> texts;
    for (const ReadMessage& message : experiment.messages) {
        if (message.path == path) texts.push_back(message.text);
    }
    return texts;
}

bool mentions(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string incomplete(std::string text) {
    text.replace(text.find("\"complete\":true"), 15, "\"complete\":false");
    return text;
}

TEST_F(ExperimentReaderTest, HostileEntriesInsideFoldersAreSkippedWithAMessageEach) {
    // A seeds folder: seed 1 sound; seed 2's record a FIFO, seed 3's the endless /dev/zero; seed 4
    // a link to itself; seed 5's score log a FIFO; seed 6's record names seed 9. Each entry is
    // skipped on its own, without waiting, and the sound seed is read.
    const std::string log = LOGHEADER + "1\t\t11\n2\t\t12\n";
    for (int seed : {1, 2, 3, 5, 6}) {
        write("seeds/seed-" + std::to_string(seed) + "/ExtendableContourZanthSarsaPlayerscores.log",
              log);
    }
    write("seeds/seed-1/run.json", record(1, 0.8, 1, 1, 0));
    ASSERT_EQ(::mkfifo(at("seeds/seed-2/run.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", directory / "seeds/seed-3/run.json");
    fs::create_symlink(directory / "seeds/seed-4", directory / "seeds/seed-4");
    fs::remove(directory / "seeds/seed-5/ExtendableContourZanthSarsaPlayerscores.log");
    ASSERT_EQ(
        ::mkfifo(at("seeds/seed-5/ExtendableContourZanthSarsaPlayerscores.log").c_str(), 0600), 0);
    write("seeds/seed-6/run.json", record(9, 0.8, 1, 1, 0));
    // A training folder whose scores.csv is a FIFO.
    fs::create_directories(directory / "fifo");
    ASSERT_EQ(::mkfifo(at("fifo/scores.csv").c_str(), 0600), 0);

    // In a child first, which an alarm ends if the reading waits.
    EXPECT_EXIT(
        {
            ::alarm(20);
            ExperimentReader::read({at("seeds"), at("fifo")});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const Experiment experiment = ExperimentReader::read({at("seeds"), at("fifo")});
    EXPECT_TRUE(
        mentions(messagesOf(experiment, at("seeds/seed-2/run.json")), "not a regular file"));
    EXPECT_TRUE(
        mentions(messagesOf(experiment, at("seeds/seed-3/run.json")), "not a regular file"));
    EXPECT_TRUE(mentions(messagesOf(experiment, at("seeds/seed-4")), "skipped"));
    EXPECT_TRUE(mentions(
        messagesOf(experiment, at("seeds/seed-5/ExtendableContourZanthSarsaPlayerscores.log")),
        "not a regular file"));
    EXPECT_TRUE(mentions(messagesOf(experiment, at("seeds/seed-6/run.json")),
                         "its seed 9 is not the folder's"));
    EXPECT_TRUE(mentions(messagesOf(experiment, at("fifo/scores.csv")), "not a regular file"));
    // Seed 1 with its record; seeds 2, 3 and 6 from their logs alone, as one configuration each.
    std::size_t recorded = 0;
    std::size_t seeds = 0;
    for (const Configuration& configuration : experiment.configurations) {
        seeds += configuration.seeds.size();
        if (!configuration.settings.empty()) recorded += configuration.seeds.size();
    }
    EXPECT_EQ(recorded, 1u);
    EXPECT_EQ(seeds, 4u);
}

TEST_F(ExperimentReaderTest, ATornScoresFileAndRecordsThatDisagreeWithItAreSaid) {
    // Seed 5 whole; seed 6's block cut inside its last line ("6,4,eval,2" of "6,4,eval,21");
    // seed 7 recorded complete but absent; seed 8 whole, its record cut off before it said
    // complete.
    write("run/scores.csv",
          "seed,game,phase,score\n5,1,explore,10\n5,2,explore,11\n5,3,greedy,12\n5,4,eval,13\n"
          "8,1,explore,10\n8,2,explore,11\n8,3,greedy,12\n8,4,eval,13\n"
          "6,1,explore,10\n6,2,explore,11\n6,3,greedy,12\n6,4,eval,2");
    for (int seed : {5, 6, 7}) {
        write("run/seed-" + std::to_string(seed) + "/run.json", record(seed, 0.8, 2, 1, 1));
    }
    write("run/seed-8/run.json", incomplete(record(8, 0.8, 2, 1, 1)));

    const Experiment experiment = ExperimentReader::read({at("run")});
    const auto said = messagesOf(experiment, at("run/scores.csv"));
    EXPECT_TRUE(
        mentions(said, "the last line has no line feed (a write cut short): \"6,4,eval,2\""))
        << ::testing::PrintToString(said);
    EXPECT_TRUE(mentions(said, "seed 6: its run.json records 4 games, but this file holds 3"));
    EXPECT_TRUE(mentions(said, "seed 7: its run.json says complete with 4 games"));
    ASSERT_EQ(experiment.configurations.size(), 1u);
    for (const SeedRun& seed : experiment.configurations[0].seeds) {
        EXPECT_FALSE(seed.stopped) << *seed.seed;
        EXPECT_EQ(seed.games.size(), *seed.seed == 6 ? 3u : 4u) << *seed.seed;
    }
}

TEST_F(ExperimentReaderTest, AtMostTheLimitOfMessagesIsListedPerFileWhoeverSaysThem) {
    // Bad lines (said while the file is read) and repeated games (said while seeds are formed).
    std::string text = "seed,game,phase,score\n";
    for (int i = 0; i < 15; ++i) text += "junk\n";
    for (int seed = 0; seed < 15; ++seed) {
        text += std::to_string(seed) + ",1,explore,3\n" + std::to_string(seed) + ",1,explore,4\n";
    }
    write("scores.csv", text);
    const Experiment experiment = ExperimentReader::read({at("scores.csv")});
    EXPECT_EQ(static_cast<std::int64_t>(messagesOf(experiment, at("scores.csv")).size()),
              ExperimentReader::MESSAGELIMIT);
    EXPECT_EQ(experiment.unlistedMessages, 30 - ExperimentReader::MESSAGELIMIT);
}

}  // namespace
}  // namespace stakka
