// scores.csv is read strictly here, as this program writes it: a line is kept only if writing its
// fields again gives the same text. What a killed writer leaves (a torn last line, the start of
// the last block) is cut away; anything else that is not a whole block of the script (another
// hand's line, the games of another script) makes the resume refuse, since cutting it would lose
// it.
#include "stakka/experiment/ResultsFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/experiment/Checksum.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/experiment/TrainingRecord.h"
#include "stakka/experiment/TrainingSweep.h"
#include "stakka/platform/FileReplacement.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

// A line exactly as scoresBlock writes it.
std::optional<ResultsLayout::ScoresRow> rowOf(const std::string& line) {
    const auto row = ResultsLayout::scoresRow(line);
    if (!row || ResultsLayout::scoresLine(*row) != line + "\n") return std::nullopt;
    return row;
}

// Whether games are the script's first games: numbers 1 to their count in order, in its phases,
// no more than its total.
bool begins(const std::vector<GameRecord>& games, const TrainingRun::Settings& run) {
    if (static_cast<std::int64_t>(games.size()) > ResultsLayout::scriptGames(run)) return false;
    for (std::size_t i = 0; i < games.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        if (games[i].number != number || games[i].phase != ResultsLayout::phaseOf(number, run))
            return false;
    }
    return true;
}

// Whether games are exactly the script's: numbers 1 to its total in order, in its phases.
bool whole(const std::vector<GameRecord>& games, const TrainingRun::Settings& run) {
    return static_cast<std::int64_t>(games.size()) == ResultsLayout::scriptGames(run) &&
           begins(games, run);
}

// The whole content of a regular file (not through a link); a line naming it (as shown) when it
// is none or cannot be read.
std::optional<std::string> readText(const fs::path& file, const std::string& shown,
                                    std::string& text) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error))) {
        return shown + " is not a regular file";
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in && !in.eof()) return "cannot read " + shown;
    text = content.str();
    return std::nullopt;
}

// The setting in which a record differs from this run, as "alpha 0.3 where this run has 0.2";
// none when they agree.
std::optional<std::string> difference(const RunRecord& record, const TrainingRun::Settings& run,
                                      const std::optional<std::string>& loadTable,
                                      const std::optional<std::string>& loadTableSha256) {
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        if (setting.get(record.run) != setting.get(run)) {
            return std::string(setting.key) + " " +
                   SettingDescriptor::text(setting.get(record.run)) + " where this run has " +
                   SettingDescriptor::text(setting.get(run));
        }
    }
    const std::string table = loadTable.value_or("none");
    if (record.settings.at("load_table") != table) {
        return "load_table " + record.settings.at("load_table") + " where this run has " + table;
    }
    // The same file name with other contents: the seeds would start from other tables.
    if (loadTable && loadTableSha256 && record.loadTableSha256 &&
        *record.loadTableSha256 != *loadTableSha256) {
        return "load_table_sha256 " + *record.loadTableSha256 + " where this run's " + table +
               " has " + *loadTableSha256 + ": the table was changed since";
    }
    return std::nullopt;
}

// Removes the temporary files in a folder this run holds the lock of (so none is being written):
// only names of FileReplacement's naming, which no person gives a file, and only regular files.
void removeTemporaries(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (FileReplacement::isTemporaryName(entry->path().filename().string()) &&
            fs::is_regular_file(entry->symlink_status(ignored))) {
            fs::remove(entry->path(), ignored);
        }
    }
}

// The lines of scores.csv as the whole blocks they make, by seed.
struct Blocks {
    std::map<std::uint64_t, std::vector<GameRecord>> games;  // a broken block's start is -1
    std::vector<std::uint64_t> order;                        // the seeds in file order
    std::optional<std::uint64_t> last;                       // the seed of the last whole line
    std::string text;                                        // the file, as read
};

