// The printed table of one configuration, as `stakka curve` and `stakka train` show it: a heading
// line with the configuration's name, seeds and source, its settings, then per phase the games,
// seeds, mean over seeds, the interval (named with its method and level; "1 seed: no interval"
// for one seed), median, interquartile mean, lowest and highest seed; a note when fewer than five
// seeds make the interval wide by nature; and the evaluation mean (or the last phase's) and the
// exact figure as multiples of the optimum.
#pragma once

#include <cstddef>
#include <string>

#include "stakka/analysis/ConfigurationSummary.h"
#include "stakka/analysis/ExperimentReader.h"
#include "stakka/analysis/IntervalRule.h"

namespace stakka {

class SummaryTable {
  public:
    // number counts from 1; an optimumScore <= 0 leaves out the multiples of the optimum.
    static std::string text(std::size_t number, const Configuration& configuration,
                            const ConfigurationSummary& summary, const IntervalRule& rule,
                            double optimumScore);
    // "a - b" with one decimal, or "1 seed: no interval" without an interval.
    static std::string intervalText(const SampleSummary& seeds, int decimals = 1);
    // The settings as "name value, name value" with '_' in names shown as ' '.
    static std::string settingsText(const Configuration& configuration);
    // The reader's messages, one line each ("path:line: text"), and the count of those left out.
    static std::string messagesText(const Experiment& experiment);
};

}  // namespace stakka
