/*
 * Joins two things for each configuration: a summary built on demand and then kept, and the
 * optimum of its width, looked up in a map that solve fills. Both text and write pass these on to
 * the formatters, so solve must run first or the optimum they pass is 0.
 */
#include "stakka/analysis/ExperimentSummary.h"

#include <set>

#include "stakka/analysis/ComparedWidth.h"
#include "stakka/analysis/SummaryFile.h"
#include "stakka/analysis/SummaryTable.h"
#include "stakka/analysis/TransitionTables.h"

namespace stakka {

ExperimentSummary::ExperimentSummary(std::vector<const Configuration*> chosen,
                                     Settings chosenSettings)
    : configurations(std::move(chosen)),
      settings(chosenSettings),
      summaries(configurations.size()) {}

const ConfigurationSummary& ExperimentSummary::summary(std::size_t index) {
    // The checked at() throws for a bad index, which guards the unchecked accesses below.
    if (!summaries.at(index)) {
        summaries[index] =
            std::make_unique<ConfigurationSummary>(*configurations[index], settings.configuration);
    }
    return *summaries[index];
}

std::vector<ExperimentSummary::LeftOut> ExperimentSummary::solve(const GameAnalysis* reuse) {
    // The set merges and sorts: widths 10, 6, 10 become 6, 10.
    std::set<int> widths;
    for (const Configuration* configuration : configurations) {
        if (const auto width = ComparedWidth::of(*configuration)) widths.insert(*width);
    }
    compared.assign(widths.begin(), widths.end());
    std::vector<LeftOut> leftOut;
    for (const int width : compared) {
        // A repeated call keeps what is solved but tries left-out widths again.
        if (byWidth.count(width) != 0) continue;
        if (reuse != nullptr && reuse->width() == width) {
            byWidth[width] = reuse;
        } else if (auto problem = TransitionTables::memoryProblem(width)) {
            leftOut.push_back({width, std::move(*problem)});
        } else {
            built.push_back(std::make_unique<GameAnalysis>(
                GameAnalysis::settingsFor(width, settings.tolerance), width));
            // The map only borrows; the analysis stays put on the heap when built grows.
            byWidth[width] = built.back().get();
        }
    }
    return leftOut;
}

double ExperimentSummary::optimum(std::size_t index) const {
    const auto width = ComparedWidth::of(*configurations.at(index));
    if (!width) return 0.0;
    const auto analysis = byWidth.find(*width);
    // A width that was left out also gives 0.
    return analysis == byWidth.end() ? 0.0 : analysis->second->stationaryOptimum().horizonScore;
}

std::string ExperimentSummary::text(std::size_t index) {
    return SummaryTable::text(index + 1, *configurations.at(index), summary(index), rule(),
                              optimum(index));
}

std::optional<std::string> ExperimentSummary::write(const std::string& file) {
    std::vector<SummaryFile::Entry> entries;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        // The summary's address stays valid because summaries is never resized.
        entries.push_back({configurations[i], &summary(i), optimum(i)});
    }
    return SummaryFile::write(file, entries, rule());
}

}  // namespace stakka