// Reads scores (shown so in messages) when it exists; the line refusing the folder instead.
std::optional<std::string> readBlocks(const fs::path& scores, const std::string& shown,
                                      Blocks& blocks) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(scores, error))) {
        if (const auto problem = readText(scores, shown, blocks.text)) return problem;
        std::istringstream lines(blocks.text);
        std::string line;
        if (!blocks.text.empty() &&
            (!std::getline(lines, line) || line != ResultsLayout::SCORES_HEADER)) {
            return shown + " is not a scores.csv of stakka train";
        }
        std::uint64_t previous = 0;
        for (std::size_t number = 2; std::getline(lines, line); ++number) {
            if (lines.eof()) continue;  // a torn last line: what a killed writer leaves
            const auto row = rowOf(line);
            if (!row) {
                return shown + ":" + std::to_string(number) +
                       ": a line stakka train does not write; the file was changed by another "
                       "hand, and a resume would drop the line";
            }
            blocks.last = row->seed;
            auto [entry, added] = blocks.games.try_emplace(row->seed);
            if (added) {
                blocks.order.push_back(row->seed);
            } else if (row->seed != previous) {
                entry->second.clear();  // a seed's rows in two places: no whole block
                entry->second.push_back({.number = -1});
            }
            entry->second.push_back(row->game);
            previous = row->seed;
        }
    }
    return std::nullopt;
}

}  // namespace

ResultsFolder::ResultsFolder(fs::path where) : folder(std::move(where)) {}

