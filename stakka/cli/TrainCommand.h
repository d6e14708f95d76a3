// `stakka train`: trains the learning player for one seed or a range of seeds, the seeds in
// parallel, and writes every seed's score log and run record and one scores.csv into a new
// folder, which it holds for itself while it runs, and at the end prints the summary of the
// phases (and writes it as summary.csv). Every value is checked before anything is written;
// Ctrl-C or SIGTERM stops the runs cleanly, keeping the seeds already finished, and --resume plays
// the seeds that a stopped or killed run did not finish.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stakka/analysis/GameAnalysis.h"
#include "stakka/cli/Command.h"
#include "stakka/experiment/TrainingSweep.h"

namespace stakka {

class TrainCommand : public Command {
  public:
    explicit TrainCommand(CLI::App& program);
    int run() override;

    // The most seeds one command trains.
    static constexpr std::uint64_t MAXSEEDS = 100000;

  private:
    // Turns the option texts into sweep settings; a message naming the flag and its accepted
    // range, and the exit status for it, when a value is refused.
    struct Refusal {
        std::string message;
        int status;
    };
    std::optional<Refusal> read(TrainingSweep::Settings& sweep, bool& randomSeed) const;
    std::optional<Refusal> readFiles(TrainingSweep::Settings& sweep) const;
    // Reads --load-table for a learner on the transition table into sweep.startTable.
    std::optional<Refusal> readLearnerTable(TrainingSweep::Settings& sweep) const;
    // Prints the table of the finished folder and writes its summary.csv; false when the summary
    // cannot be written. exact: the analysis behind --exact-eval, reused for the optimum.
    bool summarise(const GameAnalysis* exact) const;

    std::string seed;
    std::string seeds;
    std::string jobs;
    // The text of each setting's flag, in the order of SettingDescriptor::all(); each starts as
    // the text of the library's default.
    std::vector<std::string> settingTexts;
    std::vector<CLI::Option*> settingOptions;  // the flags, in the same order
    std::string loadTable;
    std::string saveTable;
    bool saveTables = false;
    bool exactEval = false;
    std::string out;
    bool resume = false;
};

}  // namespace stakka
