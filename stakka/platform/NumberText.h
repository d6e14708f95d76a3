// Number text shared by every console line and text file of the program: integers in plain decimal,
// doubles in the shortest text that reads back as the same double.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace stakka {

// Shortest round-trip text with at least one digit after the point ("0.2", "1.0", "-100.0").
// Magnitudes below 1.0E-3 or from 1.0E7 up use scientific form: one digit before the point, at
// least one after, "E" and the exponent without "+" ("1.0E-5"). Zero is "0.0" (or "-0.0"), and the
// special values are "NaN", "Infinity" and "-Infinity".
std::string numberText(double value);

// Any integer type, signed or unsigned and of any width; a bool is not a number here.
template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

// Plain decimal with a leading "-" when negative. One template for every integer type, so that no
// integer argument goes to the double overload or finds two candidates.
template <Integer Value>
std::string numberText(Value value) {
    return std::to_string(value);
}

// A count and its noun, in the plural ("s" added) for any count but one: "1 game", "0 games",
// "2 seeds".
template <Integer Value>
std::string countText(Value count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// The integer that the whole text spells in plain decimal, with a leading "-" only for a signed
// type; nothing for an empty text, any other character (spaces and "+" included) or a value
// outside the type's range.
template <Integer Value>
std::optional<Value> parseNumber(std::string_view text) {
    Value value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The double that the whole text spells in decimal, correctly rounded: an optional "-", digits
// with an optional point and an optional exponent ("2", "-0.25", "1.5e-3"), or "inf", "infinity"
// and "nan" in any case. Nothing for an empty text, any other character (spaces, "+" and
// hexadecimal included) or a magnitude beyond the largest double.
std::optional<double> parseReal(std::string_view text);

}  // namespace stakka
