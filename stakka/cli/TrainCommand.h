// `stakka train`: trains the learning player for one seed or a range of seeds, the seeds in
// parallel, and writes every seed's score log and run record and one scores.csv into a new
// folder, which it holds for itself while it runs, and at the end prints the summary of the
// phases (and writes it as summary.csv). Every value is checked before anything is written;
// Ctrl-C or SIGTERM stops the runs cleanly, keeping the seeds already finished, and --resume plays
// the seeds that a stopped or killed run did not finish.
#pragma once

#include <cstdint>
#include <memory>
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
    // The seeds and --jobs; then every setting's flag, checked alone against its range, and what
    // the settings need of the memory.
    std::optional<Refusal> readSeeds(TrainingSweep::Settings& sweep, bool& randomSeed) const;
    std::optional<Refusal> readSettings(TrainingSweep::Settings& sweep) const;
    // For --exact-eval: the analysis that scores every seed's final table, built before the seeds
    // start, and the evaluation it gives the sweep; none without it.
    std::unique_ptr<GameAnalysis> exactAnalysis(TrainingSweep::Settings& sweep) const;
    // For the learners on the transition table: the table they all play on (exact's when there is
    // one, otherwise one built here and returned), given to the sweep's runs.
    static std::unique_ptr<TransitionTable> learnerTransitions(TrainingSweep::Settings& sweep,
                                                               const GameAnalysis* exact);
    // Plays the sweep with its progress on a terminal, stopping it at SIGINT or SIGTERM.
    static TrainingSweep::Outcome play(TrainingSweep& training);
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
    int exactEvery = 0;  // --exact-every: the exact curve's step in games, 0 for none
    std::string out;
    bool resume = false;
};

}  // namespace stakka
