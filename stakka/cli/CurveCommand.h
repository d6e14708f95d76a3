// `stakka curve RUN...`: reads score logs, training folders, seed folders and scores.csv files,
// prints per configuration and phase the mean over seeds with its interval (Student's t at 95%
// unless asked otherwise), median, interquartile mean, the lowest and highest seed and the
// evaluation mean against the exact optimum, and draws the learning curves against the optimum and
// the two simple rules.
#pragma once

#include <string>
#include <vector>

#include "stakka/analysis/AverageCostSolver.h"
#include "stakka/analysis/ConfigurationSummary.h"
#include "stakka/analysis/ExperimentReader.h"
#include "stakka/analysis/ExperimentSummary.h"
#include "stakka/cli/Command.h"
#include "stakka/plot/CurvePlot.h"

namespace stakka {

class CurveCommand : public Command {
  public:
    static constexpr std::size_t LISTEDCONFIGURATIONS = 12;  // printed; the rest are counted
    static constexpr std::size_t DOTTEDSEEDS = 20;  // seeds per configuration drawn as dots

    explicit CurveCommand(CLI::App& program);
    int run() override;

  private:
    // The sensitivity picture of --by; false (the failure printed) when it cannot be written.
    bool drawSensitivity(const std::vector<Configuration>& configurations,
                         ExperimentSummary& summaries, const std::vector<ReferenceLine>& references,
                         const std::string& setting) const;
    // The learning curves; false (the failure printed) when the picture cannot be written.
    bool drawCurves(ExperimentSummary& summaries,
                    const std::vector<ReferenceLine>& references) const;
    std::optional<std::string> outputProblem(const Experiment& experiment) const;
    // The configurations that --select keeps (none without it), or the line refusing it.
    std::optional<std::string> select(const Experiment& experiment,
                                      std::vector<Configuration>& kept) const;
    // The record key of --by's setting, or the line refusing it.
    std::optional<std::string> byProblem(const std::vector<Configuration>& configurations,
                                         std::optional<std::string>& byName) const;
    // The exact figures of the solved summaries as reference lines, each width's printed.
    static std::vector<ReferenceLine> references(const ExperimentSummary& summaries);

    std::vector<std::string> inputs;
    std::string output = "learning-curve.svg";
    std::string summary;
    std::string xAxis = "games";
    std::vector<double> scoreRange;
    std::vector<std::string> selections;
    std::string by;
    bool centred = false;
    bool noPoints = false;
    int window = 10;
    std::string intervalMethod = "t";
    double level = 0.95;
    double tolerance = AverageCostSolver::Settings{}.tolerance;
};

}  // namespace stakka
