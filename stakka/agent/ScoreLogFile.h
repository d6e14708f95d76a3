// Appending to the score log so that a reader never meets half a line: each call's text goes to
// the file in one write, a failed write is taken back, and a fragment that an earlier writer left
// without its line feed (a kill or a full disk in the middle of a write) is cut off before
// anything follows it, so that the next text can never complete it into a plausible game line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace stakka {

class ScoreLogFile {
  public:
    enum class Status {
        ok,
        openFailed,   // the file could not be opened for appending (a folder of that name, say)
        writeFailed,  // it opened, but the text could not be written in full, or closing failed
    };

    struct AppendResult {
        Status status = Status::ok;
        // Bytes of an unfinished last line removed before appending (0: the file ended with a
        // line feed, was empty or new, or is not a regular file).
        std::uint64_t cutBytes = 0;
    };

    // Opens path for appending (creating it with the mode the umask gives a new file), cuts an
    // unfinished last line back to the last line feed, appends text with one write and closes
    // the file. Other appenders through this function are held off (an exclusive lock on the
    // file) from the check to the end of the write. On a write that fails or stops short, a
    // regular file is cut back to its length before the call, so the text is either appended
    // whole or not at all. A FIFO is written only while it has a reader; without one the call
    // does not wait and answers openFailed.
    static AppendResult append(const std::filesystem::path& path, std::string_view text);
    // append, with the player's reports on standard error: the bytes of an unfinished last line
    // that were cut, and "Missing Class" when the text could not be appended. True when it was.
    static bool appendReporting(const std::filesystem::path& path, std::string_view text);
};

}  // namespace stakka
