// The folder a sweep writes into (`stakka train --out DIR`), claimed by one run at a time and held
// by a descriptor while the object lives: a lock file inside it, held with flock and released by
// the system however the process ends, is taken before anything else is written there, and every
// file of the run is written through the descriptor (held()), so that a folder renamed during the
// run keeps all of its results and a new folder of the old name gets none of them. A new run needs
// the folder new or empty (a lock file left by a killed run aside). A resumed run checks everything
// the folder holds before it changes anything: every seed whose block in scores.csv is whole and
// whose record vouches for it is finished and kept, the files of any other seed are cleared so that
// it can be played again, scores.csv is cut back to the finished blocks, and the temporary files a
// killed writer left are removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stakka/agent/TrainingRun.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/RunRecord.h"

namespace stakka {

class ResultsFolder {
  public:
    explicit ResultsFolder(std::filesystem::path folder);
    // Releases the lock, and removes the lock file when its name still holds the file this object
    // locked (never another run's lock made since under that name).
    ~ResultsFolder();
    ResultsFolder(const ResultsFolder&) = delete;
    ResultsFolder& operator=(const ResultsFolder&) = delete;

    // Creates the folder (and the folders above it) if needed, opens it and takes the lock.
    // Returns one line saying why not when another run holds the folder, it cannot be created,
    // opened or locked, or, unless resuming, it holds anything but a lock file.
    std::optional<std::string> claim(bool resume);

    // What a seed of this run must have beyond its whole block to count as finished.
    struct Demands {
        bool table = false;  // the seed's table in its folder, named by its checksum in the record
        std::string tableName = ResultsLayout::TABLE;  // that table's file name (the learner's)
        std::string saveTable;  // the --save-table pattern ("{seed}" for the seed); empty: none
        bool exact = false;     // the exact figure in the record
    };
    struct Resumption {
        std::set<std::uint64_t> finished;
        // Seeds of this run whose block was whole but whose folder, record or table could not
        // vouch for it: cleared, their block dropped, played again.
        std::set<std::uint64_t> replayed;
        std::size_t cleared = 0;  // unfinished seeds whose files were cleared
    };
    // For a resumed run, after claim(true): the seeds of the folder that are finished under these
    // settings. A seed is finished when its block in scores.csv is whole (games 1 to the script's
    // total, in order, in the script's phases) and its folder holds its record, of this seed,
    // saying "complete" with every game, and whatever demands asks (a table whose checksum the
    // record names, the exact figure). Everything is checked before anything is written; then the
    // unfinished seeds among seeds are cleared, scores.csv is cut back to the finished blocks (in
    // seed order) and the temporaries of killed writers are removed. No record is ever written.
    // Returns a line saying why the folder cannot be resumed instead, having changed nothing: a
    // scores.csv or a run record of other settings (in scores.csv, any line or game that is
    // neither part of a whole block nor what a killed writer leaves: a torn last line, the start
    // of the last block), a seed folder of this run that is a link or a file, a whole block that
    // no record vouches for of a seed this run does not play, or a file that cannot be read.
    // A record that names the same table file as this run but holds another checksum of it (the
    // file was changed in between) is of other settings too.
    std::optional<std::string> resume(const TrainingRun::Settings& run,
                                      const std::optional<std::string>& loadTable,
                                      const std::optional<std::string>& loadTableSha256,
                                      const std::vector<std::uint64_t>& seeds,
                                      const Demands& demands, Resumption& resumption);

    // The name given.
    const std::filesystem::path& path() const { return folder; }
    // After claim: a path that leads to the folder claimed through the descriptor held, whatever
    // it is named meanwhile (the name given where the system offers no such path).
    const std::filesystem::path& held() const { return heldPath; }
    // A path under held() as the name given would spell it, for messages.
    std::string named(const std::filesystem::path& inside) const;
    // After claim: one line when the name given no longer leads to the folder claimed (it was
    // moved or replaced during the run); none while it does.
    std::optional<std::string> moved() const;

  private:
    // What a seed folder of the results holds, as read before anything is changed.
    struct SeedFolder {
        bool real = false;                // a folder, not a link or a file
        std::optional<RunRecord> record;  // its run.json, when it reads as one
    };
    // Every seed folder of this program's naming (seed-7, not seed-007, which another hand made)
    // and its record; the line refusing the folder when a record is of other settings.
    std::optional<std::string> seedFolders(const TrainingRun::Settings& run,
                                           const std::optional<std::string>& loadTable,
                                           const std::optional<std::string>& loadTableSha256,
                                           std::map<std::uint64_t, SeedFolder>& folders) const;
    // Why a seed's record cannot vouch for its whole block; none when it does.
    std::optional<std::string> unvouched(std::uint64_t seed,
                                         const std::map<std::uint64_t, SeedFolder>& folders,
                                         const TrainingRun::Settings& run,
                                         const Demands& demands) const;

    const std::filesystem::path folder;
    std::filesystem::path heldPath;
    int directory = -1;  // the folder's descriptor while claimed
    int lock = -1;       // the lock file's descriptor while claimed
};

}  // namespace stakka
