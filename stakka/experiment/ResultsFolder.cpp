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
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/experiment/TrainingRecord.h"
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

std::optional<std::string> readText(const fs::path& file, std::string& text) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error))) {
        return file.string() + " is not a regular file";
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in && !in.eof()) return "cannot read " + file.string();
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

// Removes every temporary file of the project's naming in a folder this run holds the lock of
// (so none is being written), and the record temporaries of earlier versions (run.json.tmpPID).
void removeTemporaries(const fs::path& folder) {
    std::error_code error;
    const std::string prefix = FileReplacement::TEMPORARY_PREFIX;
    const std::string recordTemporary = std::string(ResultsLayout::RECORD) + ".tmp";
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code ignored;
        const bool ours =
            (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0) ||
            (name.starts_with(recordTemporary) &&
             parseNumber<long>(std::string_view(name).substr(recordTemporary.size())).has_value());
        if (ours && fs::is_regular_file(entry->symlink_status(ignored))) {
            fs::remove(entry->path(), ignored);
        }
    }
}

}  // namespace

ResultsFolder::ResultsFolder(fs::path where) : folder(std::move(where)) {}

ResultsFolder::~ResultsFolder() {
    if (lock >= 0) {
        // Removed while still held, so that a run waiting on this file finds it gone and makes a
        // new one instead of taking a lock on a file no longer there.
        ::unlink((folder / ResultsLayout::LOCK).c_str());
        ::close(lock);
    }
}

std::optional<std::string> ResultsFolder::claim(bool resume) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return "cannot create the folder: " + error.message();
    const fs::path lockPath = folder / ResultsLayout::LOCK;
    for (int attempt = 0; lock < 0; ++attempt) {
        if (attempt == 10) return "cannot lock " + lockPath.string();
        const int fd =
            ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) return "cannot create the lock file " + lockPath.string();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return "another stakka train is writing into this folder (it holds " +
                   lockPath.string() + "); wait for it to end or choose another folder";
        }
        // The file locked must still be the one of that name: the run before may have removed it
        // in the meantime.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            lock = fd;
        } else {
            ::close(fd);
        }
    }
    if (!resume) {
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().filename() != ResultsLayout::LOCK) {
                return "the folder already holds files; results go only into a new or empty "
                       "folder, so none are overwritten (--resume continues a stopped run)";
            }
        }
        if (error) return "cannot read the folder: " + error.message();
    }
    return std::nullopt;
}

