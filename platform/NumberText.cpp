// Number text built on std::to_chars, whose shortest form is exactly the round-trip digits we need;
// only the layout (".0", "E", no "+" and no leading exponent zeros) is ours.
#include "platform/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace stakka {

std::string numberText(long long value) { return std::to_string(value); }

std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    const bool plain = magnitude >= 1.0e-3 && magnitude < 1.0e7;
    const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));

    if (plain) {
        std::string out(text);
        if (out.find('.') == std::string::npos) out += ".0";
        return out;
    }

    // Scientific text from to_chars reads like "1e-05" or "1.7976931348623157e+308".
    const std::size_t e = text.find('e');
    std::string out(text.substr(0, e));
    if (out.find('.') == std::string::npos) out += ".0";
    out += 'E';
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '-') {
        out += '-';
        exponent.remove_prefix(1);
    } else if (exponent.front() == '+') {
        exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    out += exponent;
    return out;
}

}  // namespace stakka
