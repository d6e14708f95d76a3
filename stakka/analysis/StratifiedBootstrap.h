// Percentile bootstrap intervals of the aggregate figures of a few seeds, as the field reports
// them (Agarwal et al., "Deep reinforcement learning at the edge of the statistical precipice",
// 2021, and its library rliable): the figures come in strata (the seeds of one task: here one
// configuration's per-seed figures, or one list per well), every stratum is resampled with
// replacement to its own size, the statistic is taken over all resampled figures together, and
// the interval is read at the resampled statistics' percentiles (1 - level) / 2 and (1 + level) /
// 2, interpolated linearly between neighbours (numpy's default percentile). Two samples compared
// (P(B beats A)) are resampled independently of each other.
//
// Resampling draws from the project's own generator with a fixed seed, so the same figures give
// the same interval with every compiler, in whatever order they come. When every possible draw
// fits in the resample budget (the product of n^n over the strata), every draw is taken once
// instead, which makes the interval exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "stakka/analysis/Interval.h"

namespace stakka {

class StratifiedBootstrap {
  public:
    enum class Statistic {
        mean,
        median,
        interquartileMean,  // scipy's trim_mean(x, 0.25), as SampleSummary takes it
    };

    struct Settings {
        double level = 0.95;            // 0 < level < 1
        std::size_t resamples = 10000;  // random draws, when all draws do not fit in this many
        std::uint64_t seed = 20210827;  // of the resampling
    };

    // Throws std::invalid_argument for a level outside (0, 1) or no resamples.
    explicit StratifiedBootstrap(Settings settings);
    StratifiedBootstrap();

    const Settings& settings() const { return chosen; }

    // The statistic of the figures (0 for none).
    static double of(Statistic statistic, std::span<const double> figures);
    // "mean", "median", "IQM".
    static std::string_view nameOf(Statistic statistic);

    // The percentile interval of the statistic over the strata; none for fewer than two figures
    // in all.
    std::optional<Interval> interval(Statistic statistic,
                                     std::span<const std::vector<double>> strata) const;
    std::optional<Interval> interval(Statistic statistic, std::span<const double> figures) const;

    // The probability that a seed of B beats (scores lower than) a seed of A, ties counting half,
    // with its percentile interval by resampling A and B independently; none below one figure a
    // side. `estimate` is Comparison::superiority(a, b).
    struct Superiority {
        double estimate = 0.5;
        Interval interval;
    };
    std::optional<Superiority> superiority(std::span<const double> a,
                                           std::span<const double> b) const;

    // Calls visit once for every resample of the strata with the resample's figures (each
    // stratum's draws in stratum order): every possible draw once when they fit in the budget,
    // otherwise `resamples` random draws. Returns the number of resamples.
    std::size_t forEachResample(std::span<const std::vector<double>> strata,
                                const std::function<void(std::span<const double>)>& visit) const;

    // The percentile interval at this level of resampled values sorted ascending (not empty).
    Interval percentiles(std::span<const double> sorted) const;

  private:
    Settings chosen;
};

}  // namespace stakka
