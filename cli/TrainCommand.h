// `stakka train`: trains the learning player for one seed or a range of seeds, the seeds in
// parallel, and writes every seed's score log and run record and one scores.csv into a new
// folder, which it holds for itself while it runs. Every value is checked before anything is
// written; Ctrl-C or SIGTERM stops the runs cleanly, keeping the seeds already finished, and
// --resume plays the seeds that a stopped or killed run did not finish.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stakka/cli/Command.h"
#include "stakka/experiment/TrainingSweep.h"

namespace stakka {

class TrainCommand : public Command {
  public:
    explicit TrainCommand(CLI::App& program);
    int run() override;

    // The most seeds one command trains.
    static constexpr std::uint64_t MAX_SEEDS = 100000;

  private:
    // Turns the option texts into sweep settings; a message naming the flag and its accepted
    // range, and the exit status for it, when a value is refused.
    struct Refusal {
        std::string message;
        int status;
    };
    std::optional<Refusal> read(TrainingSweep::Settings& sweep, bool& randomSeed) const;
    std::optional<Refusal> readFiles(TrainingSweep::Settings& sweep) const;

    std::string seed;
    std::string seeds;
    std::string jobs;
    // The text of each setting's flag, in the order of SettingDescriptor::all(); each starts as
    // the text of the library's default.
    std::vector<std::string> settingTexts;
    std::string loadTable;
    std::string saveTable;
    std::string out;
    bool resume = false;
};

}  // namespace stakka
