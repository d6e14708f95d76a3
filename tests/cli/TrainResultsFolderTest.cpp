// The results folder of `stakka train` as hostile timing leaves it: another run holding it, a run
// killed at any point, a disk that fills up, a table that changes while the run reads it. Each
// case is a plain command line; a resumed run must end where an uninterrupted one ends.
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

#include "cli/TrainTestSupport.h"
#include "stakka/agent/TrainingRun.h"
#include "stakka/agent/ValueTableFile.h"
#include "stakka/experiment/ResultsFolder.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/TrainingSweep.h"

namespace stakka::testing {
namespace {

class TrainResultsFolderTest : public TrainTest {
  protected:
    // A short run of seeds A-B into folder, one seed at a time, with extra arguments (which may
    // give other game counts).
    int train(const fs::path& folder, const std::string& seeds,
              std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"train", "--seeds", seeds,          "--jobs",
                                           "1",     "--out",   folder.string()};
        for (const char* flag : {"--explore-games", "--greedy-games"}) {
            if (std::find(extra.begin(), extra.end(), flag) == extra.end()) {
                arguments.insert(arguments.end(), {flag, flag[2] == 'e' ? "3" : "1"});
            }
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run(arguments);
    }
    // The lines of scores.csv after the header, sorted: the same seeds give the same set.
    static std::vector<std::string> sortedLines(const fs::path& file) {
        std::istringstream text(read(file));
        std::vector<std::string> lines;
        std::string line;
        std::getline(text, line);
        while (std::getline(text, line)) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    static void write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
};

TEST_F(TrainResultsFolderTest, AFolderHeldByAnotherRunIsRefusedAndAStaleLockIsNot) {
    const fs::path folder = directory / "run";
    fs::create_directory(folder);
    const int held = ::open((folder / ResultsLayout::LOCK).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const bool resume : {false, true}) {
        std::vector<std::string> extra;
        if (resume) extra.push_back("--resume");
        EXPECT_EQ(train(folder, "1-1", extra), 1) << err();
        EXPECT_NE(err().find("another stakka train is writing into this folder"), std::string::npos)
            << err();
        EXPECT_EQ(names(folder), std::vector<std::string>{ResultsLayout::LOCK});
    }
    // The lock of a killed run is released with its process; its file is no hindrance.
    ::close(held);
    ASSERT_EQ(train(folder, "1-1"), 0) << err();
    EXPECT_EQ(names(folder), (std::vector<std::string>{"scores.csv", "seed-1", "summary.csv"}))
        << "the lock file goes when the run ends";
}

TEST_F(TrainResultsFolderTest, TwoRunsStartedIntoOneNewFolderGiveOneRun) {
    const fs::path folder = directory / "run";
    const std::vector<std::string> arguments{
        "train", "--seeds", "1-2",           "--jobs",         "2", "--explore-games",
        "20",    "--out",   folder.string(), "--greedy-games", "0"};
    const pid_t first = start(arguments);
    const pid_t second = start(arguments);
    const int a = wait(first);
    const int b = wait(second);
    EXPECT_TRUE((a == 0) != (b == 0)) << a << " " << b;
    const auto lines = scores(folder / "scores.csv");
    EXPECT_EQ(lines.size(), 40u) << "every game once, one header";
}

TEST_F(TrainResultsFolderTest, ResumeKeepsFinishedSeedsAndPlaysTheOthersAgain) {
    const fs::path clean = directory / "clean";
    ASSERT_EQ(train(clean, "1-3", {"--save-table", (directory / "clean-{seed}.bin").string()}), 0)
        << err();
    const std::string cleanText = read(clean / "scores.csv");

    // What a run killed while playing seed 3 leaves: seed 3 out of scores.csv but for a torn
    // line, its record not complete, its log half written, temporaries; and seed 2 with a whole
    // block but a record that does not say complete (what runs that wrote the block before the
    // record could leave), which cannot vouch for the block: it is played again. Files of a user
    // whose names look like temporaries are no temporaries.
    const fs::path folder = directory / "run";
    ASSERT_EQ(train(folder, "1-3", {"--save-table", (directory / "run-{seed}.bin").string()}), 0)
        << err();
    const std::string all = read(folder / "scores.csv");
    const std::size_t third = all.find("\n3,") + 1;
    write(folder / "scores.csv", all.substr(0, third) + "3,1,expl");
    for (const char* seed : {"seed-2", "seed-3"}) {
        std::string record = read(folder / seed / "run.json");
        record.replace(record.find("\"complete\": true"), 16, "\"complete\": false");
        write(folder / seed / "run.json", record);
    }
    write(folder / "seed-3" / ResultsLayout::SCORE_LOG, "\n1\t\t5\n");
    write(folder / "seed-3" / ".stakka-ab12cd34ef56gh78ij90.partial", "half a table");
    write(folder / "seed-3" / ResultsLayout::TABLE, "the table of a killed run");
    write(folder / ".stakka-zz98yy76xx54ww32vv10.partial", "half a record");
    // Record temporaries of finished seeds, killed while their record was replaced.
    write(folder / "seed-2" / ".stakka-qq11rr22ss33tt44uu55.partial", "half a record");
    write(folder / "seed-1" / ".stakka-pp11rr22ss33tt44uu55.partial", "half a record");
    // A table temporary of a killed run, beside the tables.
    write(directory / ".stakka-tt55uu66vv77ww88xx99.partial", "half a table");
    fs::last_write_time(directory / ".stakka-tt55uu66vv77ww88xx99.partial",
                        fs::file_time_type::clock::now() - std::chrono::minutes(5));
    // A user's files of such names, kept.
    const std::vector<fs::path> users{folder / "seed-1" / ".stakka-mynote",
                                      folder / "seed-1" / "run.json.tmp2024",
                                      folder / ".stakka-backup", directory / ".stakka-config"};
    for (const fs::path& file : users) write(file, "mine");
    fs::last_write_time(directory / ".stakka-config",
                        fs::file_time_type::clock::now() - std::chrono::minutes(5));
    const std::string firstLog = read(folder / "seed-1" / ResultsLayout::SCORE_LOG);
    // A folder of another hand whose name reads as seed 2's: not the run's, left alone.
    fs::create_directory(folder / "seed-02");
    const std::string foreign = read(folder / "seed-2" / "run.json");
    write(folder / "seed-02" / "run.json", foreign);

    // Other settings are refused, and nothing changes.
    EXPECT_EQ(train(folder, "1-3", {"--resume", "--alpha", "0.3"}), 1);
    EXPECT_NE(err().find("of other settings (alpha 0.2 where this run has 0.3)"), std::string::npos)
        << err();
    EXPECT_EQ(read(folder / "scores.csv"), all.substr(0, third) + "3,1,expl");

    ASSERT_EQ(
        train(folder, "1-3", {"--resume", "--save-table", (directory / "run-{seed}.bin").string()}),
        0)
        << err();
    EXPECT_NE(out().find("1 of 3 seeds finished before, kept"), std::string::npos) << out();
    EXPECT_NE(err().find("played again, their records cannot vouch for their blocks in "
                         "scores.csv (a record, a table or an exact figure missing or "
                         "replaced): seed 2"),
              std::string::npos)
        << err();
    EXPECT_EQ(read(folder / "scores.csv"), cleanText);
    EXPECT_EQ(read(folder / "seed-1" / ResultsLayout::SCORE_LOG), firstLog) << "finished: kept";
    for (const char* seed : {"seed-1", "seed-2", "seed-3"}) {
        const auto record = this->record(folder / seed);
        ASSERT_TRUE(record) << seed;
        EXPECT_TRUE(record->complete) << seed;
        EXPECT_EQ(record->games, 4) << seed;
    }
    for (const char* seed : {"seed-2", "seed-3"}) {
        EXPECT_EQ(names(folder / seed),
                  (std::vector<std::string>{ResultsLayout::SCORE_LOG, "run.json"}))
            << seed;
    }
    EXPECT_EQ(names(folder / "seed-1"),
              (std::vector<std::string>{".stakka-mynote", ResultsLayout::SCORE_LOG, "run.json",
                                        "run.json.tmp2024"}));
    EXPECT_EQ(names(folder),
              (std::vector<std::string>{".stakka-backup", "scores.csv", "seed-02", "seed-1",
                                        "seed-2", "seed-3", "summary.csv"}));
    for (const fs::path& file : users) EXPECT_EQ(read(file), "mine") << file;
    EXPECT_EQ(read(folder / "seed-02" / "run.json"), foreign);
    EXPECT_FALSE(fs::exists(directory / ".stakka-tt55uu66vv77ww88xx99.partial"));
    EXPECT_EQ(read(directory / "run-3.bin"), read(directory / "clean-3.bin"))
        << "the table of the seed played again is its own: no clash";

    ASSERT_EQ(train(folder, "1-3", {"--resume"}), 0) << err();
    EXPECT_NE(out().find("All 3 seeds are finished already"), std::string::npos) << out();
    EXPECT_EQ(read(folder / "scores.csv"), cleanText);
}

// A seed whose block in scores.csv is whole is finished only when its folder vouches for it: its
// record, of that seed, complete, and the table and exact figure the run asks for, the table the
// one its record names. Any other such seed is played again, to the bytes of an uninterrupted run,
// and its record is the new run's, never one made up from the resuming flags.
TEST_F(TrainResultsFolderTest, AResumeTrustsOnlyBlocksThatTheirFoldersVouchFor) {
    const std::vector<std::string> asked{"--save-tables", "--exact-eval", "--gamma", "0.5"};
    const fs::path clean = directory / "clean";
    ASSERT_EQ(train(clean, "1-3", asked), 0) << err();
    const std::string cleanScores = read(clean / "scores.csv");
    const std::string cleanTable = read(clean / "seed-2" / ResultsLayout::TABLE);
    const auto edited = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path& seed2)> damage;
        std::vector<std::string> resumeFlags;  // beside --resume; empty: the run's own flags
    };
    const Case cases[] = {
        {"record missing", [](const fs::path& f) { fs::remove(f / "run.json"); }, {}},
        {"record unreadable", [](const fs::path& f) { write(f / "run.json", "{"); }, {}},
        {"record of another seed",
         [](const fs::path& f) {
             fs::copy_file(f.parent_path() / "seed-3" / "run.json", f / "run.json",
                           fs::copy_options::overwrite_existing);
         },
         {}},
        {"record not complete",
         [&](const fs::path& f) {
             write(f / "run.json",
                   edited(read(f / "run.json"), "\"complete\": true", "\"complete\": false"));
         },
         {}},
        {"record without its exact figure",
         [&](const fs::path& f) {
             write(f / "run.json", edited(read(f / "run.json"), "\"exact\"", "\"inexact\""));
         },
         {}},
        {"record without its table's checksum",
         [&](const fs::path& f) {
             write(f / "run.json", edited(read(f / "run.json"), "\"table_sha256\"", "\"sum\""));
         },
         {}},
        {"table removed", [](const fs::path& f) { fs::remove(f / ResultsLayout::TABLE); }, {}},
        {"table replaced",
         [&](const fs::path& f) {
             write(f / ResultsLayout::TABLE,
                   read(f.parent_path() / "seed-3" / ResultsLayout::TABLE));
         },
         {}},
        {"seed folder removed", [](const fs::path& f) { fs::remove_all(f); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = directory / "run";
        fs::remove_all(folder);
        fs::copy(clean, folder, fs::copy_options::recursive);
        c.damage(folder / "seed-2");
        std::vector<std::string> flags = asked;
        flags.push_back("--resume");
        ASSERT_EQ(train(folder, "1-3", flags), 0) << err();
        EXPECT_NE(out().find("2 of 3 seeds finished before, kept"), std::string::npos) << out();
        EXPECT_NE(err().find("seed 2"), std::string::npos) << err();
        EXPECT_EQ(read(folder / "scores.csv"), cleanScores);
        EXPECT_EQ(read(folder / "seed-2" / ResultsLayout::TABLE), cleanTable);
        const auto record = this->record(folder / "seed-2");
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->complete);
        EXPECT_EQ(record->seed, 2u);
        EXPECT_EQ(record->run.player.gamma, 0.5);
        EXPECT_TRUE(record->exactScore);
        EXPECT_TRUE(record->tableSha256);
    }

    // Tables or exact figures asked for only at the resume: no seed has them, all are played.
    const fs::path plain = directory / "plain";
    ASSERT_EQ(train(plain, "1-3", {"--gamma", "0.5"}), 0) << err();
    std::vector<std::string> flags = asked;
    flags.push_back("--resume");
    ASSERT_EQ(train(plain, "1-3", flags), 0) << err();
    EXPECT_NE(err().find("seeds 1-3"), std::string::npos) << err();
    EXPECT_EQ(read(plain / "scores.csv"), cleanScores);
    for (const char* seed : {"seed-1", "seed-2", "seed-3"}) {
        EXPECT_TRUE(fs::exists(plain / seed / ResultsLayout::TABLE)) << seed;
        EXPECT_TRUE(this->record(plain / seed)->exactScore) << seed;
    }
}

// Everything is checked before anything is written: a folder refused for one seed's record of
// other settings keeps every byte, however much else the resume would have mended, and a seed
// whose block no record vouches for and that the resume does not play is refused too.
TEST_F(TrainResultsFolderTest, ARefusedResumeChangesNothing) {
    const fs::path folder = directory / "run";
    ASSERT_EQ(train(folder, "1-3", {"--gamma", "0.5"}), 0) << err();
    const auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) files[entry.path().string()] = read(entry.path());
        }
        return files;
    };
    fs::remove(folder / "seed-1" / "run.json");
    std::string third = read(folder / "seed-3" / "run.json");
    write(folder / "seed-3" / "run.json",
          third.replace(third.find("\"gamma\": 0.5"), 12, "\"gamma\": 0.8"));
    write(folder / "seed-2" / ".stakka-ab12cd34ef56gh78ij90.partial", "half a record");
    const auto before = snapshot();
    EXPECT_EQ(train(folder, "1-3", {"--resume", "--gamma", "0.5"}), 1);
    EXPECT_NE(err().find("seed-3/run.json is of other settings (gamma 0.8 where this run has 0.5)"),
              std::string::npos)
        << err();
    EXPECT_EQ(snapshot(), before);

    write(folder / "seed-3" / "run.json",
          third.replace(third.find("\"gamma\": 0.8"), 12, "\"gamma\": 0.5"));
    const auto kept = snapshot();
    EXPECT_EQ(train(folder, "2-3", {"--resume", "--gamma", "0.5"}), 1);
    EXPECT_NE(err().find("holds a whole block of seed 1, but its run.json is missing or cannot be "
                         "read, and this run does not play seed 1"),
              std::string::npos)
        << err();
    EXPECT_EQ(snapshot(), kept);
}

