// `stakka compare RUN...`: the difference of means per phase between configurations, B - A, with
// its t interval (paired on the seeds both sides share, Welch's otherwise, and which one is said)
// and the probability that a seed of B beats a seed of A. The configurations are those the inputs
// hold, in reading order, or those picked by their settings (--pick, once per configuration);
// with more than two, each is compared with the first, and a note says how many comparisons were
// made. Beside them, per phase, the effect size, the field's aggregate figures (IQM, median, P(B
// beats A)) with stratified bootstrap intervals and, with --detect D, the seeds a side needed to
// detect D; --summary writes every comparison as data (ComparisonReport).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stakka/analysis/ComparisonReport.h"
#include "stakka/analysis/ExperimentReader.h"
#include "stakka/cli/Command.h"

namespace stakka {

class CompareCommand : public Command {
  public:
    explicit CompareCommand(CLI::App& program);
    int run() override;

    // The comparison text of configurations[1..] against configurations[0], which must be at least
    // two, at the report's level; every phase compared goes into rows.
    static std::string text(const std::vector<const Configuration*>& configurations,
                            const ComparisonReport& report, double level,
                            std::optional<double> detect, std::vector<ComparisonRow>& rows);

  private:
    std::vector<std::string> inputs;
    std::vector<std::string> picks;
    double level = 0.95;
    std::string summary;
    std::optional<double> detect;
};

}  // namespace stakka
