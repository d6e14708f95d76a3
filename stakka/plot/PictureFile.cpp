// Plain POSIX calls, so that every write, flush and close has its error checked and reported.
#include "stakka/plot/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "stakka/platform/FileReplacement.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

// The reason comes from errno, so a caller must get here before another call overwrites it.
std::string systemError(const std::string& what, const std::string& name) {
    return "cannot " + what + " " + name + ": " + std::strerror(errno);
}

// A temporary folder whose name has no '%' (the plotting library reads it as a pattern).
fs::path temporaryRoot() {
    std::error_code error;
    fs::path root = fs::temp_directory_path(error);
    // A lookup error or a path longer than 200 bytes also falls back to /tmp.
    if (error || root.string().find('%') != std::string::npos || root.string().size() > 200) {
        root = "/tmp";
    }
    return root;
}

// Writes all of data to the descriptor; false with errno set on failure.
bool writeAll(int descriptor, const std::vector<char>& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(descriptor, data.data() + done, data.size() - done);
        if (written < 0) {
            // The signal came before any byte was taken, so the same offset is tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A zero return sets no errno; one is set here so that the caller's message has a reason,
        // and returning keeps the loop from spinning.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        // A write may be short: if 600 of 1000 bytes are taken, the next pass starts at 600 with
        // 400 left.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

// mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards. On failure
// folder is not assigned, and the destructor then removes nothing.
PictureFile::PictureFile(Kind chosen) : kind(chosen) {
    std::string pattern = (temporaryRoot() / "stakka-picture-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        folder = pattern;
        rendered = folder / (kind == Kind::png ? "picture.png" : "picture.svg");
    }
}

PictureFile::~PictureFile() {
    if (!folder.empty()) {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code error;
        fs::remove_all(folder, error);
    }
}

// Judges completeness by the file's end, since a truncated picture lacks its closing marker. At
// most 64 bytes are read: a 40-byte file is read whole, a 1000-byte one from offset 936. A file
// that cannot be opened leaves the tail empty and so counts as incomplete.
std::optional<std::string> PictureFile::checkRendered() const {
    std::ifstream in(rendered, std::ios::binary);
    std::vector<char> tail;
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        const std::streamoff keep = size < 64 ? size : 64;
        in.seekg(size - keep);
        tail.resize(static_cast<std::size_t>(keep));
        in.read(tail.data(), keep);
    }
    std::string ending(tail.begin(), tail.end());
    bool complete = false;
    if (kind == Kind::png) {
        // A PNG closes with an empty IEND chunk, so its type and checksum are always these 8
        // bytes.
        complete =
            ending.size() >= 8 && ending.compare(ending.size() - 8, 8, "IEND\xae\x42\x60\x82") == 0;
    } else {
        while (!ending.empty() && (ending.back() == '\n' || ending.back() == ' ')) {
            ending.pop_back();
        }
        complete = ending.size() >= 6 && ending.compare(ending.size() - 6, 6, "</svg>") == 0;
    }
    if (!complete) {
        return "the picture could not be rendered completely in " + folder.string() +
               " (is the temporary folder full, or a file-size limit set?)";
    }
    return std::nullopt;
}

// The rendering is checked before the target is touched, so an incomplete picture leaves an
// existing target as it was.
std::optional<std::string> PictureFile::publish(const std::string& target) const {
    if (!ready()) {
        return "cannot make a private folder under " + temporaryRoot().string();
    }
    if (const auto problem = checkRendered()) {
        return problem;
    }
    std::vector<char> data;
    {
        std::ifstream in(rendered, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe: written in place, as a shell redirection would.
        const int descriptor = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor < 0) {
            return systemError("open", target);
        }
        const bool written = writeAll(descriptor, data);
        // close may overwrite errno, so the write's own error is kept and restored below. close
        // stands first in the condition so that it runs even after a failed write.
        const int writeError = errno;
        if (::close(descriptor) != 0 || !written) {
            errno = written ? errno : writeError;
            return systemError("write", target);
        }
        return std::nullopt;
    }

    if (const std::error_code error =
            FileReplacement::write(target, std::string_view(data.data(), data.size()))) {
        return "cannot write " + target + ": " + error.message();
    }
    return std::nullopt;
}

}  // namespace stakka
