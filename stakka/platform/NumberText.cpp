// Number text built on std::to_chars, whose shortest form gives the round-trip digits we need;
// only the layout (".0", "E", no "+" and no leading exponent zeros) is ours.
#include "stakka/platform/NumberText.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace stakka {

namespace {

using Buffer = std::array<char, 64>;

std::string_view toText(Buffer& buffer, double value, std::chars_format format) {
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

// Scientific text with two significant digits, correctly rounded, when it reads back as value.
bool twoDigitText(Buffer& buffer, double value, std::string_view& text) {
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, 1);
    const auto back =
        parseReal({buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())});
    if (!back || *back != value) return false;
    text = {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
    return true;
}

}  // namespace

std::optional<double> parseReal(std::string_view text) {
    if (text.empty()) return std::nullopt;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
#else
    // A standard library without from_chars for doubles: strtod, which rounds correctly, on the
    // forms that from_chars accepts. The program never changes the C locale, so the point is ".".
    const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() ||
        !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.' ||
          digits.front() == 'i' || digits.front() == 'I' || digits.front() == 'n' ||
          digits.front() == 'N'))
        return std::nullopt;
    if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return std::nullopt;
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string copy(text);
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &stop);
    if (stop != copy.c_str() + copy.size()) return std::nullopt;
    if (errno == ERANGE && std::isinf(value)) return std::nullopt;
    return value;
#endif
}

std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    const double magnitude = std::fabs(value);
    const bool plain = magnitude >= 1.0e-3 && magnitude < 1.0e7;
    Buffer buffer{};
    std::string_view text =
        toText(buffer, value, plain ? std::chars_format::fixed : std::chars_format::scientific);

    if (plain) {
        std::string out(text);
        if (out.find('.') == std::string::npos) out += ".0";
        return out;
    }

    // A single significant digit ("5e-324") still prints as two ("5.0E-324"). Of the two-digit
    // texts that read back, the one nearest the exact value is taken; it differs from "d.0" only
    // deep in the subnormals, where the smallest one, 4.94...E-324, prints as "4.9E-324".
    Buffer nearer{};
    if (text.find('.') == std::string_view::npos) twoDigitText(nearer, value, text);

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
