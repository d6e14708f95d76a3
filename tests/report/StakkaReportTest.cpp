// The program as a user runs it: both subcommands from the command line, their exit status, what
// they print and the picture they leave behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Drives the report program from the shell and checks exit status, output text and the picture
// file. Every test gets a directory of its own, made in SetUp and deleted in TearDown, which holds
// the input log, the picture and the two captured streams. The order is to write the input, call
// run(), then read(): each run overwrites the captured output of the one before.
class StakkaReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep test programs running at the same time, and the
        // tests within one of them, out of each other's files.
        directory = fs::temp_directory_path() /
                    ("stakka-report-cli-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left if it ended before
        // TearDown; an absent directory is no error here.
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    // GoogleTest calls this after a failed ASSERT as well, so a test that stops early still cleans
    // up.
    void TearDown() override { fs::remove_all(directory); }

    // Runs the program with the arguments; standard output and error go to files in directory.
    int run(const std::string& arguments) {
        // The working directory is left alone, so the tests name their files through directory.
        const std::string command = std::string(STAKKA_REPORT) + " " + arguments + " >" +
                                    (directory / "out.txt").string() + " 2>" +
                                    (directory / "err.txt").string();
        const int status = std::system(command.c_str());
        // A program that exits with 2 gives 2 here and not the raw wait status; a shell that did
        // not exit normally gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Gives an empty string when the file cannot be opened, so a search for expected text then
    // fails instead of the helper.
    std::string read(const char* name) const {
        std::ifstream in(directory / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Empty until SetUp assigns it.
    fs::path directory;
};

TEST_F(StakkaReportTest, CurveReadsADamagedLogTablesBothRunsAndWritesThePicture) {
    const std::string header =
        "\nMon Mar 02 10:00:00 CET 2026\n\nExtendableContour\nZanthSarsaPlayer\nALPHA\t0.2\n"
        "GAMMA\t0.8\nGame\t\tHeight\n\n";
    {
        // The stream must be closed, and so flushed, before the program reads the log; the end of
        // the block does that.
        std::ofstream log(directory / "scores.log");
        log << "1\t\t900\n" << header << "1\t\t800\n2\t\t700\nnot a game\n3\t\t600\n";
    }
    const fs::path picture = directory / "curve.svg";
    // Status 0 is required although the log is damaged, and a failure prints what the program
    // wrote to standard error.
    ASSERT_EQ(run("curve " + (directory / "scores.log").string() + " -o " + picture.string()), 0)
        << read("err.txt");

    const std::string errors = read("err.txt");
    EXPECT_NE(errors.find("scores.log:1: game line before any header"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("scores.log:13: skipped"), std::string::npos) << errors;
    const std::string out = read("out.txt");
    // The stray game forms a run of its own rather than being dropped or added to the dated run.
    EXPECT_NE(out.find("run 1: 1 games from line 1, without a header"), std::string::npos) << out;
    EXPECT_NE(out.find("run 2: 3 games from line 3"), std::string::npos) << out;
    EXPECT_GT(fs::file_size(picture), 0u);
}

TEST_F(StakkaReportTest, OptimumPrintsTheThreePoliciesAndTheIteration) {
    ASSERT_EQ(run("optimum"), 0) << read("err.txt");
    const std::string out = read("out.txt");
    // A missing fragment does not stop the loop, so one failing run names every fragment that is
    // absent.
    for (const char* expected : {"Board codes reachable from the empty well: ", "optimal ",
                                 "fewest rows now", "uniformly random", "iterations, converged"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    }
}

TEST_F(StakkaReportTest, HelpOnEachSubcommandAndErrorsWithoutOne) {
    EXPECT_EQ(run("optimum --help"), 0);
    // Has to be read before the next run() replaces out.txt.
    EXPECT_NE(read("out.txt").find("--tolerance"), std::string::npos);
    EXPECT_EQ(run("curve --help"), 0);
    EXPECT_NE(read("out.txt").find("SCORELOG"), std::string::npos);
    // Only a status other than 0 is required, leaving the exact value open.
    EXPECT_NE(run(""), 0);
    // The directory is new for each test and no log is written in this one, so the file is sure to
    // be absent.
    EXPECT_NE(run("curve " + (directory / "absent.log").string()), 0);
    EXPECT_NE(read("err.txt").find("cannot open"), std::string::npos);
}

}  // namespace
