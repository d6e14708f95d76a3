// What the seeds of one configuration say together. Per phase: each seed's mean score over its
// games of that phase, and over seeds the mean of those means with its interval (by the chosen
// rule), the median, the interquartile mean and the lowest and highest seed; seeds whose runs hold
// an exact evaluation of their final table add the phase "exact" over those figures. Per game
// number: the mean over seeds of each seed's moving mean (over at most `window` games, trailing
// or centred, restarting at each phase), with its band by the same rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stakka/agent/GameRecord.h"
#include "stakka/analysis/ExperimentReader.h"
#include "stakka/analysis/IntervalRule.h"
#include "stakka/analysis/SampleSummary.h"

namespace stakka {

// One seed's figure in a phase: its mean score there, or its exact figure.
struct SeedFigure {
    std::optional<std::uint64_t> seed;  // none for a run of a bare score log
    double value = 0.0;
};

struct PhaseSummary {
    std::string name;                        // explore, greedy, eval or exact
    std::optional<GameRecord::Phase> phase;  // none for exact
    int firstGame = 0;  // lowest and highest game number of the phase over all seeds; 0 for exact
    int lastGame = 0;
    // For the exact curve (phase "exact@G"): the games G after which each seed's table was
    // scored; 0 for every other phase.
    int exactAfter = 0;
    SampleSummary seeds;  // over the per-seed means (seeds.count: seeds with games in the phase)
    std::vector<SeedFigure> perSeed;  // the per-seed figures, in the configuration's seed order
};

struct GameBand {
    int game = 0;
    GameRecord::Phase phase = GameRecord::Phase::explore;
    int seeds = 0;  // seeds that have this game
    double mean = 0.0;
    std::optional<Interval> band;  // none below two seeds
};

class ConfigurationSummary {
  public:
    struct Settings {
        int window = 10;       // games in each seed's moving mean; < 1 counts as 1
        bool centred = false;  // the window centred on its game instead of ending there
        IntervalRule rule;     // of the phase intervals and the bands
    };
    // The name of the phase of exact evaluations.
    static constexpr const char* EXACT = "exact";
    // The names of the exact curve's phases are this and the number of games: "exact@100".
    static constexpr const char* EXACT_AFTER = "exact@";

    // The configuration must outlive the summary.
    ConfigurationSummary(const Configuration& configuration, const Settings& settings);

    // The phases that have games, in the order explore, greedy, eval, then exact, then the exact
    // curve's "exact@G" for each G that a seed's exact.csv holds, ascending.
    const std::vector<PhaseSummary>& phases() const { return phaseSummaries; }
    std::optional<PhaseSummary> phase(GameRecord::Phase which) const;
    std::optional<PhaseSummary> exact() const;
    // One entry per game number that any seed has, ascending.
    const std::vector<GameBand>& curve() const { return bands; }

  private:
    std::vector<PhaseSummary> phaseSummaries;
    std::vector<GameBand> bands;
};

}  // namespace stakka
