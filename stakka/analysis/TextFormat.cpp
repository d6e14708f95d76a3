// snprintf into a buffer large enough for any double in either notation.
#include "stakka/analysis/TextFormat.h"

#include <cstdint>
#include <cstdio>

namespace stakka {

namespace {

// The buffer holds a sign, the 309 digits the largest double has before the point, the point, 200
// decimals and the closing zero: 1 + 309 + 1 + 200 + 1 = 512. With more decimals snprintf cuts the
// text at the buffer's end.
std::string printed(const char* pattern, int decimals, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, decimals, value);
    return buffer;
}

}  // namespace

std::string fixedText(double value, int decimals) { return printed("%.*f", decimals, value); }

std::string scientificText(double value, int decimals) { return printed("%.*e", decimals, value); }

namespace {

// The length of the valid UTF-8 sequence at the start of text that encodes a character other than
// a C1 control (U+0080 to U+009F, which terminals obey as commands); 0 for anything else.
std::size_t printableSequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // C0 and C1 could only begin overlong forms, and F5 upward would pass U+10FFFF, so neither
    // counts as a lead byte. The mask keeps the bits of the code that the lead carries.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u) return 0;
        // Six bits come from each continuation byte: C3 A9 gives 3 from the lead, then 3 << 6 |
        // 0x29 = 0xE9.
        code = (code << 6) | (next & 0x3Fu);
    }
    // Indexed by length, the smallest code that needs that many bytes. E0 80 AF decodes to 0x2F,
    // below the 0x800 of three bytes, and is refused as overlong.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        (code >= 0x80 && code <= 0x9F)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string printableText(std::string_view text, std::size_t limit) {
    constexpr const char* HEX = "0123456789abcdef";
    std::string out;
    const std::size_t shown = text.size() > limit ? limit : text.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // The view ends at the cut, so a sequence split by the limit is not recognised and its
            // bytes come out as \xHH instead of as half a character.
            if (const std::size_t length = printableSequence(text.substr(i, shown - i))) {
                out.append(text.substr(i, length));
                i += length - 1;
                continue;
            }
        }
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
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

std::string shortenedText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit || limit < 6) return printableText(text, limit);
    const auto continues = [&](std::size_t at) {
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80;
    };
    // Room for the dots comes off first: a limit of 20 keeps 17 bytes, 5 from the start and 12
    // from the end. The two loops below then widen the gap until neither cut splits a sequence.
    // Both pieces stay shorter than limit, so printableText adds no dots of its own.
    const std::size_t kept = limit - 3;
    std::size_t headEnd = kept / 3;
    std::size_t tailStart = text.size() - (kept - headEnd);
    while (headEnd > 0 && continues(headEnd)) --headEnd;
    while (continues(tailStart)) ++tailStart;
    return printableText(text.substr(0, headEnd), limit) + "..." +
           printableText(text.substr(tailStart), limit);
}

std::string paddedText(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.resize(width, ' ');
    } else {
        text += ' ';
    }
    return text;
}

std::string rangesText(const std::vector<std::uint64_t>& ascending) {
    std::string text;
    for (std::size_t i = 0; i < ascending.size();) {
        // Equal neighbours do not extend a run: 3, 3, 4 gives "3, 3-4".
        std::size_t last = i;
        while (last + 1 < ascending.size() && ascending[last + 1] == ascending[last] + 1) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(ascending[i]);
        if (last != i) {
            text += '-';
            text += std::to_string(ascending[last]);
        }
        i = last + 1;
    }
    return text;
}

std::string durationText(double seconds) {
    // Rounding comes before the unit is chosen, so 59.6 reads "1 min 0 s" and not "60 s".
    const long whole = static_cast<long>(seconds + 0.5);
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600) {
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    }
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace stakka
