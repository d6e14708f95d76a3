// libFuzzer target for appending to the score log on any existing content: the input is cut at its
// first zero byte into the file as it was and the text of one game line. After the append the file
// must be what it held up to its last line feed, then the text: a fragment a killed writer left is
// cut away, never completed into a plausible line; and the cut is reported exactly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stakka/agent/ScoreLogFile.h"

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) std::abort();
}

const fs::path& file() {
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "stakka-fuzz-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern) / "scores.log";
    }();
    return made;
}

std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string before = input.substr(0, split);
    std::string line = split == std::string::npos ? "1\t\t2" : input.substr(split + 1);
    line += '\n';
    { std::ofstream(file(), std::ios::binary | std::ios::trunc) << before; }
    const std::size_t lastFeed = before.rfind('\n');
    const std::string kept = lastFeed == std::string::npos ? "" : before.substr(0, lastFeed + 1);

    const auto result = stakka::ScoreLogFile::append(file(), line);
    require(result.status == stakka::ScoreLogFile::Status::ok);
    require(result.cutBytes == before.size() - kept.size());
    require(content(file()) == kept + line);
    // A second append finds a whole last line and cuts nothing.
    const auto again = stakka::ScoreLogFile::append(file(), "2\t\t3\n");
    require(again.status == stakka::ScoreLogFile::Status::ok && again.cutBytes == 0);
    require(content(file()) == kept + line + "2\t\t3\n");
    return 0;
}
