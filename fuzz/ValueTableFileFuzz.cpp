// libFuzzer target for the value-table decoder: every input is handed to ValueTableFile::read as
// the whole content of a file (a memory file, so nothing touches the disk), once with the element
// count that its length would hold and once with a small fixed count. Seed corpus: the
// object-stream files of tests/data.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stakka/agent/ValueTableFile.h"

namespace {

constexpr std::size_t PREFIX_BYTES = 27;  // header, array record, descriptor and count
constexpr std::size_t ELEMENT_BYTES = 8;

void decode(const std::string& path, std::size_t expectedCount) {
    const auto result = stakka::ValueTableFile::read(path, expectedCount);
    // A decoded table has exactly the expected length; a refused one has no values.
    const bool ok = result.status == stakka::ValueTableFile::Status::ok;
    if (ok ? result.values.size() != expectedCount : !result.values.empty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("value-table", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put <= 0) {
            ::close(fd);
            return 0;
        }
        done += static_cast<std::size_t>(put);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    decode(path, size > PREFIX_BYTES ? (size - PREFIX_BYTES) / ELEMENT_BYTES : 1);
    decode(path, 3);
    ::close(fd);
    return 0;
}
