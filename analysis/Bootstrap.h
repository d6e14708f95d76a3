// The percentile bootstrap of a mean: how far the mean of a few seeds' figures can be trusted.
// Resampling uses a generator of its own with a fixed seed, so the same figures always give the
// same interval, in whatever order they come. Small samples are resampled exhaustively (every one
// of the n^n ordered draws, each counted once), which makes the interval exact and computable by
// hand; larger ones draw a fixed number of resamples; very large ones, where the mean is as good as
// normal, use the normal interval instead, so that the cost stays bounded.
#pragma once

#include <cstddef>
#include <vector>

namespace stakka {

class Bootstrap {
  public:
    struct Interval {
        double low = 0.0;
        double high = 0.0;
    };
    struct Settings {
        std::size_t exhaustiveUpTo = 6;  // samples of at most this size: all n^n draws
        std::size_t resamples = 4000;    // otherwise this many random draws
        std::size_t normalFrom = 2000;  // samples at least this large: mean +- 1.96 standard errors
    };

    explicit Bootstrap(Settings settings);
    Bootstrap();

    // The central 95% interval of the resampled means: with the means sorted, v[k] and v[m - 1 - k]
    // for k = floor(0.025 m) of m resampled means. An empty sample gives {0, 0}; one value gives
    // that value twice.
    Interval meanInterval(const std::vector<double>& sample) const;

  private:
    Settings settings;
};

}  // namespace stakka
