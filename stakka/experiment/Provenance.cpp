// The build's figures come from the source the build writes (cmake/BuildCommit.cmake), which
// only changes when they do.
#include "stakka/experiment/Provenance.h"

#include <algorithm>
#include <string_view>

namespace stakka {

// Defined in the source the build writes; a signature changed here must change there too, or the
// link fails.
std::string_view buildCommit();
std::string_view buildVersion();
std::string_view buildCompiler();
std::string_view buildTypeName();

std::mutex Provenance::lock;
std::string Provenance::recorded;

Provenance Provenance::current() {
    Provenance provenance;
    provenance.version = std::string(buildVersion());
    provenance.commit = std::string(buildCommit());
    provenance.compiler = std::string(buildCompiler());
    provenance.buildType = std::string(buildTypeName());
    // Guards the copy of recorded against a recordCommandLine on another thread.
    const std::lock_guard<std::mutex> held(lock);
    provenance.commandLine = recorded;
    return provenance;
}

std::vector<std::pair<const char*, std::string>> Provenance::fields() const {
    // The keys are string literals, so they outlive this object; the values are copies.
    return {{"version", version},
            {"commit", commit},
            {"compiler", compiler},
            {"build_type", buildType},
            {"command_line", commandLine}};
}

void Provenance::recordCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.emplace_back(argv[i]);
    const std::lock_guard<std::mutex> held(lock);
    // A second call replaces the line rather than adding to it.
    recorded = commandLineOf(words);
}

std::string Provenance::commandLineOf(const std::vector<std::string>& words) {
    static constexpr std::string_view PLAIN =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:,+@%";
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        // An empty word counts as not plain and is written as '', since otherwise it would vanish
        // from the line and shift the arguments after it.
        const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
            return PLAIN.find(c) != std::string_view::npos;
        });
        if (plain) {
            line += word;
            continue;
        }
        line += '\'';
        // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
        // escaped quote and opens them again: it's becomes 'it'\''s'.
        for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

}  // namespace stakka
