// Where a record or a summary came from: the library's version, the commit it was built from
// ("unknown" when it was not built from a git checkout; "-dirty" appended when tracked files
// differed from that commit), the compiler and its version, the build type, and the command line
// of the process that wrote it (each word quoted as a shell would need it, so the line can be run
// again). The commit is taken at build time, the rest at configure time and from the process.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace stakka {

struct Provenance {
    std::string version;      // "1.0.0"
    std::string commit;       // 40 hex digits, maybe "-dirty", or "unknown"
    std::string compiler;     // "GNU 12.2.0", "Clang 14.0.6"
    std::string buildType;    // "Release", "Debug", ...
    std::string commandLine;  // empty when the process recorded none

    // The fields by the keys records and summaries write them under: version, commit, compiler,
    // build_type, command_line.
    std::vector<std::pair<const char*, std::string>> fields() const;

    // This build's figures with the command line that recordCommandLine took (if any).
    static Provenance current();
    // Records the process's command line for current(); main calls it once, first thing.
    static void recordCommandLine(int argc, const char* const* argv);
    // The words as one line, each quoted in single quotes where a shell would read it otherwise.
    static std::string commandLineOf(const std::vector<std::string>& words);

  private:
    static std::mutex lock;
    static std::string recorded;  // guarded by lock
};

}  // namespace stakka