// A seed's record is finished before its block goes into scores.csv: a run killed between the
// two leaves a finished record (its exact figure in it) without the block, and the seed is played
// again, to the same block and the same exact figure.
TEST_F(TrainResultsFolderTest, AFinishedRecordWithoutItsBlockIsPlayedAgain) {
    const fs::path folder = directory / "run";
    ASSERT_EQ(train(folder, "1-2", {"--save-tables", "--exact-eval"}), 0) << err();
    const std::string all = read(folder / "scores.csv");
    const auto second = record(folder / "seed-2");
    ASSERT_TRUE(second && second->complete && second->exactScore) << "a finished record";
    write(folder / "scores.csv", all.substr(0, all.find("\n2,") + 1));

    ASSERT_EQ(train(folder, "1-2", {"--save-tables", "--exact-eval", "--resume"}), 0) << err();
    EXPECT_NE(out().find("1 of 2 seeds finished before, kept"), std::string::npos) << out();
    EXPECT_EQ(read(folder / "scores.csv"), all);
    const auto again = record(folder / "seed-2");
    ASSERT_TRUE(again && again->complete && again->exactScore);
    EXPECT_EQ(*again->exactScore, *second->exactScore);
}

TEST_F(TrainResultsFolderTest, AKilledRunResumesToTheResultsOfAnUninterruptedOne) {
    const std::vector<std::string> script{"--seeds",         "1-6", "--jobs",         "2",
                                          "--explore-games", "25",  "--greedy-games", "5"};
    auto arguments = [&](const fs::path& folder, bool resume) {
        std::vector<std::string> words{"train"};
        words.insert(words.end(), script.begin(), script.end());
        words.insert(words.end(), {"--out", folder.string()});
        if (resume) words.push_back("--resume");
        return words;
    };
    ASSERT_EQ(run(arguments(directory / "clean", false)), 0) << err();
    const auto expected = sortedLines(directory / "clean" / "scores.csv");

    // Killed at several moments; each time the next run goes on from what was left.
    const fs::path folder = directory / "run";
    for (const int milliseconds : {30, 150, 300}) {
        const pid_t child = start(arguments(folder, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        ::kill(child, SIGKILL);
        wait(child);
    }
    ASSERT_EQ(run(arguments(folder, true)), 0) << err();
    EXPECT_EQ(sortedLines(folder / "scores.csv"), expected);
    for (int seed = 1; seed <= 6; ++seed) {
        const auto record = this->record(folder / ("seed-" + std::to_string(seed)));
        ASSERT_TRUE(record) << seed;
        EXPECT_TRUE(record->complete) << seed;
    }
}

TEST_F(TrainResultsFolderTest, AFullDiskLeavesWholeBlocksOnlyAndSaysWhichSeedIsNotComplete) {
    // Blocks of 30 games, so that two of them outgrow every other file of the run.
    const std::vector<std::string> longer{"--explore-games", "29"};
    const fs::path clean = directory / "clean";
    ASSERT_EQ(train(clean, "1-3", longer), 0) << err();
    const std::string text = read(clean / "scores.csv");
    const std::string twoSeeds = text.substr(0, text.find("\n3,") + 1);
    // Room for the header and two blocks, and a few bytes of the third.
    fileSizeLimit = twoSeeds.size() + 10;
    const fs::path folder = directory / "run";
    EXPECT_EQ(train(folder, "1-3", longer), 1);
    fileSizeLimit.reset();
    EXPECT_NE(err().find("seed 3 is left out of it and recorded as not complete"),
              std::string::npos)
        << err();
    // The closing line does not call the failed seed trained.
    EXPECT_NE(out().find("Trained 2 of 3 seeds (the failures are above) in "), std::string::npos)
        << out();
    EXPECT_EQ(read(folder / "scores.csv"), twoSeeds);
    const auto record = this->record(folder / "seed-3");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->complete);

    // The room back, a resume completes it.
    ASSERT_EQ(train(folder, "1-3", {"--explore-games", "29", "--resume"}), 0) << err();
    EXPECT_EQ(read(folder / "scores.csv"), text);
}

TEST_F(TrainResultsFolderTest, ASeedWhoseTableCannotBeWrittenIsPlayedAgainOnResume) {
    const std::vector<std::string> tables{"--save-tables", "--exact-eval", "--save-table",
                                          (directory / "t-{seed}.bin").string()};
    const fs::path clean = directory / "clean";
    ASSERT_EQ(train(clean, "1-2", tables), 0) << err();
    // Room for every file of the run but a table (3.9 MB), as on a disk that fills up.
    fileSizeLimit = 1 << 20;
    const fs::path folder = directory / "run";
    const std::vector<std::string> elsewhere{"--save-tables", "--exact-eval", "--save-table",
                                             (directory / "u-{seed}.bin").string()};
    EXPECT_EQ(train(folder, "1-2", elsewhere), 1);
    fileSizeLimit.reset();
    EXPECT_NE(err().find("seed 1 is left out of scores.csv and recorded as not complete"),
              std::string::npos)
        << err();
    EXPECT_EQ(read(folder / "scores.csv"), std::string(ResultsLayout::SCORES_HEADER) + "\n");
    for (const char* seed : {"seed-1", "seed-2"}) {
        const auto record = this->record(folder / seed);
        ASSERT_TRUE(record) << seed;
        EXPECT_FALSE(record->complete) << seed;
    }

    // With room again, the resume plays both seeds and makes their tables.
    std::vector<std::string> resumed = elsewhere;
    resumed.push_back("--resume");
    ASSERT_EQ(train(folder, "1-2", resumed), 0) << err();
    EXPECT_NE(out().find("Training 2 seeds (1-2)"), std::string::npos) << out();
    EXPECT_EQ(read(folder / "scores.csv"), read(clean / "scores.csv"));
    for (const char* seed : {"1", "2"}) {
        const std::string name = std::string("seed-") + seed;
        EXPECT_EQ(read(folder / name / ResultsLayout::TABLE),
                  read(clean / name / ResultsLayout::TABLE))
            << seed;
        EXPECT_EQ(read(directory / (std::string("u-") + seed + ".bin")),
                  read(directory / (std::string("t-") + seed + ".bin")))
            << seed;
        const auto record = this->record(folder / name);
        ASSERT_TRUE(record && record->exactScore) << seed;
        EXPECT_EQ(record->exactScore, this->record(clean / name)->exactScore) << seed;
    }
}

TEST_F(TrainResultsFolderTest, ALoadedTableIsReadOnceWhateverBecomesOfTheFile) {
    const fs::path table = directory / "start.bin";
    ASSERT_EQ(run({"train", "--seed", "7", "--explore-games", "2", "--greedy-games", "0",
                   "--save-table", table.string(), "--out", (directory / "first").string()}),
              0)
        << err();
    const std::string original = read(table);
    // Evaluation games learn nothing: each seed saves the table it started from.
    const fs::path folder = directory / "run";
    const pid_t child =
        start({"train", "--seeds", "1-3", "--jobs", "1", "--explore-games", "0", "--greedy-games",
               "0", "--eval-games", "15", "--load-table", table.string(), "--save-table",
               (directory / "kept-{seed}.bin").string(), "--out", folder.string()});
    while (!fs::exists(folder / "seed-1" / "run.json")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    write(table, "not a table any more");
    ASSERT_EQ(wait(child), 0) << err();
    EXPECT_EQ(err(), "");
    EXPECT_EQ(out().find("IO Exception"), std::string::npos) << out();
    std::string checksum;
    for (int seed = 1; seed <= 3; ++seed) {
        EXPECT_EQ(read(directory / ("kept-" + std::to_string(seed) + ".bin")), original) << seed;
        const std::string json = read(folder / ("seed-" + std::to_string(seed)) / "run.json");
        const std::size_t at = json.find("\"load_table_sha256\": \"");
        ASSERT_NE(at, std::string::npos) << json;
        checksum = json.substr(at + 22, 64);
    }
    // The checksum is the file's, as sha256sum gives it.
    write(directory / "original.bin", original);
    const std::string command = "sha256sum " + (directory / "original.bin").string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char digest[65] = {};
    ASSERT_EQ(std::fread(digest, 1, 64, pipe), 64u);
    ::pclose(pipe);
    EXPECT_EQ(checksum, std::string(digest, 64));
}

TEST_F(TrainResultsFolderTest, AResumeDropsOnlyWhatAKilledWriterLeaves) {
    const fs::path clean = directory / "clean";
    ASSERT_EQ(train(clean, "1-3"), 0) << err();
    const std::string all = read(clean / "scores.csv");
    const std::string header = all.substr(0, all.find('\n') + 1);
    auto lineStart = [&](int seed) {
        std::string start(1, '\n');
        start += std::to_string(seed);
        start += ',';
        return all.find(start);
    };
    auto block = [&](int seed) {
        const std::size_t begin = lineStart(seed) + 1;
        const std::size_t end = lineStart(seed + 1);
        return all.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
    };
    // Blocks of seeds 1-3, four games each.
    const std::string one = block(1), two = block(2), three = block(3);
    const std::string firstGame = one.substr(0, one.find('\n') + 1);

    struct Case {
        const char* name;
        std::string scores;
        const char* refusal;  // none: the resume ends where the clean run did
    };
    const std::vector<Case> cases{
        {"killed before the sort", header + three + one + two, nullptr},
        {"the last block cut short", header + one + two + three.substr(0, three.find('\n') + 1),
         nullptr},
        {"a torn last line", header + one + two + "3,1,expl", nullptr},
        {"a header without its line feed", header.substr(0, header.size() - 1), nullptr},
        {"a line of another hand", header + one + "# a note\n" + two,
         ":6: a line stakka train does not write"},
        {"a block of other phases",
         header + one + two.substr(0, two.rfind("greedy")) + "explore" +
             two.substr(two.rfind("greedy") + 6) + three,
         "holds games of seed 2"},
        {"a short block before others", header + firstGame + two + three,
         "holds games of seed 1 that are no block of this run's script of 4 games"},
        {"a seed in two places", header + firstGame + two + one.substr(firstGame.size()) + three,
         "holds games of seed 1"},
        {"a block of more games", header + one + "1,5,greedy,2000\n" + two + three,
         "holds games of seed 1"},
    };
    for (const Case& c : cases) {
        const fs::path folder = directory / "run";
        fs::remove_all(folder);
        ASSERT_EQ(train(folder, "1-3"), 0) << err();
        write(folder / "scores.csv", c.scores);
        const int status = train(folder, "1-3", {"--resume"});
        if (c.refusal == nullptr) {
            EXPECT_EQ(status, 0) << c.name << "\n" << err();
            EXPECT_EQ(read(folder / "scores.csv"), all) << c.name;
        } else {
            EXPECT_EQ(status, 1) << c.name;
            EXPECT_NE(err().find(c.refusal), std::string::npos) << c.name << "\n" << err();
            EXPECT_EQ(read(folder / "scores.csv"), c.scores) << c.name << ": nothing changed";
        }
    }

    // A resume of other game counts into a folder whose records are gone keeps the earlier games.
    const fs::path folder = directory / "bare";
    ASSERT_EQ(train(folder, "1-3"), 0) << err();
    for (const char* seed : {"seed-1", "seed-2", "seed-3"}) fs::remove_all(folder / seed);
    EXPECT_EQ(train(folder, "1-3", {"--resume", "--explore-games", "4"}), 1);
    EXPECT_NE(err().find("it is of other settings"), std::string::npos) << err();
    EXPECT_EQ(read(folder / "scores.csv"), all);
}

TEST_F(TrainResultsFolderTest, AResumeClearsNothingThroughALink) {
    const fs::path folder = directory / "run";
    ASSERT_EQ(train(folder, "1-2"), 0) << err();
    const std::string all = read(folder / "scores.csv");
    const std::string oneSeed = all.substr(0, all.find("\n2,") + 1);
    write(folder / "scores.csv", oneSeed);
    // Seed 2 unfinished, and its folder a link to files of another hand, or a file.
    const fs::path elsewhere = directory / "elsewhere";
    fs::create_directory(elsewhere);
    for (const char* name : {"run.json", ResultsLayout::SCORE_LOG, ResultsLayout::TABLE}) {
        write(elsewhere / name, "precious");
    }
    fs::remove_all(folder / "seed-2");
    for (const bool link : {true, false}) {
        if (link) {
            fs::create_directory_symlink(elsewhere, folder / "seed-2");
        } else {
            fs::remove(folder / "seed-2");
            write(folder / "seed-2", "precious");
        }
        EXPECT_EQ(train(folder, "1-2", {"--resume"}), 1) << link;
        EXPECT_NE(err().find("seed-2 is a link or a file, not a folder of this run"),
                  std::string::npos)
            << err();
        for (const char* name : {"run.json", ResultsLayout::SCORE_LOG, ResultsLayout::TABLE}) {
            EXPECT_EQ(read(elsewhere / name), "precious") << name;
        }
        EXPECT_EQ(read(folder / "scores.csv"), oneSeed);
    }
    EXPECT_EQ(read(folder / "seed-2"), "precious");
}

TEST_F(TrainResultsFolderTest, AResumeRefusesATableChangedUnderTheSameName) {
    // Two different tables, and a run of three seeds from the first, stopped before seed 3.
    for (const char* seed : {"1", "2"}) {
        ASSERT_EQ(run({"train", "--seed", seed, "--explore-games", "2", "--greedy-games", "0",
                       "--save-table", (directory / (std::string("t") + seed + ".bin")).string(),
                       "--out", (directory / (std::string("made-") + seed)).string()}),
                  0)
            << err();
    }
    const fs::path table = directory / "start.bin";
    fs::copy_file(directory / "t1.bin", table);
    const fs::path folder = directory / "run";
    const std::vector<std::string> load{"--load-table", table.string()};
    ASSERT_EQ(train(folder, "1-3", load), 0) << err();
    const std::string all = read(folder / "scores.csv");
    const std::string twoSeeds = all.substr(0, all.find("\n3,") + 1);
    write(folder / "scores.csv", twoSeeds);
    // Seed 2 with its block but a record that does not say complete (runs that wrote the block
    // before the record could leave that).
    std::string second = read(folder / "seed-2" / "run.json");
    second.replace(second.find("\"complete\": true"), 16, "\"complete\": false");
    write(folder / "seed-2" / "run.json", second);
    const auto first = record(folder / "seed-1");
    ASSERT_TRUE(first && first->loadTableSha256);
    std::vector<std::string> resumed = load;
    resumed.push_back("--resume");

    // Another table under the name: seed 3 would start from it, the others did not.
    fs::copy_file(directory / "t2.bin", table, fs::copy_options::overwrite_existing);
    EXPECT_EQ(train(folder, "1-3", resumed), 1);
    EXPECT_NE(err().find("the table was changed since"), std::string::npos) << err();
    EXPECT_EQ(read(folder / "scores.csv"), twoSeeds) << "nothing changed";

    // The first table back, the resume ends where the uninterrupted run did.
    fs::copy_file(directory / "t1.bin", table, fs::copy_options::overwrite_existing);
    ASSERT_EQ(train(folder, "1-3", resumed), 0) << err();
    EXPECT_EQ(read(folder / "scores.csv"), all);
    for (const char* seed : {"seed-2", "seed-3"}) {
        const auto again = record(folder / seed);
        ASSERT_TRUE(again) << seed;
        EXPECT_TRUE(again->complete) << seed;
        EXPECT_EQ(again->loadTableSha256, first->loadTableSha256)
            << seed << ": the table's checksum kept";
    }
}

TEST_F(TrainResultsFolderTest, ATableOfNonFiniteValuesIsRefused) {
    const std::size_t length =
        static_cast<std::size_t>(TrainingRun(TrainingRun::Settings{}).player().STATEACTIONSPACE);
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        std::vector<double> values(length, 0.5);
        values[length / 2] = bad;
        ASSERT_TRUE(ValueTableFile::write((directory / "bad.bin").string(), values));
        EXPECT_EQ(run({"train", "--seed", "1", "--load-table", (directory / "bad.bin").string(),
                       "--out", (directory / "run").string()}),
                  1);
        EXPECT_NE(err().find("not finite"), std::string::npos) << err();
        EXPECT_FALSE(fs::exists(directory / "run"));
    }
}

}  // namespace
}  // namespace stakka::testing
