// What the configurations of an experiment say, as `stakka curve`, `stakka train` and
// `stakka compare` report it: each configuration's summary (ConfigurationSummary, made the first
// time it is asked for), and, once solved, the exact figures of every width of well that a
// configuration is compared with (ComparedWidth), each set against its own optimum; a width whose
// analysis the memory cannot hold is left without one.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stakka/analysis/ConfigurationSummary.h"
#include "stakka/analysis/ExperimentReader.h"
#include "stakka/analysis/GameAnalysis.h"

namespace stakka {

class ExperimentSummary {
  public:
    struct Settings {
        ConfigurationSummary::Settings configuration;
        double tolerance = AverageCostSolver::Settings{}.tolerance;  // of the exact figures
    };

    // The configurations must outlive the summary.
    ExperimentSummary(std::vector<const Configuration*> configurations, Settings settings);
    ExperimentSummary(const ExperimentSummary&) = delete;
    ExperimentSummary& operator=(const ExperimentSummary&) = delete;

    std::size_t size() const { return configurations.size(); }
    const Configuration& configuration(std::size_t index) const { return *configurations[index]; }
    const IntervalRule& rule() const { return settings.configuration.rule; }
    const ConfigurationSummary& summary(std::size_t index);

    // Builds the exact figures of every compared width, ascending, once; a width that reuse was
    // built for is not built again (reuse must then outlive the summary). Each width is checked
    // against the memory (TransitionTables::memoryProblem) just before it is built; returns the
    // widths left out so, each with the line saying why.
    struct LeftOut {
        int width = 0;
        std::string problem;
    };
    std::vector<LeftOut> solve(const GameAnalysis* reuse = nullptr);
    // Every width a configuration is compared with, ascending, after solve.
    const std::vector<int>& widths() const { return compared; }
    // By width, after solve: the widths solved.
    const std::map<int, const GameAnalysis*>& analyses() const { return byWidth; }
    // The optimum of the configuration's game after solve; 0 when it has no width of the engine.
    double optimum(std::size_t index) const;

    // The printed table of a configuration (numbered from 1), with its optimum.
    std::string text(std::size_t index);
    // Every configuration's summary as data (SummaryFile), replacing a file of that name; one
    // line saying what failed instead.
    std::optional<std::string> write(const std::string& file);

  private:
    std::vector<const Configuration*> configurations;
    Settings settings;
    std::vector<std::unique_ptr<ConfigurationSummary>> summaries;  // by index, made on first use
    std::vector<std::unique_ptr<GameAnalysis>> built;
    std::vector<int> compared;
    std::map<int, const GameAnalysis*> byWidth;
};

}  // namespace stakka
