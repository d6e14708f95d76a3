// libFuzzer target for a resumed run's reading of scores.csv: the input's first byte chooses the
// script (0 to 3 games of each phase), the rest is the scores.csv a folder holds, every seed it
// names with a finished record of the script (the records have a target of their own). The resume
// is checked against a strict reading of its own: it may cut only what a killed writer leaves (a
// last line without its line feed, the start of the last block), keeps every whole block in seed
// order and calls exactly those seeds finished, and refuses, changing nothing, whatever else it
// would have to cut.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stakka/agent/GameRecord.h"
#include "stakka/experiment/ResultsFolder.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/TrainingRecord.h"
#include "stakka/platform/NumberText.h"

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) std::abort();
}

struct Row {
    std::uint64_t seed;
    int game;
    std::string phase;
};

// A line exactly as the trainer writes one: seed,game,phase,score in plain decimal.
std::optional<Row> strict(const std::string& line) {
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
    if (!seed || !game || !score) return std::nullopt;
    if (std::to_string(*seed) != fields[0] || std::to_string(*game) != fields[1] ||
        std::to_string(*score) != fields[3]) {
        return std::nullopt;
    }
    if (fields[2] != "explore" && fields[2] != "greedy" && fields[2] != "eval") return std::nullopt;
    return Row{*seed, *game, fields[2]};
}

// What the resume must do with text: none when it must refuse, else the file it must leave and
// the seeds it must call finished.
struct Expected {
    std::string text;
    std::set<std::uint64_t> finished;
};

std::optional<Expected> expected(const std::string& text, int explore, int greedy, int eval) {
    const std::string header = std::string(stakka::ResultsLayout::SCORES_HEADER) + "\n";
    Expected result{header, {}};
    if (text.empty()) return result;
    std::vector<std::string> lines;
    std::size_t at = 0;
    bool torn = false;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            torn = true;
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.front() + "\n" != header) return std::nullopt;
    if (torn && lines.size() > 1) lines.pop_back();  // never a game
    // The script, game by game.
    std::vector<std::string> script;
    for (int i = 0; i < explore; ++i) script.push_back("explore");
    for (int i = 0; i < greedy; ++i) script.push_back("greedy");
    for (int i = 0; i < eval; ++i) script.push_back("eval");
    // Runs of one seed's lines, in file order.
    struct Run {
        std::uint64_t seed;
        std::vector<Row> rows;
        std::string text;
    };
    std::vector<Run> runs;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto row = strict(lines[i]);
        if (!row) return std::nullopt;
        if (runs.empty() || runs.back().seed != row->seed) runs.push_back({row->seed, {}, {}});
        runs.back().rows.push_back(*row);
        runs.back().text += lines[i] + "\n";
    }
    std::map<std::uint64_t, std::string> kept;
    std::set<std::uint64_t> seen;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        if (!seen.insert(run.seed).second) return std::nullopt;  // one seed in two places
        bool begins = run.rows.size() <= script.size();
        for (std::size_t i = 0; begins && i < run.rows.size(); ++i) {
            begins = run.rows[i].game == static_cast<int>(i) + 1 && run.rows[i].phase == script[i];
        }
        if (begins && run.rows.size() == script.size()) {
            kept[run.seed] = run.text;
            result.finished.insert(run.seed);
        } else if (!(begins && r + 1 == runs.size())) {
            return std::nullopt;
        }
    }
    for (const auto& [seed, block] : kept) result.text += block;
    return result;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path& scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "stakka-fuzz-resume-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    stakka::TrainingRun::Settings run;
    run.exploreGames = data[0] & 3;
    run.greedyGames = (data[0] >> 2) & 3;
    run.evalGames = (data[0] >> 4) & 3;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const fs::path folder = scratch() / "run";
    fs::remove_all(folder);
    fs::create_directory(folder);
    const fs::path scores = folder / stakka::ResultsLayout::SCORES;
    {
        std::ofstream out(scores, std::ios::binary);
        out << text;
    }
    // Every seed the file names has a finished record, so that the blocks alone decide.
    std::set<std::uint64_t> named;
    for (std::size_t at = text.find('\n'); at != std::string::npos && named.size() <= 64;
         at = text.find('\n', at + 1)) {
        const std::size_t end = text.find('\n', at + 1);
        if (end == std::string::npos) break;
        if (const auto row = strict(text.substr(at + 1, end - at - 1))) named.insert(row->seed);
    }
    if (named.size() > 64) return 0;
    for (const std::uint64_t seed : named) {
        stakka::TrainingRun::Settings settings = run;
        settings.seed = seed;
        stakka::TrainingRecord record = stakka::TrainingRecord::of(settings, "fuzz", std::nullopt);
        record.games = static_cast<int>(stakka::ResultsLayout::scriptGames(run));
        record.complete = true;
        const fs::path seedFolder = stakka::ResultsLayout::seedFolder(folder, seed);
        fs::create_directory(seedFolder);
        std::ofstream(seedFolder / stakka::ResultsLayout::RECORD) << record.text();
    }
    stakka::ResultsFolder results(folder);
    require(!results.claim(true));
    stakka::ResultsFolder::Resumption resumption;
    const auto refusal = results.resume(run, std::nullopt, std::nullopt, {}, {}, resumption);
    const auto wanted = expected(text, run.exploreGames, run.greedyGames, run.evalGames);
    require(refusal.has_value() == !wanted.has_value());
    if (refusal) {
        require(fileText(scores) == text);
    } else {
        require(fileText(scores) == wanted->text);
        require(resumption.finished == wanted->finished);
    }
    return 0;
}
