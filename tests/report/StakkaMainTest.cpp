// The stakka program as a user runs it: its subcommands from the command line, their exit status,
// what they print and the picture they leave behind, and the answer to every kind of bad command
// line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell and judges it by exit status, captured output and the
// picture file. Each test writes its input into the scratch directory, calls run() and then looks
// at the streams through read(). Because every run() redirects into the same two files, read()
// shows the latest run only and has to be called before the next one. The scratch directory is
// also the working directory while the fixture lives, so the program starts there. The directory
// member copies its path from scratch and must stay declared after it.
class StakkaMainTest : public ::testing::Test {
  protected:
    // Runs the program with the arguments; standard output and error go to files in directory.
    int run(const std::string& arguments) {
        const std::string command = std::string(STAKKA_PROGRAM) + " " + arguments + " >" +
                                    (directory / "out.txt").string() + " 2>" +
                                    (directory / "err.txt").string();
        // Returns once the shell has finished, so both output files are complete when a test reads
        // them.
        const int status = std::system(command.c_str());
        // Unpacks the exit status from the wait status. The -1 for a shell that did not exit
        // normally cannot be mistaken for a real status, as those run from 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string read(const char* name) const { return stakka::testing::fileText(directory / name); }

    stakka::testing::ScratchDirectory scratch;
    const fs::path directory = scratch.path;
};

TEST_F(StakkaMainTest, CurveReadsADamagedLogTablesBothRunsAndWritesThePicture) {
    const std::string header =
        "\nMon Mar 02 10:00:00 CET 2026\n\nExtendableContour\nZanthSarsaPlayer\nALPHA\t0.2\n"
        "GAMMA\t0.8\nGame\t\tHeight\n\n";
    {
        // The inner block closes the stream, which flushes the log to disk before the program
        // opens it.
        std::ofstream log(directory / "scores.log");
        log << "1\t\t900\n" << header << "1\t\t800\n2\t\t700\nnot a game\n3\t\t600\n";
    }
    const fs::path picture = directory / "curve.svg";
    // Damage in the log is not an error: the program must still exit with 0, having warned on
    // standard error.
    ASSERT_EQ(run("curve " + (directory / "scores.log").string() + " -o " + picture.string()), 0)
        << read("err.txt");

    const std::string errors = read("err.txt");
    EXPECT_NE(errors.find("scores.log:1: game line before any header"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("scores.log:13: skipped"), std::string::npos) << errors;
    const std::string out = read("out.txt");
    EXPECT_NE(out.find("run 1: 1 games from line 1, without a header"), std::string::npos) << out;
    EXPECT_NE(out.find("run 2: 3 games from line 3"), std::string::npos) << out;
    EXPECT_GT(fs::file_size(picture), 0u);
}

TEST_F(StakkaMainTest, OptimumPrintsTheThreePoliciesAndTheIteration) {
    ASSERT_EQ(run("optimum"), 0) << read("err.txt");
    const std::string out = read("out.txt");
    // The last fragment appears only if the iteration reports that it converged, so this also
    // checks the default tolerance.
    for (const char* expected : {"Board codes reachable from the empty well: ", "optimal ",
                                 "fewest rows now", "uniformly random", "iterations, converged"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    }
}

// One command line with its expected outcome. In the table below, status 0 goes with text on
// standard output, 2 with a command line that is rejected, and 1 with a valid command line whose
// log cannot be opened.
struct CommandLineCase {
    const char* name;
    std::string arguments;  // "@" stands for the test's scratch folder
    int status;
    const char* stream;    // "out.txt" or "err.txt"
    const char* expected;  // text that stream must hold
};

TEST_F(StakkaMainTest, CommandLinesGiveTheirStatusAndOneClearLine) {
    {
        // A real log has to exist for the case of the zero window, so that the window is the only
        // thing wrong there.
        std::ofstream log(directory / "scores.log");
        log << "1\t\t900\n2\t\t800\n";
    }
    // Values such as nan and inf are tried besides abc because they can parse as floating-point
    // numbers, and nan makes every ordered comparison false, so a plain test for "not above 0"
    // would let it through.
    const std::vector<CommandLineCase> cases{
        {"version", "--version", 0, "out.txt", "stakka " STAKKA_VERSION "\n"},
        {"optimum help", "optimum --help", 0, "out.txt", "--tolerance"},
        {"curve help", "curve --help", 0, "out.txt", "RUN"},
        {"no subcommand", "", 2, "err.txt", "subcommand"},
        {"unknown subcommand", "frobnicate", 2, "err.txt", "unknown subcommand \"frobnicate\""},
        {"unknown flag", "optimum --fast", 2, "err.txt", "--fast"},
        {"tolerance not a number", "optimum --tolerance abc", 2, "err.txt", "--tolerance"},
        {"tolerance nan", "optimum --tolerance nan", 2, "err.txt", "finite number greater than 0"},
        {"tolerance infinite", "optimum --tolerance inf", 2, "err.txt", "--tolerance"},
        {"tolerance negative", "optimum --tolerance -1", 2, "err.txt", "--tolerance"},
        {"curve without input", "curve", 2, "err.txt", "RUN"},
        {"window zero", "curve @/scores.log --window 0", 2, "err.txt", "--window"},
        {"absent log", "curve @/absent.log -o @/c.svg", 1, "err.txt", "cannot open"},
    };
    for (const CommandLineCase& c : cases) {
        std::string arguments = c.arguments;
        // Replaces each "@", as the case of the absent log has two. The search starts over from
        // the front, so the directory's path must not contain "@" itself.
        for (auto at = arguments.find('@'); at != std::string::npos; at = arguments.find('@')) {
            arguments.replace(at, 1, directory.string());
        }
        // The error output is shown on failure even for cases that expect standard output, since
        // it usually holds the reason.
        EXPECT_EQ(run(arguments), c.status) << c.name << "\n" << read("err.txt");
        const std::string text = read(c.stream);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << "\n" << text;
    }
}

}  // namespace