std::optional<std::string> ResultsFolder::resume(const TrainingRun::Settings& run,
                                                 const std::optional<std::string>& loadTable,
                                                 const std::optional<std::string>& loadTableSha256,
                                                 const std::vector<std::uint64_t>& seeds,
                                                 const std::string& version,
                                                 Resumption& resumption) {
    resumption = {};
    removeTemporaries(folder);
    std::error_code error;

    // The whole blocks of scores.csv, by seed, in file order.
    const fs::path scores = folder / ResultsLayout::SCORES;
    std::map<std::uint64_t, std::vector<GameRecord>> games;
    std::vector<std::uint64_t> order;
    std::optional<std::uint64_t> last;  // the seed of the last whole line
    std::string text;
    if (fs::exists(fs::symlink_status(scores, error))) {
        if (const auto problem = readText(scores, text)) return problem;
        std::istringstream lines(text);
        std::string line;
        if (!text.empty() && (!std::getline(lines, line) || line != ResultsLayout::SCORES_HEADER)) {
            return scores.string() + " is not a scores.csv of stakka train";
        }
        std::uint64_t previous = 0;
        for (std::size_t number = 2; std::getline(lines, line); ++number) {
            if (lines.eof()) continue;  // a torn last line: what a killed writer leaves
            const auto row = rowOf(line);
            if (!row) {
                return scores.string() + ":" + std::to_string(number) +
                       ": a line stakka train does not write; the file was changed by another "
                       "hand, and a resume would drop the line";
            }
            last = row->seed;
            auto [entry, added] = games.try_emplace(row->seed);
            if (added) {
                order.push_back(row->seed);
            } else if (row->seed != previous) {
                entry->second.clear();  // a seed's rows in two places: no whole block
                entry->second.push_back({.number = -1});
            }
            entry->second.push_back(row->game);
            previous = row->seed;
        }
    }
    // Kept in seed order, as a run that ends sorts them: a run killed after its last block and
    // before that sort is resumed to the same bytes.
    std::string kept = std::string(ResultsLayout::SCORES_HEADER) + "\n";
    std::vector<std::uint64_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (const std::uint64_t seed : sorted) {
        if (whole(games[seed], run)) {
            resumption.finished.insert(seed);
            kept += ResultsLayout::scoresBlock(seed, games[seed]);
        } else if (seed != last || !begins(games[seed], run)) {
            // The start of the last block, cut short as a killed writer leaves it, is dropped;
            // anything else would be lost: the games of another script, or of another hand.
            return scores.string() + " holds games of seed " + std::to_string(seed) +
                   " that are no block of this run's script of " +
                   countText(ResultsLayout::scriptGames(run), "game") + " (explore " +
                   std::to_string(run.exploreGames) + ", greedy " +
                   std::to_string(run.greedyGames) + ", eval " + std::to_string(run.evalGames) +
                   "): it is of other settings; resume with the settings of that run, or choose "
                   "another folder";
        }
    }

    // Every record must be of these settings; a finished seed's record says so.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Only the folders this program names (seed-7, not seed-007, which another hand made).
        const auto seed = ResultsLayout::seedOf(name);
        std::error_code ignored;
        if (!seed || !fs::is_directory(entry.symlink_status(ignored))) {
            continue;
        }
        // A run killed while it replaced a finished seed's record leaves the temporary there.
        removeTemporaries(entry.path());
        const fs::path recordFile = entry.path() / ResultsLayout::RECORD;
        std::string recordText;
        std::string problem;
        const auto record =
            readText(recordFile, recordText) ? std::nullopt : RunRecord::parse(recordText, problem);
        if (record) {
            if (const auto differs = difference(*record, run, loadTable, loadTableSha256)) {
                return recordFile.string() + " is of other settings (" + *differs +
                       "); resume with the settings of that run, or choose another folder";
            }
        }
        if (resumption.finished.count(*seed) != 0) {
            if (!record || !record->complete || record->seed != *seed) {
                TrainingRun::Settings settings = run;
                settings.seed = *seed;
                TrainingRecord fixed = TrainingRecord::of(settings, version, loadTable);
                if (loadTable) fixed.loadTableSha256 = loadTableSha256;
                fixed.games = static_cast<int>(games[*seed].size());
                fixed.complete = true;
                if (!fixed.write(recordFile)) return "cannot write " + recordFile.string();
            }
        }
    }
    if (error) return "cannot read the folder: " + error.message();

    // The seeds to play again start afresh.
    for (const std::uint64_t seed : seeds) {
        if (resumption.finished.count(seed) != 0) continue;
        const fs::path seedFolder = ResultsLayout::seedFolder(folder, seed);
        const fs::file_status status = fs::symlink_status(seedFolder, error);
        if (!fs::exists(status)) continue;
        // Nothing is cleared through a link: what it leads to is not this run's.
        if (!fs::is_directory(status)) {
            return seedFolder.string() +
                   " is a link or a file, not a folder of this run; move it away, or choose "
                   "another folder";
        }
        removeTemporaries(seedFolder);
        for (const char* name :
             {ResultsLayout::RECORD, ResultsLayout::SCORE_LOG, ResultsLayout::TABLE}) {
            fs::remove(seedFolder / name, error);
            if (error)
                return "cannot clear " + (seedFolder / name).string() + ": " + error.message();
        }
        ++resumption.cleared;
    }
    // Written again whenever it differs (a block cut short or out of order, a torn line, even a
    // header without its line feed, which the first block would otherwise run into).
    if (kept != text) {
        if (const std::error_code failed = FileReplacement::write(scores, kept)) {
            return "cannot write " + scores.string() + ": " + failed.message();
        }
    }
    return std::nullopt;
}

}  // namespace stakka
