// A table of doubles in NumPy's .npy format, version 1.0, as numpy.load reads it without help:
// the magic "\x93NUMPY", the version bytes 1 and 0, a little-endian 16-bit header length, the
// header (a Python dictionary literal: {'descr': '<f8', 'fortran_order': False, 'shape': (...), }
// padded with spaces and ended by a newline so that the data starts at a multiple of 64 bytes),
// then the values as little-endian IEEE 754 doubles in C order (the last index varies fastest).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stakka {

class NpyFile {
  public:
    // A table learner's table in a seed's folder.
    static constexpr const char* TABLE_NAME = "table.npy";

    struct Array {
        std::vector<std::int64_t> shape;
        std::vector<double> values;
    };

    // The bytes of the file for values of that shape (their count the product of its extents).
    static std::string encode(std::span<const std::int64_t> shape, std::span<const double> values);
    // The array a file's bytes hold, or none with why in problem: not the format above (another
    // version, another type than '<f8', Fortran order, a shape whose extents do not multiply to
    // the data's length).
    static std::optional<Array> decode(std::string_view bytes, std::string& problem);
    // decode() of a regular file's content; a file that cannot be read is a problem too.
    static std::optional<Array> read(const std::filesystem::path& path, std::string& problem);
};

}  // namespace stakka
