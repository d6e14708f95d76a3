// Number text shared by every console line and text file of the program: integers in plain decimal,
// doubles in the shortest text that reads back as the same double.
#pragma once

#include <concepts>
#include <string>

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

}  // namespace stakka
