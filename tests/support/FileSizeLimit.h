// Lowers the process's file-size limit for the life of the object, with SIGXFSZ ignored, so that a
// write past the limit fails (a short write, then EFBIG) the way a full disk makes it fail.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace stakka::testing {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (::sigaction(SIGXFSZ, &ignore, &previousAction) != 0 ||
            ::getrlimit(RLIMIT_FSIZE, &previousLimit) != 0) {
            throw std::runtime_error("cannot set up a file-size limit");
        }
        rlimit limit = previousLimit;
        limit.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::sigaction(SIGXFSZ, &previousAction, nullptr);
            throw std::runtime_error("cannot lower the file-size limit");
        }
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        ::sigaction(SIGXFSZ, &previousAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct sigaction previousAction {};
    rlimit previousLimit{};
};

}  // namespace stakka::testing
