// Appending whole lines to the score log with POSIX calls: one O_APPEND write per call, checked,
// with the file locked against other appenders while its end is inspected and written.
#include "stakka/agent/ScoreLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iostream>

#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// The length the file should be cut back to so that it ends with a line feed (or is empty):
// one past the last line feed, found by reading backwards in blocks.
off_t endOfLastLine(int fd, off_t size) {
    std::array<char, 4096> block{};
    off_t end = size;
    while (end > 0) {
        const off_t start =
            end > static_cast<off_t>(block.size()) ? end - static_cast<off_t>(block.size()) : 0;
        const auto length = static_cast<std::size_t>(end - start);
        const ssize_t got = ::pread(fd, block.data(), length, start);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(length)) return size;  // unreadable: no cut
        for (std::size_t i = length; i-- > 0;) {
            if (block[i] == '\n') return start + static_cast<off_t>(i) + 1;
        }
        end = start;
    }
    return 0;
}

}  // namespace

ScoreLogFile::AppendResult ScoreLogFile::append(const std::filesystem::path& path,
                                                std::string_view text) {
    AppendResult result;
    // Read access is for the check of the last line; a log that may only be written is appended
    // to unchecked. Non-blocking only for the open, so that a FIFO without a reader fails instead
    // of waiting.
    constexpr int how = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | how, 0666);
    bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | how, 0666);
    struct stat status {};
    if (fd >= 0 && readable && ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        // Opened for reading too, a FIFO never lacks a reader: its text would wait in the pipe
        // and vanish with this descriptor. Write-only, it opens only while a reader is there.
        ::close(fd);
        fd = ::open(path.c_str(), O_WRONLY | how, 0666);
        readable = false;
    }
    if (fd < 0) {
        result.status = Status::openFailed;
        return result;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    off_t before = 0;
    if (regular) {
        // Without the lock (a file system that has none) the append still goes ahead.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (::fstat(fd, &status) == 0) before = status.st_size;
        char last = '\n';
        if (readable && before > 0 && (::pread(fd, &last, 1, before - 1) != 1 || last != '\n')) {
            // Text appended after the fragment would complete it, so nothing is written to a
            // file whose fragment cannot be cut (an append-only file, say).
            const off_t kept = endOfLastLine(fd, before);
            if (kept >= before || ::ftruncate(fd, kept) != 0) {
                ::close(fd);
                result.status = Status::writeFailed;
                return result;
            }
            result.cutBytes = static_cast<std::uint64_t>(before - kept);
            before = kept;
        }
    }

    ssize_t written = -1;
    do {
        written = ::write(fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    bool complete = written == static_cast<ssize_t>(text.size());
    if (!complete && regular) (void)::ftruncate(fd, before);
    // Closing also releases the lock. Some file systems report a failed write only here.
    complete = ::close(fd) == 0 && complete;
    if (!complete) result.status = Status::writeFailed;
    return result;
}

bool ScoreLogFile::appendReporting(const std::filesystem::path& path, std::string_view text) {
    const AppendResult result = append(path, text);
    if (result.cutBytes > 0) {
        std::cerr << "Cut an unfinished last line of "
                  << numberText(static_cast<long long>(result.cutBytes)) << " bytes from "
                  << path.string() << '\n';
    }
    if (result.status != Status::ok) {
        std::cerr << "Missing Class\n";
        return false;
    }
    return true;
}

}  // namespace stakka
