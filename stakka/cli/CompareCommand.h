// `stakka compare RUN...`: the difference of means per phase between configurations, B - A, with
// its t interval (paired on the seeds both sides share, Welch's otherwise, and which one is said)
// and the probability that a seed of B beats a seed of A. The configurations are those the inputs
// hold, in reading order, or those picked by their settings (--pick, once per configuration);
// with more than two, each is compared with the first, and a note says how many comparisons were
// made.
#pragma once

#include <string>
#include <vector>

#include "stakka/analysis/ExperimentReader.h"
#include "stakka/cli/Command.h"

namespace stakka {

class CompareCommand : public Command {
  public:
    explicit CompareCommand(CLI::App& program);
    int run() override;

    // The comparison text of configurations[1..] against configurations[0], which must be at least
    // two, at the given level.
    static std::string text(const std::vector<const Configuration*>& configurations, double level);

  private:
    std::vector<std::string> inputs;
    std::vector<std::string> picks;
    double level = 0.95;
};

}  // namespace stakka
