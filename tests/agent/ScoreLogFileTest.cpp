// Tests of the score-log appender: what it leaves in logs that end well or with an unfinished
// line, and what it reports (and leaves behind) when the file cannot be opened or written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "stakka/agent/ScoreLogFile.h"
#include "support/FileSizeLimit.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using Status = ScoreLogFile::Status;

const std::string GAME_LINE = "5\t\t9\n";

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct EndCase {
    const char* name;
    std::string before;  // the log's content before the append
    std::string after;   // what it holds afterwards
    std::uint64_t cut;   // bytes reported as cut
};

TEST(ScoreLogFileTest, UnfinishedLastLineIsCutBeforeTheAppend) {
    const std::string longFragment(10000, '7');  // longer than a block of the backward search
    const std::string blockEnd(4095, 'x');       // with its line feed, exactly one block
    const EndCase cases[] = {
        {"empty file", "", GAME_LINE, 0},
        {"ends with a line feed", "1\t\t37\n", "1\t\t37\n" + GAME_LINE, 0},
        {"game line cut short", "1\t\t37\n2\t\t4", "1\t\t37\n" + GAME_LINE, 4},
        {"header cut short", "1\t\t37\n\nTue Dec 22", "1\t\t37\n\n" + GAME_LINE, 10},
        {"no line feed at all", "1\t\t3", GAME_LINE, 4},
        {"fragment longer than a block", "1\t\t37\n" + longFragment, "1\t\t37\n" + GAME_LINE,
         longFragment.size()},
        {"line feed at a block boundary", blockEnd + "\n" + "12", blockEnd + "\n" + GAME_LINE, 2},
    };
    testing::ScratchDirectory scratch;
    for (const EndCase& c : cases) {
        writeText("scores.log", c.before);
        const auto result = ScoreLogFile::append("scores.log", GAME_LINE);
        EXPECT_EQ(result.status, Status::ok) << c.name;
        EXPECT_EQ(result.cutBytes, c.cut) << c.name;
        EXPECT_EQ(fileText("scores.log"), c.after) << c.name;
    }
    fs::remove("scores.log");
    const auto created = ScoreLogFile::append("scores.log", GAME_LINE);
    EXPECT_EQ(created.status, Status::ok);
    EXPECT_EQ(fileText("scores.log"), GAME_LINE);
}

TEST(ScoreLogFileTest, FailedWriteLeavesTheLogAsItWas) {
    testing::ScratchDirectory scratch;
    EXPECT_EQ(ScoreLogFile::append("/dev/full", GAME_LINE).status, Status::writeFailed);

    // The limit falls inside the text: the write stops short, and the part written is taken back.
    const std::string earlier = "1\t\t37\n";
    writeText("scores.log", earlier);
    const std::string text = "\nTue Dec 22 05:22:20 UTC 2026\n\nExtendableContour\n2\t\t41\n";
    {
        const testing::FileSizeLimit limit(earlier.size() + 10);
        EXPECT_EQ(ScoreLogFile::append("scores.log", text).status, Status::writeFailed);
        EXPECT_EQ(fileText("scores.log"), earlier);
        // Already at the limit, nothing at all can be written.
        writeText("full.log", std::string(earlier.size() + 10, '\n'));
        EXPECT_EQ(ScoreLogFile::append("full.log", GAME_LINE).status, Status::writeFailed);
    }
    EXPECT_EQ(ScoreLogFile::append("scores.log", text).status, Status::ok);
    EXPECT_EQ(fileText("scores.log"), earlier + text);
}

struct OpenCase {
    const char* name;
    const char* target;
    void (*make)();
};

TEST(ScoreLogFileTest, LogsThatCannotBeOpenedAreReportedAtOnce) {
    const OpenCase cases[] = {
        {"folder of that name", "scores.log", [] { fs::create_directory("scores.log"); }},
        {"FIFO without a reader", "scores.log", [] { ASSERT_EQ(::mkfifo("scores.log", 0600), 0); }},
        {"missing folder", "missing/scores.log", [] {}},
    };
    for (const OpenCase& c : cases) {
        testing::ScratchDirectory scratch;
        c.make();
        auto appending = std::async(std::launch::async,
                                    [&c] { return ScoreLogFile::append(c.target, GAME_LINE); });
        ASSERT_EQ(appending.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << c.name << ": the append waits on the file";
        EXPECT_EQ(appending.get().status, Status::openFailed) << c.name;
    }
}

TEST(ScoreLogFileTest, FifoWithAReaderGetsTheText) {
    testing::ScratchDirectory scratch;
    ASSERT_EQ(::mkfifo("scores.log", 0600), 0);
    const int reader = ::open("scores.log", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(ScoreLogFile::append("scores.log", GAME_LINE).status, Status::ok);
    std::string received(64, '\0');
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    ASSERT_GT(got, 0);
    received.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(received, GAME_LINE);
}

}  // namespace
}  // namespace stakka
