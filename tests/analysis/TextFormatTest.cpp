// Text shown on a terminal: whatever bytes it holds, nothing in it can act as a terminal command.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stakka/analysis/TextFormat.h"

namespace stakka {
namespace {

TEST(TextFormatTest, ControlsAndInvalidBytesAreEscapedAndUtf8Kept) {
    struct Case {
        const char* name;
        std::string text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "seed-1/run.json", "seed-1/run.json"},
        {"tab, escape, delete", "a\tb\x1b[2Jc\x7f", "a\\tb\\x1b[2Jc\\x7f"},
        {"backslash", "a\\b", "a\\\\b"},
        {"letters of other scripts", "K\xc3\xa4se \xe2\x82\xac \xf0\x9f\x99\x82",
         "K\xc3\xa4se \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"C1 control, next line",
         "a\xc2\x85"
         "b",
         "a\\xc2\\x85b"},
        {"C1 control, command introducer",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        {"a lone C1 byte",
         "a\x9b"
         "2J",
         "a\\x9b2J"},
        {"Latin-1", "K\xe4se", "K\\xe4se"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"cut sequence", "\xe2\x82", "\\xe2\\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(printableText(c.text), c.shown) << c.name;
    // A sequence that the cut would split is escaped, not cut in two.
    EXPECT_EQ(printableText("ab\xc3\xa4", 3), "ab\\xc3...");
}

// A long value keeps its start and its end, so that two paths that part near their end still
// read apart; the cut never splits a UTF-8 sequence.
TEST(TextFormatTest, ShortenedTextKeepsBothEnds) {
    struct Case {
        std::string text;
        std::size_t limit;
        const char* shown;
    };
    const Case cases[] = {
        {"runs/seed-1/table.bin", 40, "runs/seed-1/table.bin"},
        {"/tmp/a-rather-long-folder-of-tables/table-one.bin", 40,
         "/tmp/a-rathe...r-of-tables/table-one.bin"},
        {"/tmp/a-rather-long-folder-of-tables/table-two.bin", 40,
         "/tmp/a-rathe...r-of-tables/table-two.bin"},
        {"ab\xc3\xa4\xc3\xa4\xc3\xa4"
         "cdefgh",
         12, "ab...cdefgh"},
        {"a\tb" + std::string(50, 'x') + "\x1b", 20, "a\\tbxx...xxxxxxxxxxx\\x1b"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortenedText(c.text, c.limit), c.shown) << c.text;
}

TEST(TextFormatTest, RunsOfNumbersReadAsRanges) {
    const struct {
        std::vector<std::uint64_t> numbers;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{3}, "3"},
        {{2, 5}, "2, 5"},
        {{1, 2, 3, 4, 7}, "1-4, 7"},
        {{1, 3, 4, 18446744073709551615u}, "1, 3-4, 18446744073709551615"},
    };
    for (const auto& c : cases) EXPECT_EQ(rangesText(c.numbers), c.text);
}

}  // namespace
}  // namespace stakka
