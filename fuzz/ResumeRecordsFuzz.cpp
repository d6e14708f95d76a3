// libFuzzer target for a resumed run's reading of the seed folders beside scores.csv: four seeds,
// each with or without a whole block in scores.csv, asked for by the resume or not, whose folder
// is a folder, missing, a link or a file, whose record is sound, missing, unreadable, of other
// settings, not complete, of another seed, without its exact figure, or any text at all (the rest
// of the input), and whose table is sound, missing, replaced or unnamed by the record; the resume
// may ask for tables and exact figures. The resume is checked against the rule it promises: a
// seed is finished only when its folder vouches for its whole block; a seed whose block it cannot
// vouch for is played again when asked for and refused otherwise; a record of other settings or a
// seed folder that is a link refuses the folder; a refusal changes nothing, and an accepted
// resume writes no record, keeps the finished blocks only and clears only the unfinished seeds
// it plays.
#include <unistd.h>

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
#include "stakka/experiment/Checksum.h"
#include "stakka/experiment/ResultsFolder.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/experiment/TrainingRecord.h"

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) std::abort();
}

enum class Record {
    sound,
    missing,
    unreadable,
    otherSettings,
    incomplete,
    otherSeed,
    noExact,
    raw
};
enum class Table { sound, missing, replaced, unnamed };
enum class Folder { real, missing, link, file };

struct SeedCase {
    Record record;
    Table table;
    Folder folder;
};

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under root (links not followed) and what it holds or leads to.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::file_status status = entry->symlink_status();
        if (fs::is_symlink(status)) {
            files[entry->path().string()] = "-> " + fs::read_symlink(entry->path()).string();
        } else if (fs::is_regular_file(status)) {
            files[entry->path().string()] = fileText(entry->path());
        } else {
            files[entry->path().string()] = "folder";
        }
    }
    return files;
}

