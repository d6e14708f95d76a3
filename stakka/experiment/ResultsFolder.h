// The folder a sweep writes into (`stakka train --out DIR`), claimed by one run at a time: a lock
// file inside it, held with flock while the object lives and released by the system however the
// process ends, is taken before anything else is written there. A new run needs the folder new or
// empty (a lock file left by a killed run aside). A resumed run finds what an earlier run of the
// same settings left: every seed whose block in scores.csv is whole is finished and kept, the
// files of any other seed are cleared so that it can be played again, scores.csv is cut back to
// the whole blocks, and the temporary files a killed writer left are removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stakka/agent/TrainingRun.h"

namespace stakka {

class ResultsFolder {
  public:
    explicit ResultsFolder(std::filesystem::path folder);
    // Releases the lock and removes the lock file.
    ~ResultsFolder();
    ResultsFolder(const ResultsFolder&) = delete;
    ResultsFolder& operator=(const ResultsFolder&) = delete;

    // Creates the folder (and the folders above it) if needed and takes the lock. Returns one line
    // saying why not when another run holds the folder, it cannot be created or locked, or, unless
    // resuming, it holds anything but a lock file.
    std::optional<std::string> claim(bool resume);

    // For a resumed run, after claim(true): the seeds of the folder that are finished under these
    // settings (their block in scores.csv is whole: games 1 to the script's total, in order, in
    // the script's phases), after clearing what unfinished seeds among seeds left and cutting
    // scores.csv back to the whole blocks. A seed record that says "complete": false beside a
    // whole block (a run killed between the two writes) is rewritten as complete; the blocks kept
    // are in seed order. Returns a line saying why the folder cannot be resumed instead: a
    // scores.csv or a run record of other settings (in scores.csv, any line or game that is
    // neither part of a whole block nor what a killed writer leaves: a torn last line, the start
    // of the last block), an unfinished seed's folder that is a link or a file, or a file that
    // cannot be read or written.
    struct Resumption {
        std::set<std::uint64_t> finished;
        std::size_t cleared = 0;  // unfinished seeds whose files were cleared
    };
    // A record that names the same table file as this run but holds another checksum of it
    // (the file was changed in between) is of other settings too.
    std::optional<std::string> resume(const TrainingRun::Settings& run,
                                      const std::optional<std::string>& loadTable,
                                      const std::optional<std::string>& loadTableSha256,
                                      const std::vector<std::uint64_t>& seeds,
                                      const std::string& version, Resumption& resumption);

    const std::filesystem::path& path() const { return folder; }

  private:
    const std::filesystem::path folder;
    int lock = -1;  // the lock file's descriptor while claimed
};

}  // namespace stakka
