// POSIX calls throughout, so that every write, flush, close and rename has its error checked.
#include "stakka/platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "stakka/platform/RandomStream.h"

namespace stakka {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// The permission bits a file created now with mode 0666 would get: the umask, read from the
// process status without changing it (setting it to learn it would race with other threads).
// Without that line, 0600, the mode of a fresh temporary file.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                const unsigned long mask = std::stoul(line.substr(6), nullptr, 8);
                return static_cast<mode_t>(0666 & ~mask);
            } catch (const std::exception&) {
                break;
            }
        }
    }
    return 0600;
}

// The folder that holds path: what rename works within, and what must be flushed after it.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Flushes a folder's entries to the disk. A file system that cannot flush a folder says EINVAL;
// that is no failure of the write.
std::error_code syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    int result = ::fsync(fd);
    if (result != 0 && errno == EINVAL) result = 0;
    const std::error_code error = result == 0 ? std::error_code() : lastError();
    if (::close(fd) != 0 && !error) return lastError();
    return error;
}

// Writes the whole block, resuming after short writes and interruptions.
bool writeAll(int fd, std::string_view data) {
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put == 0) errno = ENOSPC;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Installs the finished temporary file under target without replacing anything there: renameat2
// where the file system has it, and otherwise a hard link, which fails just as atomically.
int installNew(const char* temporary, const char* target) {
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (::link(temporary, target) != 0) return -1;
    ::unlink(temporary);
    return 0;
}

constexpr std::string_view TEMPORARY_LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789";

// Creates a new temporary file of the naming in folder (never one that exists), its name in path;
// the descriptor, or -1 with errno set.
int createTemporary(const std::string& folder, std::string& path) {
    RandomStream random(RandomStream::entropySeed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = FileReplacement::TEMPORARY_PREFIX;
        for (std::size_t i = 0; i < FileReplacement::TEMPORARY_RANDOM; ++i)
            name += TEMPORARY_LETTERS[random.below(
                static_cast<std::uint32_t>(TEMPORARY_LETTERS.size()))];
        name += FileReplacement::TEMPORARY_SUFFIX;
        path = folder + "/" + name;
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool FileReplacement::isTemporaryName(std::string_view name) {
    const std::string_view prefix = TEMPORARY_PREFIX;
    const std::string_view suffix = TEMPORARY_SUFFIX;
    if (name.size() != prefix.size() + TEMPORARY_RANDOM + suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string_view middle = name.substr(prefix.size(), TEMPORARY_RANDOM);
    return middle.find_first_not_of(TEMPORARY_LETTERS) == std::string_view::npos;
}

std::error_code FileReplacement::write(const std::filesystem::path& path, std::string_view data,
                                       Mode mode) {
    const std::string target = path.string();
    const std::string folder = folderOf(target);
    std::string temporary;
    const int fd = createTemporary(folder, temporary);
    if (fd < 0) return lastError();
    // Held until the file is closed, so that removeStale never takes a file being written.
    (void)::flock(fd, LOCK_EX);

    struct stat replaced {};
    bool done = true;
    if (::stat(target.c_str(), &replaced) == 0) {
        if (S_ISREG(replaced.st_mode)) {
            // Owner and group first: changing them may clear the set-id bits that the mode sets.
            // Only a privileged process may give a file to another owner; without that the new
            // file stays this process's, which is what an ordinary writer gets.
            (void)::fchown(fd, replaced.st_uid, replaced.st_gid);
            done = ::fchmod(fd, replaced.st_mode & 07777) == 0;
        }
    } else {
        done = ::fchmod(fd, newFileMode()) == 0;
    }
    done = done && writeAll(fd, data) && ::fsync(fd) == 0;
    std::error_code error = done ? std::error_code() : lastError();
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error) {
        const int installed = mode == Mode::replace ? std::rename(temporary.c_str(), target.c_str())
                                                    : installNew(temporary.c_str(), target.c_str());
        if (installed != 0) error = lastError();
    }
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    return syncFolder(folder);
}

std::size_t FileReplacement::removeStale(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    std::error_code error;
    const auto limit = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path file = entry->path();
        std::error_code unknown;
        if (!isTemporaryName(file.filename().string()) ||
            !fs::is_regular_file(entry->symlink_status(unknown)) ||
            fs::last_write_time(file, unknown) > limit || unknown) {
            continue;
        }
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(file.c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace stakka
