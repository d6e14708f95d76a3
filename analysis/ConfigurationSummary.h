// What the seeds of one configuration say together. Per phase: each seed's mean score over its
// games of that phase, and over seeds the mean of those means, its 95% bootstrap interval, and the
// lowest and highest seed. Per game number: the mean over seeds of each seed's trailing moving
// mean (over at most `window` games, restarting at each phase), with its 95% bootstrap band.
#pragma once

#include <optional>
#include <vector>

#include "stakka/agent/GameRecord.h"
#include "stakka/analysis/Bootstrap.h"
#include "stakka/analysis/ExperimentReader.h"

namespace stakka {

struct PhaseSummary {
    GameRecord::Phase phase = GameRecord::Phase::explore;
    int firstGame = 0;  // lowest and highest game number of the phase over all seeds
    int lastGame = 0;
    int seeds = 0;      // seeds with at least one game in the phase
    double mean = 0.0;  // mean over seeds of the per-seed means
    Bootstrap::Interval interval;
    double lowest = 0.0;  // lowest and highest per-seed mean
    double highest = 0.0;
};

struct GameBand {
    int game = 0;
    GameRecord::Phase phase = GameRecord::Phase::explore;
    int seeds = 0;  // seeds that have this game
    double mean = 0.0;
    Bootstrap::Interval band;
};

class ConfigurationSummary {
  public:
    // The configuration must outlive the summary; window < 1 counts as 1.
    ConfigurationSummary(const Configuration& configuration, int window);

    // The phases that have games, in the order explore, greedy, eval.
    const std::vector<PhaseSummary>& phases() const { return phaseSummaries; }
    std::optional<PhaseSummary> phase(GameRecord::Phase which) const;
    // One entry per game number that any seed has, ascending.
    const std::vector<GameBand>& curve() const { return bands; }

  private:
    std::vector<PhaseSummary> phaseSummaries;
    std::vector<GameBand> bands;
};

}  // namespace stakka
