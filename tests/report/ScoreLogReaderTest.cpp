// Reading score logs as the trainer appends them, intact and damaged.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "stakka/report/ScoreLogReader.h"

namespace stakka {
namespace {

std::string header(const std::string& date) {
    return "\n" + date +
           "\n\nExtendableContour\nZanthSarsaPlayer\nALPHA\t0.2\nGAMMA\t0.8\nGame\t\tHeight\n\n";
}

// Goes through the stream overload, so only the test of an unreadable file touches the file
// system.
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
    EXPECT_EQ(log.runs[0].games.size(), 3u);
    EXPECT_FALSE(log.runs[1].headerMissing);
    EXPECT_EQ(log.runs[1].games.size(), 2u);

    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[0].line, 1);
    EXPECT_NE(log.messages[0].text.find("before any header"), std::string::npos)
        << log.messages[0].text;
    EXPECT_EQ(log.messages[1].line, 3);
    // The message quotes the damaged line with its tabs written as backslash and t, which keeps
    // them visible.
    EXPECT_NE(log.messages[1].text.find("\"2\\t\\tabc\""), std::string::npos)
        << log.messages[1].text;
    EXPECT_EQ(log.messages[2].line, 16);
    EXPECT_NE(log.messages[2].text.find("skipped"), std::string::npos) << log.messages[2].text;
}

TEST(ScoreLogReaderTest, DamageAroundHeadersAndNumberingIsNamed) {
    // Here messageLine and says describe the last message of a log; earlier ones may exist and are
    // not checked.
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
        // Has to be fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(log.messages.empty());
        const LogMessage& last = log.messages.back();
        EXPECT_EQ(last.line, c.messageLine) << last.text;
        EXPECT_NE(last.text.find(c.says), std::string::npos) << last.text;
    }
}

TEST(ScoreLogReaderTest, UnreadableFileGivesOneMessageAndNoRuns) {
    const ScoreLog log =
        ScoreLogReader::readFile("/nonexistent/ExtendableContourZanthSarsaPlayerscores.log");
    EXPECT_TRUE(log.runs.empty());
    // A failure to open comes back as an ordinary message, so callers handle it like damage in the
    // log.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].text.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace stakka
