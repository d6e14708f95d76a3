// Reading score logs as the trainer appends them, intact and damaged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "stakka/analysis/ScoreLogReader.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

std::string header(const std::string& date) {
    return "\n" + date +
           "\n\nExtendableContour\nZanthSarsaPlayer\nALPHA\t0.2\nGAMMA\t0.8\nGame\t\tHeight\n\n";
}

ScoreLog readText(const std::string& text) {
    std::istringstream in(text);
    return ScoreLogReader::read(in);
}

TEST(ScoreLogReaderTest, TwoRunsWithHeadersAreReadWithoutMessages) {
    const ScoreLog log = readText(header("Mon Mar 02 10:00:00 CET 2026") + "1\t\t37\n2\t\t41\n" +
                                  header("Tue Mar 03 11:30:00 CET 2026") + "1\t\t30\n");
    EXPECT_TRUE(log.messages.empty());
    ASSERT_EQ(log.runs.size(), 2u);
    EXPECT_EQ(log.runs[0].date, "Mon Mar 02 10:00:00 CET 2026");
    EXPECT_EQ(log.runs[0].gameLabel, "ExtendableContour");
    EXPECT_EQ(log.runs[0].playerLabel, "ZanthSarsaPlayer");
    // A run starts at its date, not at the blank line before it.
    EXPECT_EQ(log.runs[0].firstLine, 2);
    ASSERT_EQ(log.runs[0].games.size(), 2u);
    EXPECT_EQ(log.runs[0].games[1].game, 2);
    EXPECT_EQ(log.runs[0].games[1].score, 41);
    EXPECT_EQ(log.runs[0].games[1].line, 11);
    EXPECT_FALSE(log.runs[1].headerMissing);
    EXPECT_EQ(log.runs[1].date, "Tue Mar 03 11:30:00 CET 2026");
    ASSERT_EQ(log.runs[1].games.size(), 1u);
    EXPECT_EQ(log.runs[1].games[0].score, 30);
}

TEST(ScoreLogReaderTest, MissingHeaderAndMalformedLineAreReportedByLineAndSkipped) {
    // Line 1-2: games of a run whose header was lost; line 3: damage; then a proper run, whose
    // last line was cut off while it was written.
    const std::string text = "1\t\t500\n2\t\t480\n2\t\tabc\n3\t\t470\n" +
                             header("Wed Mar 04 09:00:00 CET 2026") + "1\t\t60\n2\t\t55\n3\t\t";
    const ScoreLog log = readText(text);

    ASSERT_EQ(log.runs.size(), 2u);
    EXPECT_TRUE(log.runs[0].headerMissing);
    EXPECT_EQ(log.runs[0].firstLine, 1);
    // Games 1, 2 and 3 count. The damaged line between 2 and 3 is dropped without ending the run,
    // and since 3 still follows 2, no gap is reported.
    EXPECT_EQ(log.runs[0].games.size(), 3u);
    EXPECT_FALSE(log.runs[1].headerMissing);
    EXPECT_EQ(log.runs[1].games.size(), 2u);

    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[0].line, 1);
    EXPECT_NE(log.messages[0].text.find("before any header"), std::string::npos)
        << log.messages[0].text;
    EXPECT_EQ(log.messages[1].line, 3);
    // A quoted line shows each tab as a backslash and a t, hence the doubled backslashes in the
    // text searched for.
    EXPECT_NE(log.messages[1].text.find("\"2\\t\\tabc\""), std::string::npos)
        << log.messages[1].text;
    EXPECT_EQ(log.messages[2].line, 16);
    EXPECT_NE(log.messages[2].text.find("skipped"), std::string::npos) << log.messages[2].text;
}

TEST(ScoreLogReaderTest, DamageAroundHeadersAndNumberingIsNamed) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t runs;
        int messageLine;
        const char* says;
    };
    const Case cases[] = {
        {"restart without a header starts a run", header("d") + "1\t\t5\n2\t\t6\n1\t\t7\n", 2, 12,
         "without a header"},
        {"gap in the numbering", header("d") + "1\t\t5\n3\t\t6\n", 1, 11, "game 2 was expected"},
        {"heading without the lines before it", "Game\t\tHeight\n1\t\t5\n", 1, 1,
         "header incomplete"},
        {"stray text before a header is not part of it",
         "1\t\t5\nhello\n" + header("d") + "1\t\t4\n", 2, 2, "\"hello\""},
        {"windows line ends are fine, a negative game is not", header("d") + "1\t\t5\r\n-1\t\t2\n",
         1, 11, "skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreLog log = readText(c.text);
        EXPECT_EQ(log.runs.size(), c.runs);
        ASSERT_FALSE(log.messages.empty());
        const LogMessage& last = log.messages.back();
        EXPECT_EQ(last.line, c.messageLine) << last.text;
        EXPECT_NE(last.text.find(c.says), std::string::npos) << last.text;
    }
}

TEST(ScoreLogReaderTest, UnreadableFileGivesOneMessageAndNoRuns) {
    const ScoreLog log =
        ScoreLogReader::readFile("/nonexistent/ExtendableContourZanthSarsaPlayerscores.log");
    // The failure arrives as a message in the returned log, not as an exception.
    EXPECT_TRUE(log.runs.empty());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].text.find("cannot open"), std::string::npos);
}

