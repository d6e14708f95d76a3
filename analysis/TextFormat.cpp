// snprintf into a buffer large enough for any double in either notation.
#include "stakka/analysis/TextFormat.h"

#include <cstdio>

namespace stakka {

namespace {

// The star in the pattern takes decimals as the precision. The largest double has 309 digits
// before the point, which leaves room for about 200 decimals; snprintf cuts off anything longer.
std::string printed(const char* pattern, int decimals, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, decimals, value);
    return buffer;
}

}  // namespace

std::string fixedText(double value, int decimals) { return printed("%.*f", decimals, value); }

std::string scientificText(double value, int decimals) { return printed("%.*e", decimals, value); }

std::string printableText(std::string_view text, std::size_t limit) {
    constexpr const char* HEX = "0123456789abcdef";
    std::string out;
    // The limit counts input bytes, not output characters, so escapes can make the result longer
    // than limit.
    const std::size_t shown = text.size() > limit ? limit : text.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            // Doubling the backslash keeps a literal \t in the text distinct from an escaped tab.
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (shown < text.size()) {
        out += "...";
    }
    return out;
}

}  // namespace stakka
