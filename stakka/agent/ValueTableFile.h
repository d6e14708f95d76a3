// The value table on disk: the standard object-stream encoding of one array of doubles, that is a
// 4-byte stream header, a new-array record with the class descriptor of "[D", a signed 32-bit
// element count and the elements as big-endian IEEE 754 doubles. Files are read and written in one
// block each; nothing stays open between calls.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace stakka {

// Reads and writes a value table as the standard object-stream encoding of one array of doubles.
class ValueTableFile {
  public:
    enum class Status {
        ok,
        ioError,       // the caller reports "IO Exception thrown"
        missingClass,  // the caller reports "Missing Class"
        wrongLength,   // a well-formed array of another length; the caller reports "IO Exception
                       // thrown", as for any file it cannot use
    };

    struct ReadResult {
        Status status;
        std::vector<double> values;  // empty unless status is ok
    };

    // Writes the stream header, the array record and the elements through FileReplacement: a new
    // temporary file in the target's folder, flushed to the disk and only then renamed over the
    // target, the folder flushed after it, so that after a crash the target holds either the old
    // table or the new one. The new file takes the mode (and, where permitted, the owner and
    // group) of the file it replaces; a new target gets the mode the process's umask gives a new
    // file. On any failure before the rename the temporary file is removed, an existing target is
    // left as it was, and the result is false. A folder that cannot be flushed after the rename
    // also gives false, since the new table may not survive a crash, though the target already
    // holds it. A table of more than 2^31-1 elements cannot be encoded and is refused like a
    // failed write (std::errc::value_too_large from writeNew).
    static bool write(const std::string& path, std::span<const double> values);
    // The bytes write puts in the file (for a table of at most 2^31-1 elements).
    static std::string encode(std::span<const double> values);
    // The same, but where no file of that name is: a file there, or one made there while the
    // table is written, is left alone and the answer is std::errc::file_exists.
    static std::error_code writeNew(const std::string& path, std::span<const double> values);

    // Decodes one array of exactly expectedCount doubles; bytes after the last element are not
    // read. Only a regular file is opened for reading (a FIFO or a device is refused at once,
    // without waiting on it), and nothing is reserved before the count is known to be the
    // expected one and to fit in the bytes left in the file.
    // ioError: the file is not a regular file or cannot be opened or read, the stream header is
    // wrong, a record tag or a descriptor field differs from the layout above (a wrong serial
    // number or flags for "[D" included), or the file ends before expectedCount elements.
    // missingClass: a complete, well-formed array descriptor (flags 0x02, no fields, empty
    // annotation, no superclass) whose class name is not "[D", such as "[I". A descriptor with
    // fields is not an array descriptor and counts as an ioError.
    // wrongLength: an array of doubles whose count (negative counts included) is not
    // expectedCount; its elements are not read.
    static ReadResult read(const std::string& path, std::size_t expectedCount);
};

}  // namespace stakka
