// Number text shared by every console line and text file of the program: integers in plain decimal,
// doubles in the shortest text that reads back as the same double.
#pragma once

#include <string>

namespace stakka {

// Plain decimal with a leading "-" when negative.
std::string numberText(long long value);

// Shortest round-trip text with at least one digit after the point ("0.2", "1.0", "-100.0").
// Magnitudes below 1.0E-3 or from 1.0E7 up use scientific form: one digit before the point, at
// least one after, "E" and the exponent without "+" ("1.0E-5"). Zero is "0.0" (or "-0.0"), and the
// special values are "NaN", "Infinity" and "-Infinity".
std::string numberText(double value);

// Keeps int, long and friends away from the double overload.
inline std::string numberText(int value) { return numberText(static_cast<long long>(value)); }

}  // namespace stakka
