// The trainer program end to end: started in a scratch directory with arguments it must ignore,
// it writes the score log's header and game lines while it trains, and it is stopped by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/PlayerHarness.h"

extern char** environ;

namespace stakka {
namespace {

using namespace std::chrono_literals;
using testing::fileText;
using testing::linesOf;
using testing::ScratchDirectory;

// A child process that is stopped, if it still runs, when the object goes.
class Trainer {
  public:
    Trainer() {
        std::string program = STAKKA_TRAINER;
        std::string ignored = "--games=3";
        std::array<char*, 3> argv{program.data(), ignored.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "console.txt",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "errors.txt",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int failed =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) pid = -1;
    }
    ~Trainer() { stop(); }
    Trainer(const Trainer&) = delete;
    Trainer& operator=(const Trainer&) = delete;

    bool running() const {
        if (pid <= 0) return false;
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }
    // Sends SIGTERM and returns the signal that ended the process (0 if it was not running).
    int stop() {
        if (pid <= 0) return 0;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    pid_t pid = -1;
};

TEST(WindowlessTrainerTest, LogsEveryFinishedGameAndRunsUntilStopped) {
    ScratchDirectory scratch;
    const std::string log = "ExtendableContourZanthSarsaPlayerscores.log";
    Trainer trainer;
    ASSERT_GT(trainer.pid, 0);

    const auto deadline = std::chrono::steady_clock::now() + 300s;
    std::vector<std::string> lines;
    while (std::chrono::steady_clock::now() < deadline) {
        lines = linesOf(fileText(log));
        if (lines.size() >= 11) break;  // the header and two whole game lines
        ASSERT_TRUE(trainer.running()) << "the trainer ended by itself";
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(lines.size(), 11U) << "no game finished in time";

    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(R"(\w{3} \w{3} \d{2} \d{2}:\d{2}:\d{2} \S+ \d{4})")))
        << lines[1];
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "ExtendableContour");
    EXPECT_EQ(lines[4], "ZanthSarsaPlayer");
    EXPECT_EQ(lines[5], "ALPHA\t0.2");
    EXPECT_EQ(lines[6], "GAMMA\t0.8");
    EXPECT_EQ(lines[7], "Game\t\tHeight");
    EXPECT_EQ(lines[8], "");
    EXPECT_TRUE(std::regex_match(lines[9], std::regex(R"(1\t\t\d+)"))) << lines[9];
    EXPECT_TRUE(std::regex_match(lines[10], std::regex(R"(2\t\t\d+)"))) << lines[10];

    EXPECT_TRUE(trainer.running());
    EXPECT_EQ(trainer.stop(), SIGTERM);
    EXPECT_EQ(fileText("errors.txt"), "");
}

}  // namespace
}  // namespace stakka