ResultsFolder::~ResultsFolder() {
    if (lock >= 0) {
        // Removed while still held, so that a run waiting on this file finds it gone and makes a
        // new one instead of taking a lock on a file no longer there; and only when the name still
        // holds this very file.
        struct stat held {};
        struct stat named {};
        if (::fstat(lock, &held) == 0 &&
            ::fstatat(directory, ResultsLayout::LOCK, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            ::unlinkat(directory, ResultsLayout::LOCK, 0);
        }
        ::close(lock);
    }
    if (directory >= 0) ::close(directory);
}

std::string ResultsFolder::named(const fs::path& inside) const {
    const fs::path relative = inside.lexically_relative(heldPath);
    if (heldPath.empty() || relative.empty() || *relative.begin() == "..") return inside.string();
    return relative == "." ? folder.string() : (folder / relative).string();
}

std::optional<std::string> ResultsFolder::moved() const {
    struct stat held {};
    struct stat named {};
    if (directory < 0 || ::fstat(directory, &held) != 0) return std::nullopt;
    if (::stat(folder.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        return std::nullopt;
    return "the folder was moved or replaced during the run: its results went into the folder "
           "it was moved to, not into the folder of this name";
}

std::optional<std::string> ResultsFolder::claim(bool resume) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return "cannot create the folder: " + error.message();
    directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return "cannot open the folder: " +
               std::error_code(errno, std::generic_category()).message();
    // The folder itself, through the descriptor, wherever it is moved meanwhile.
    heldPath = "/proc/self/fd/" + std::to_string(directory);
    struct stat viaProc {};
    struct stat viaDescriptor {};
    if (::stat(heldPath.c_str(), &viaProc) != 0 || ::fstat(directory, &viaDescriptor) != 0 ||
        viaProc.st_ino != viaDescriptor.st_ino || viaProc.st_dev != viaDescriptor.st_dev) {
        heldPath = folder;
    }
    const std::string lockName = (folder / ResultsLayout::LOCK).string();
    for (int attempt = 0; lock < 0; ++attempt) {
        if (attempt == 10) return "cannot lock " + lockName;
        const int fd = ::openat(directory, ResultsLayout::LOCK,
                                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) return "cannot create the lock file " + lockName;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return "another stakka train is writing into this folder (it holds " + lockName +
                   "); wait for it to end or choose another folder";
        }
        // The file locked must still be the one of that name: the run before may have removed it
        // in the meantime.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 &&
            ::fstatat(directory, ResultsLayout::LOCK, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            lock = fd;
        } else {
            ::close(fd);
        }
    }
    if (!resume) {
        for (const auto& entry : fs::directory_iterator(heldPath, error)) {
            if (entry.path().filename() != ResultsLayout::LOCK) {
                return "the folder already holds files; results go only into a new or empty "
                       "folder, so none are overwritten (--resume continues a stopped run)";
            }
        }
        if (error) return "cannot read the folder: " + error.message();
    }
    return std::nullopt;
}

std::optional<std::string> ResultsFolder::seedFolders(
    const TrainingRun::Settings& run, const std::optional<std::string>& loadTable,
    const std::optional<std::string>& loadTableSha256,
    std::map<std::uint64_t, SeedFolder>& folders) const {
    // Every seed folder of this program's naming (seed-7, not seed-007, which another hand made)
    // and its record, which must be of these settings.
    std::error_code error;
    for (fs::directory_iterator entry(heldPath, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto seed = ResultsLayout::seedOf(entry->path().filename().string());
        if (!seed) continue;
        std::error_code ignored;
        SeedFolder& found = folders[*seed];
        found.real = fs::is_directory(entry->symlink_status(ignored));
        if (!found.real) continue;
        const fs::path recordFile = entry->path() / ResultsLayout::RECORD;
        std::string recordText;
        std::string problem;
        if (!fs::exists(fs::symlink_status(recordFile, ignored)) ||
            readText(recordFile, named(recordFile), recordText)) {
            continue;
        }
        found.record = RunRecord::parse(recordText, problem);
        if (found.record) {
            if (const auto differs = difference(*found.record, run, loadTable, loadTableSha256)) {
                return named(recordFile) + " is of other settings (" + *differs +
                       "); resume with the settings of that run, or choose another folder";
            }
        }
    }
    if (error) return "cannot read the folder: " + error.message();
    return std::nullopt;
}

std::optional<std::string> ResultsFolder::unvouched(
    std::uint64_t seed, const std::map<std::uint64_t, SeedFolder>& folders,
    const TrainingRun::Settings& run, const Demands& demands) const {
    const auto found = folders.find(seed);
    if (found == folders.end()) return "its folder is missing";
    const std::optional<RunRecord>& record = found->second.record;
    if (!record) return "its run.json is missing or cannot be read";
    if (record->seed != seed) return "its run.json is of seed " + std::to_string(record->seed);
    if (!record->complete || record->games != ResultsLayout::scriptGames(run))
        return "its run.json does not say it completed its script";
    if (demands.exact && !record->exactScore) return "its run.json holds no exact figure";
    std::vector<std::pair<fs::path, std::string>> tables;
    if (demands.table) {
        const fs::path table = ResultsLayout::seedFolder(heldPath, seed) / demands.tableName;
        tables.emplace_back(table, named(table));
    }
    if (!demands.saveTable.empty()) {
        const std::string table = TrainingSweep::tablePath(demands.saveTable, seed);
        tables.emplace_back(table, table);
    }
    for (const auto& [table, shown] : tables) {
        if (!record->tableSha256) return "its run.json names no checksum of its table";
        std::string bytes;
        if (readText(table, shown, bytes)) return "its table " + shown + " is missing";
        if (sha256Text(bytes) != *record->tableSha256)
            return "its table " + shown + " is not the table its run.json names";
    }
    return std::nullopt;
}

std::optional<std::string> ResultsFolder::resume(const TrainingRun::Settings& run,
                                                 const std::optional<std::string>& loadTable,
                                                 const std::optional<std::string>& loadTableSha256,
                                                 const std::vector<std::uint64_t>& seeds,
                                                 const Demands& demands, Resumption& resumption) {
    resumption = {};
    std::error_code error;
    const std::set<std::uint64_t> asked(seeds.begin(), seeds.end());

    // First everything is read and checked; nothing is written until the folder is accepted.
    // The whole blocks of scores.csv, by seed, in file order.
    const fs::path scores = heldPath / ResultsLayout::SCORES;
    const std::string scoresName = named(scores);
    Blocks blocks;
    if (const auto problem = readBlocks(scores, scoresName, blocks)) return problem;
    std::map<std::uint64_t, std::vector<GameRecord>>& games = blocks.games;
    const std::optional<std::uint64_t> last = blocks.last;
    const std::string& text = blocks.text;

    std::map<std::uint64_t, SeedFolder> folders;
    if (const auto problem = seedFolders(run, loadTable, loadTableSha256, folders)) return problem;
    // Nothing is judged or cleared through a link: what it leads to is not this run's.
    const auto linkProblem = [&](std::uint64_t seed) -> std::optional<std::string> {
        const auto found = folders.find(seed);
        if (found == folders.end() || found->second.real) return std::nullopt;
        return folder.string() + "/" + ResultsLayout::seedFolderName(seed) +
               " is a link or a file, not a folder of this run; move it away, or choose another "
               "folder";
    };

    std::vector<std::uint64_t> sorted = blocks.order;
    std::sort(sorted.begin(), sorted.end());
    for (const std::uint64_t seed : sorted) {
        if (whole(games[seed], run)) {
            if (const auto problem = linkProblem(seed)) return problem;
            const auto why = unvouched(seed, folders, run, demands);
            if (!why) {
                resumption.finished.insert(seed);
            } else if (asked.count(seed) != 0) {
                resumption.replayed.insert(seed);
            } else {
                return scoresName + " holds a whole block of seed " + std::to_string(seed) +
                       ", but " + *why + ", and this run does not play seed " +
                       std::to_string(seed) + ": resume with the seeds of that run";
            }
        } else if (seed != last || !begins(games[seed], run)) {
            // The start of the last block, cut short as a killed writer leaves it, is dropped;
            // anything else would be lost: the games of another script, or of another hand.
            return scoresName + " holds games of seed " + std::to_string(seed) +
                   " that are no block of this run's script of " +
                   countText(ResultsLayout::scriptGames(run), "game") + " (explore " +
                   std::to_string(run.exploreGames) + ", greedy " +
                   std::to_string(run.greedyGames) + ", eval " + std::to_string(run.evalGames) +
                   "): it is of other settings; resume with the settings of that run, or choose "
                   "another folder";
        }
    }
    for (const std::uint64_t seed : seeds) {
        if (resumption.finished.count(seed) != 0) continue;
        if (const auto problem = linkProblem(seed)) return problem;
    }

    // The folder is accepted: what killed writers left goes, the seeds to play again start
    // afresh, and scores.csv keeps the finished blocks, in seed order as a run that ends sorts
    // them (a run killed after its last block and before that sort resumes to the same bytes).
    removeTemporaries(heldPath);
    for (const auto& [seed, found] : folders) {
        if (found.real) removeTemporaries(ResultsLayout::seedFolder(heldPath, seed));
    }
    for (const std::uint64_t seed : seeds) {
        if (resumption.finished.count(seed) != 0 || folders.count(seed) == 0) continue;
        const fs::path seedFolder = ResultsLayout::seedFolder(heldPath, seed);
        for (const std::string& name :
             {std::string(ResultsLayout::RECORD), std::string(ResultsLayout::SCORE_LOG),
              std::string(ResultsLayout::TABLE), demands.tableName}) {
            fs::remove(seedFolder / name, error);
            if (error) return "cannot clear " + named(seedFolder / name) + ": " + error.message();
        }
        ++resumption.cleared;
    }
    std::string kept = std::string(ResultsLayout::SCORES_HEADER) + "\n";
    for (const std::uint64_t seed : resumption.finished)
        kept += ResultsLayout::scoresBlock(seed, games[seed]);
    // Written again whenever it differs (a block cut short, dropped or out of order, a torn
    // line, even a header without its line feed, which the first block would otherwise run into).
    if (kept != text) {
        if (const std::error_code failed = FileReplacement::write(scores, kept)) {
            return "cannot write " + scoresName + ": " + failed.message();
        }
    }
    return std::nullopt;
}

}  // namespace stakka
