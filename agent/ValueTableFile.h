// The value table on disk: the standard object-stream encoding of one array of doubles, that is a
// 4-byte stream header, a new-array record with the class descriptor of "[D", a signed 32-bit
// element count and the elements as big-endian IEEE 754 doubles. Files are read and written in one
// block each; nothing stays open between calls.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace stakka {

// Reads and writes a value table as the standard object-stream encoding of one array of doubles.
class ValueTableFile {
  public:
    enum class Status {
        ok,
        ioError,       // the caller reports "IO Exception thrown"
        missingClass,  // the caller reports "Missing Class"
    };

    struct ReadResult {
        Status status;
        std::vector<double> values;  // empty unless status is ok
    };

    // Writes the stream header, the array record and the elements to a temporary file in the
    // target's directory, flushes and closes it, and only then renames it over the target. On any
    // failure the temporary file is removed, an existing target is left as it was, and the result
    // is false. A table of more than 2^31-1 elements cannot be encoded and is refused the same way.
    static bool write(const std::string& path, std::span<const double> values);

    // Decodes one array of doubles; bytes after the last element are not read.
    // ioError: the file cannot be opened or read, the stream header is wrong, a record tag or a
    // descriptor field differs from the layout above (a wrong serial number or flags for "[D"
    // included), or the file ends early. The element count is checked against the bytes left in
    // the file before any memory is reserved, so a negative or oversized count is an ioError.
    // missingClass: a complete, well-formed array descriptor (flags 0x02, no fields, empty
    // annotation, no superclass) whose class name is not "[D", such as "[I". A descriptor with
    // fields is not an array descriptor and counts as an ioError.
    static ReadResult read(const std::string& path);
};

}  // namespace stakka