TEST(ScoreLogReaderTest, HostileInputsAreReadSafelyAndQuotedHarmlessly) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t runs;
        const char* says;  // in the last message
    };
    // The nul case passes its length, 13, because a string built from the literal alone would end
    // at the nul. The large score is above 2147483647, the highest signed 32-bit value, and must
    // be skipped, not wrapped into a wrong score.
    const std::vector<Case> cases{
        {"terminal escapes in a skipped line", "\x1b]0;owned\x07\x1b[2J\n1\t\t3\n", 1,
         "game line before any header"},
        {"a megabyte line", std::string(1 << 20, 'x') + "\n", 0, "xxx..."},
        {"nul bytes", std::string("1\t\t3\0garbage\n", 13), 0, "\\x00garbage"},
        {"score past 32 bits", header("d") + "1\t\t99999999999\n", 1, "skipped"},
        {"a header's labels with escapes",
         "\n\x1b[31mdate\n\nA\nB\nALPHA\t1\nGAMMA\t1\nGame\t\tHeight\n1\t\t2\n", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreLog log = readText(c.text);
        EXPECT_EQ(log.runs.size(), c.runs);
        for (const LogMessage& message : log.messages) {
            // This holds for the megabyte line too: its message quotes only a piece, followed by
            // dots.
            EXPECT_LT(message.text.size(), 400u);
            for (const char ch : message.text) {
                // Where char is signed, bytes from 0x80 up are negative and would count as below
                // 0x20 without the cast. Tab and line feed are refused as well, so a message stays
                // on one line.
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
                    << static_cast<int>(ch);
            }
        }
        // An empty text means that the case need not give a message at all.
        if (*c.says != '\0') {
            ASSERT_FALSE(log.messages.empty());
            EXPECT_NE(log.messages.back().text.find(c.says), std::string::npos)
                << log.messages.back().text;
        }
    }
}

TEST(ScoreLogReaderTest, BinaryFixturesGiveMessagesNotGames) {
    for (const char* name : {"table-full.bin", "specials.bin", "truncated.bin", "string.bin"}) {
        SCOPED_TRACE(name);
        const ScoreLog log =
            ScoreLogReader::readFile(std::string(STAKKA_TEST_DATA) + "/object-stream/" + name);
        // Games are summed over the runs because the test leaves open how many runs such bytes
        // give.
        std::size_t games = 0;
        for (const ScoreRun& run : log.runs) {
            games += run.games.size();
        }
        EXPECT_EQ(games, 0u);
        EXPECT_LE(log.messages.size(), ScoreLogReader::MESSAGELIMIT);
    }
}

TEST(ScoreLogReaderTest, ManyDamagedLinesKeepABoundedListOfMessages) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += "1\t\t5\n";  // every line restarts a run without a header
    }
    const ScoreLog log = readText(text);
    // The first line has no header before it and each later one repeats game 1, so every line
    // gives one run and one message. Runs are all kept; messages past the limit are only counted.
    EXPECT_EQ(log.runs.size(), 3000u);
    EXPECT_EQ(log.messages.size(), ScoreLogReader::MESSAGELIMIT);
    EXPECT_EQ(log.unlistedMessages, 3000 - static_cast<std::int64_t>(ScoreLogReader::MESSAGELIMIT));
}

TEST(ScoreLogReaderTest, PipeIsReadToItsEnd) {
    const testing::ScratchDirectory scratch;
    const std::string fifo = (scratch.path / "log").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so the writer needs its own thread. The
    // temporary stream closes at the end of the statement, which gives the reader its end of file.
    std::thread writer([&] { std::ofstream(fifo) << header("d") << "1\t\t7\n2\t\t8\n"; });
    const ScoreLog log = ScoreLogReader::readFile(fifo);
    // The join comes before the ASSERT, which leaves the test on failure: destroying a thread that
    // is still joinable ends the program.
    writer.join();
    ASSERT_EQ(log.runs.size(), 1u);
    EXPECT_EQ(log.runs[0].games.size(), 2u);
}

}  // namespace
}  // namespace stakka

namespace stakka {
namespace {

TEST(ScoreLogReaderTest, ATornLastGameLineIsNotAGame) {
    // "3\t\t47" is what a write cut short leaves of "3\t\t470".
    const ScoreLog log =
        readText(header("Wed Mar 04 09:00:00 CET 2026") + "1\t\t60\n2\t\t55\n3\t\t47");
    ASSERT_EQ(log.runs.size(), 1u);
    // 47 would pass as a score, so the missing line feed is the only sign that the line was cut.
    EXPECT_EQ(log.runs[0].games.size(), 2u);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].line, 12);
    EXPECT_NE(log.messages[0].text.find("no line feed"), std::string::npos) << log.messages[0].text;
}

TEST(ScoreLogReaderTest, EndlessDamageIsReportedInOrderAndHeadersAfterItStillCount) {
    // Many lines that are not games, one very long: each is said at its line, and a header and
    // games after them read as usual.
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "noise " + std::to_string(i) + "\n";
    text += std::string(1 << 20, 'x') + "\n";
    const ScoreLog log = readText(text + header("Thu Mar 05 09:00:00 CET 2026") + "1\t\t60\n");
    ASSERT_EQ(log.runs.size(), 1u);
    EXPECT_EQ(log.runs[0].date, "Thu Mar 05 09:00:00 CET 2026");
    EXPECT_EQ(log.runs[0].games.size(), 1u);
    ASSERT_EQ(log.messages.size(), ScoreLogReader::MESSAGELIMIT);
    // The list keeps the earliest messages: noise line i, counted from 0, stands on line i + 1.
    for (std::size_t i = 0; i < log.messages.size(); ++i) {
        EXPECT_EQ(log.messages[i].line, static_cast<std::int64_t>(i) + 1);
    }
    // The 3000 noise lines and the long one make 3001 messages; the header and its game add none.
    EXPECT_EQ(log.unlistedMessages, 3001 - static_cast<std::int64_t>(ScoreLogReader::MESSAGELIMIT));
}

}  // namespace
}  // namespace stakka