const fs::path& scratch() {
    static const fs::path folder = [] {
        std::string pattern =
            (fs::temp_directory_path() / "stakka-fuzz-resume-records-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern);
    }();
    return folder;
}

std::string tableOf(std::uint64_t seed) { return "the table of seed " + std::to_string(seed); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint64_t SEEDS = 4;
    if (size < 2 + SEEDS) return 0;
    stakka::TrainingRun::Settings run;
    run.exploreGames = data[0] & 3;
    run.greedyGames = (data[0] >> 2) & 3;
    run.evalGames = 1;  // at least one game, so that every block is some lines
    stakka::ResultsFolder::Demands demands;
    demands.table = (data[0] & 0x40) != 0;
    demands.exact = (data[0] & 0x80) != 0;
    std::vector<std::uint64_t> asked;
    std::set<std::uint64_t> blocks;
    std::map<std::uint64_t, SeedCase> cases;
    for (std::uint64_t seed = 1; seed <= SEEDS; ++seed) {
        if ((data[1] >> (seed - 1)) & 1) asked.push_back(seed);
        if ((data[1] >> (seed + 3)) & 1) blocks.insert(seed);
        const std::uint8_t byte = data[1 + seed];
        cases[seed] = {static_cast<Record>(byte & 7), static_cast<Table>((byte >> 3) & 3),
                       static_cast<Folder>((byte >> 5) & 3)};
    }
    const std::string raw(reinterpret_cast<const char*>(data) + 2 + SEEDS, size - 2 - SEEDS);

    const fs::path root = scratch() / "case";
    fs::remove_all(root);
    const fs::path folder = root / "run";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    std::string scores = std::string(stakka::ResultsLayout::SCORES_HEADER) + "\n";
    std::vector<stakka::GameRecord> script;
    for (int number = 1; number <= stakka::ResultsLayout::scriptGames(run); ++number) {
        script.push_back(
            {.number = number, .phase = stakka::ResultsLayout::phaseOf(number, run), .score = 7});
    }
    for (const std::uint64_t seed : blocks)
        scores += stakka::ResultsLayout::scoresBlock(seed, script);
    std::ofstream(folder / stakka::ResultsLayout::SCORES, std::ios::binary) << scores;
    {
        // What a link leads to: another run's seed folder, whose files are never this run's.
        stakka::TrainingRecord other = stakka::TrainingRecord::of(run, "fuzz", std::nullopt);
        std::ofstream(elsewhere / stakka::ResultsLayout::RECORD) << other.text();
    }
    for (auto& [seed, c] : cases) {
        const fs::path seedFolder = stakka::ResultsLayout::seedFolder(folder, seed);
        if (c.folder == Folder::missing) continue;
        if (c.folder == Folder::link) {
            fs::create_directory_symlink(elsewhere, seedFolder);
            continue;
        }
        if (c.folder == Folder::file) {
            std::ofstream(seedFolder) << "a file";
            continue;
        }
        fs::create_directory(seedFolder);
        std::ofstream(seedFolder / stakka::ResultsLayout::SCORE_LOG) << "1\t\t7\n";
        if (c.table != Table::missing) {
            std::ofstream(seedFolder / stakka::ResultsLayout::TABLE, std::ios::binary)
                << (c.table == Table::replaced ? tableOf(seed + 1) : tableOf(seed));
        }
        stakka::TrainingRun::Settings settings = run;
        settings.seed = c.record == Record::otherSeed ? seed + 10 : seed;
        if (c.record == Record::otherSettings) settings.player.alpha = 0.3;
        stakka::TrainingRecord record = stakka::TrainingRecord::of(settings, "fuzz", std::nullopt);
        record.games = static_cast<int>(script.size());
        record.complete = c.record != Record::incomplete;
        if (c.record != Record::noExact) record.exact = stakka::ExactFigures{};
        if (c.table != Table::unnamed) record.tableSha256 = stakka::sha256Text(tableOf(seed));
        const fs::path recordFile = seedFolder / stakka::ResultsLayout::RECORD;
        if (c.record == Record::unreadable) {
            std::ofstream(recordFile) << "{";
        } else if (c.record == Record::raw) {
            std::ofstream(recordFile, std::ios::binary) << raw;
        } else if (c.record != Record::missing) {
            std::ofstream(recordFile) << record.text();
        }
    }
    const auto before = snapshot(root);

    stakka::ResultsFolder results(folder);
    require(!results.claim(true));
    stakka::ResultsFolder::Resumption resumption;
    const auto refusal =
        results.resume(run, std::nullopt, std::nullopt, asked, demands, resumption);
    if (refusal) {
        std::map<std::string, std::string> after = snapshot(root);
        after.erase((folder / stakka::ResultsLayout::LOCK).string());
        require(after == before);
    }

    // What the rule says, where the input decides it (a raw record is judged by the reader).
    bool rawSeen = false;
    bool mustRefuse = false;
    std::set<std::uint64_t> finished;
    const std::set<std::uint64_t> wanted(asked.begin(), asked.end());
    for (const auto& [seed, c] : cases) {
        const bool real = c.folder == Folder::real;
        const bool linked = c.folder == Folder::link || c.folder == Folder::file;
        bool vouched = real;
        if (real && c.record == Record::raw) {
            rawSeen = true;
            std::string problem;
            const auto parsed = stakka::RunRecord::parse(raw, problem);
            vouched = false;  // judged only by the invariants below
            (void)parsed;
        } else if (real) {
            if (c.record == Record::otherSettings) mustRefuse = true;
            vouched = c.record == Record::sound || (c.record == Record::noExact && !demands.exact);
            if (demands.table && c.table != Table::sound) vouched = false;
        }
        const bool whole = blocks.count(seed) != 0;
        if (whole && linked) mustRefuse = true;
        if (!whole && linked && wanted.count(seed) != 0) mustRefuse = true;
        if (whole && !vouched && !(real && c.record == Record::raw) && wanted.count(seed) == 0)
            mustRefuse = true;
        if (whole && vouched) finished.insert(seed);
    }
    if (!rawSeen) {
        require(refusal.has_value() == mustRefuse);
        if (!refusal) require(resumption.finished == finished);
    } else if (!refusal) {
        for (const std::uint64_t seed : resumption.finished) require(blocks.count(seed) != 0);
    }
    if (refusal) return 0;

    // Accepted: no record written, the finished blocks only, the seeds played cleared.
    std::string kept = std::string(stakka::ResultsLayout::SCORES_HEADER) + "\n";
    for (const std::uint64_t seed : resumption.finished)
        kept += stakka::ResultsLayout::scoresBlock(seed, script);
    require(fileText(folder / stakka::ResultsLayout::SCORES) == kept);
    const auto after = snapshot(root);
    for (const auto& [path, content] : after) {
        const auto old = before.find(path);
        if (path == (folder / stakka::ResultsLayout::SCORES).string() ||
            path == (folder / stakka::ResultsLayout::LOCK).string())
            continue;
        require(old != before.end() && old->second == content);  // nothing new, nothing changed
    }
    for (const auto& [seed, c] : cases) {
        const fs::path seedFolder = stakka::ResultsLayout::seedFolder(folder, seed);
        const bool played = wanted.count(seed) != 0 && resumption.finished.count(seed) == 0;
        if (c.folder == Folder::real && played) {
            require(!fs::exists(seedFolder / stakka::ResultsLayout::RECORD));
            require(!fs::exists(seedFolder / stakka::ResultsLayout::TABLE));
        }
        if (resumption.finished.count(seed) != 0) {
            require(fileText(seedFolder / stakka::ResultsLayout::RECORD) ==
                    before.at((seedFolder / stakka::ResultsLayout::RECORD).string()));
        }
    }
    require(snapshot(elsewhere) == [&] {
        std::map<std::string, std::string> part;
        for (const auto& [path, content] : before)
            if (path.rfind(elsewhere.string() + "/", 0) == 0) part[path] = content;
        return part;
    }());
    return 0;
}
