// The bias-corrected and accelerated (BCa) bootstrap interval of a mean: the percentiles of the
// resampled means, moved by the bias of their median against the sample's mean and by the
// skewness that the jackknife shows (Efron's BCa). Resampling uses a generator of its own with a
// fixed seed, so the same figures always give the same interval, in whatever order they come.
// Small samples are resampled exhaustively (every one of the n^n ordered draws, each counted
// once), which makes the interval exact; larger ones draw a fixed number of resamples.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "stakka/analysis/Interval.h"

namespace stakka {

class Bootstrap {
  public:
    struct Settings {
        std::size_t exhaustiveUpTo = 6;  // samples of at most this size: all n^n draws
        std::size_t resamples = 4000;    // otherwise this many random draws
    };

    explicit Bootstrap(Settings settings);
    Bootstrap();

    // The BCa interval of the mean at the given level (0 < level < 1): with the m resampled means
    // sorted, the quantiles at Phi(z0 + (z0 + z) / (1 - a (z0 + z))) for z = Phi^-1((1 - level) /
    // 2) and Phi^-1((1 + level) / 2), read with linear interpolation between neighbours. z0 is
    // Phi^-1 of the share of resampled means below the sample's mean (ties counted half) and a
    // the jackknife's acceleration. None for fewer than two values; equal values give that value
    // twice.
    std::optional<Interval> bcaInterval(std::span<const double> sample, double level) const;

  private:
    Settings settings;
};

}  // namespace stakka
