// Number and text formatting shared by the printed tables and messages: fixed and
// scientific notation with a stated number of decimals, text from files made safe to echo, and
// the columns of printed tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stakka {

// value with the given number of decimals ("%.*f").
std::string fixedText(double value, int decimals);
// value in scientific notation with the given number of decimals ("%.*e").
std::string scientificText(double value, int decimals);

// text as it may be shown on a terminal: tab as \t, other control bytes (below 0x20, and 0x7f) as
// \xHH, a backslash as \\; valid UTF-8 kept as it is, but for the C1 controls (U+0080 to U+009F,
// which terminals obey), whose bytes are escaped as \xHH like any byte that is not valid UTF-8;
// cut after limit bytes of the input, the cut marked with "...".
std::string printableText(std::string_view text, std::size_t limit = 200);
// text as printableText shows it, but a text of more than limit bytes keeps its start and its
// end, "..." between (about a third from the start, the rest from the end, cut between UTF-8
// sequences), so that values that differ at their end, such as paths, still read apart.
std::string shortenedText(std::string_view text, std::size_t limit);
// A time span for people: "42 s", "3 min 5 s", "2 h 10 min" (rounded to whole seconds).
std::string durationText(double seconds);
// text padded with spaces to width, as a column of a printed table; a text as wide as its
// column, or wider, still ends with a space before the next one.
std::string paddedText(std::string text, std::size_t width);
// Ascending whole numbers as a short list, runs of consecutive ones as ranges: "3", "2, 5",
// "1-4, 7".
std::string rangesText(const std::vector<std::uint64_t>& ascending);
// text as one field of a CSV line: as it is, or quoted with its quotes doubled when it holds a
// comma, a quote or a line break.
std::string csvField(std::string_view text);

}  // namespace stakka
