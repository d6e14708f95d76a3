// libFuzzer target for a whole training folder read by the experiment reader: the input is cut at
// its first two zero bytes into scores.csv, one seed's run.json and that seed's score log, which
// are written into a folder of their own; the reader's seeds are then checked against a strict
// reading of scores.csv: every line that this program could have written (after the header, and
// ended by its line feed) is read as a game, and nothing is read that no whole line of the file
// says. A last line cut short, in particular, is never a game.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "stakka/agent/GameRecord.h"
#include "stakka/analysis/ExperimentReader.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/platform/NumberText.h"

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) std::abort();
}

using Row = std::tuple<std::uint64_t, int, int, int>;  // seed, game, phase, score

// The game a line gives when it is read leniently (numbers in from_chars's form, a "\r" before
// the line feed); none for any other line.
std::optional<Row> lenient(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;
         start = comma + 1) {
        fields.push_back(line.substr(start, comma - start));
    }
    fields.push_back(line.substr(start));
    if (fields.size() != 4) return std::nullopt;
    const auto seed = stakka::parseNumber<std::uint64_t>(fields[0]);
    const auto game = stakka::parseNumber<int>(fields[1]);
    const auto score = stakka::parseNumber<int>(fields[3]);
    int phase = -1;
    for (int p = 0; p < 3; ++p) {
        if (stakka::GameRecord::phaseName(static_cast<stakka::GameRecord::Phase>(p)) == fields[2]) {
            phase = p;
        }
    }
    if (!seed || !game || !score || phase < 0 || *game < 1 || *score < 0) return std::nullopt;
    return Row{*seed, *game, phase, *score};
}

// The line as this program writes it.
std::string canonical(const Row& row) {
    const auto [seed, game, phase, score] = row;
    return std::to_string(seed) + "," + std::to_string(game) + "," +
           std::string(
               stakka::GameRecord::phaseName(static_cast<stakka::GameRecord::Phase>(phase))) +
           "," + std::to_string(score);
}

const fs::path& folder() {
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "stakka-fuzz-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern);
    }();
    return made;
}

void put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    const std::size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
    const std::string csv = input.substr(0, first);
    const std::string record =
        first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
    const std::string log = second == std::string::npos ? "" : input.substr(second + 1);

    // The strict and the lenient reading of scores.csv: terminated lines after the header.
    std::set<Row> strict;
    std::set<Row> allowed;
    std::set<std::pair<std::uint64_t, int>> listed;  // a game number's first line is the one kept
    std::uint64_t firstSeed = 1;
    const std::string header(stakka::ResultsLayout::SCORES_HEADER);
    if (csv.rfind(header + "\n", 0) == 0 || csv.rfind(header + "\r\n", 0) == 0) {
        std::size_t start = csv.find('\n') + 1;
        for (std::size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = csv.substr(start, end - start);
            const auto row = lenient(line);
            if (!row) continue;
            allowed.insert(*row);
            const auto [seed, game, phase, score] = *row;
            if (listed.insert({seed, game}).second && canonical(*row) == line) strict.insert(*row);
            if (listed.size() == 1) firstSeed = seed;
        }
    }

    const fs::path run = folder() / "run";
    std::error_code ignored;
    fs::remove_all(run, ignored);
    const fs::path seed = stakka::ResultsLayout::seedFolder(run, firstSeed);
    fs::create_directories(seed);
    put(run / stakka::ResultsLayout::SCORES, csv);
    if (!record.empty()) put(seed / stakka::ResultsLayout::RECORD, record);
    if (!log.empty()) put(seed / stakka::ResultsLayout::SCORE_LOG, log);

    const stakka::Experiment experiment = stakka::ExperimentReader::read({run.string()});
    std::set<Row> read;
    for (const stakka::Configuration& configuration : experiment.configurations) {
        for (const stakka::SeedRun& seedRun : configuration.seeds) {
            require(seedRun.seed.has_value());
            for (const stakka::GameRecord& game : seedRun.games) {
                read.insert({*seedRun.seed, game.number, static_cast<int>(game.phase), game.score});
            }
        }
    }
    for (const Row& row : read) require(allowed.count(row) == 1);
    for (const Row& row : strict) require(read.count(row) == 1);
    std::map<std::string, std::int64_t> perFile;
    for (const stakka::ReadMessage& message : experiment.messages) {
        require(++perFile[message.path] <= stakka::ExperimentReader::MESSAGELIMIT);
    }
    return 0;
}
