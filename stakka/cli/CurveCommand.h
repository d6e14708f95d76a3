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
    static constexpr std::size_t DOTTEDSEEDS = 20;         // seeds per configuration drawn as dots
    static constexpr std::size_t PROFILERESAMPLES = 2000;  // of a profile's bootstrap band

    explicit CurveCommand(CLI::App& program);
    int run() override;

  private:
    // What a sensitivity picture or heat map shows of each configuration: the figure of one
    // phase, or its multiple of the optimum with --ratio.
    struct Measured {
        std::string phase;
        std::vector<std::string> profiles;  // the phase's name: exact, eval, greedy or explore
        std::string what;  // for the picture's words: "exact score of the final table"
    };
    // --phase, or the first of exact, eval and greedy that every configuration has (the last
    // phase with games where none is common); a refusal line when --phase names a phase that a
    // configuration lacks.
    std::optional<std::string> measuredPhase(ExperimentSummary& summaries,
                                             Measured& measured) const;
    // The sensitivity picture of --by; false (the failure printed) when it cannot be written.
    bool drawSensitivity(const std::vector<Configuration>& configurations,
                         ExperimentSummary& summaries, const std::vector<ReferenceLine>& references,
                         const std::string& setting, const Measured& measured) const;
    // The performance profiles of --profile into file (data or picture); false (the failure
    // printed) when it cannot be written.
    bool writeProfile(const std::string& file, ExperimentSummary& summaries,
                      const std::vector<ReferenceLine>& references, const Measured& measured) const;
    // The heat map of --by A --by B; false (the failure printed) when it cannot be drawn.
    bool drawHeatMap(const std::vector<Configuration>& configurations, ExperimentSummary& summaries,
                     const std::vector<std::string>& settings, const Measured& measured) const;
    // The learning curves; false (the failure printed) when the picture cannot be written.
    bool drawCurves(ExperimentSummary& summaries,
                    const std::vector<ReferenceLine>& references) const;
    std::optional<std::string> outputProblem(const Experiment& experiment) const;
    // The configurations that --select keeps (none without it), or the line refusing it.
    std::optional<std::string> select(const Experiment& experiment,
                                      std::vector<Configuration>& kept) const;
    // The record keys of --by's settings, or the line refusing them.
    std::optional<std::string> byProblem(const std::vector<Configuration>& configurations,
                                         std::vector<std::string>& byNames) const;
    // The exact figures of the solved summaries as reference lines, each width's printed: per
    // width the optimum and the fewest-rows-now rule, and random play where one width is
    // compared; with ratio, each as a multiple of its width's optimum.
    static std::vector<ReferenceLine> references(const ExperimentSummary& summaries, bool ratio);

    std::vector<std::string> inputs;
    std::string output = "learning-curve.svg";
    std::string summary;
    std::string xAxis = "games";
    std::vector<double> scoreRange;
    std::vector<std::string> selections;
    std::vector<std::string> by;
    std::string phase;
    std::vector<std::string> profiles;
    bool logX = false;
    bool ratio = false;
    bool centred = false;
    bool noPoints = false;
    int window = 10;
    std::string intervalMethod = "t";
    double level = 0.95;
    double tolerance = AverageCostSolver::Settings{}.tolerance;
};

}  // namespace stakka
