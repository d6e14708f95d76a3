// The exhaustive draws count through every index tuple like an odometer; the random draws take
// their indices from a 64-bit Mersenne Twister with a fixed seed, reduced modulo n (a bias below
// n / 2^64) so the result does not depend on the standard library's distributions. The remainder
// is the exact one, found by a multiplication with n's reciprocal (libdivide) in place of a
// division on every draw.
#include "stakka/analysis/Bootstrap.h"

#include <libdivide.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "stakka/analysis/Distributions.h"

namespace stakka {

namespace {

constexpr std::uint64_t RESAMPLING_SEED = 20261222;

// generator() % n, with n's reciprocal given.
std::size_t drawIndex(std::mt19937_64& generator, std::uint64_t n,
                      const libdivide::divider<std::uint64_t>& byN) {
    const std::uint64_t drawn = generator();
    return static_cast<std::size_t>(drawn - (drawn / byN) * n);
}

// The p-quantile of sorted values, interpolated linearly between the neighbours of p (m - 1).
double quantile(const std::vector<double>& sorted, double p) {
    const double position = std::clamp(p, 0.0, 1.0) * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double share = position - static_cast<double>(below);
    return sorted[below] + share * (sorted[above] - sorted[below]);
}

std::vector<double> resampledMeans(const std::vector<double>& sample,
                                   const Bootstrap::Settings& settings) {
    const std::size_t n = sample.size();
    std::vector<double> means;
    if (n <= settings.exhaustiveUpTo) {
        std::size_t draws = 1;
        for (std::size_t i = 0; i < n; ++i) draws *= n;
        means.reserve(draws);
        std::vector<std::size_t> index(n, 0);
        for (std::size_t d = 0; d < draws; ++d) {
            double sum = 0.0;
            for (const std::size_t i : index) sum += sample[i];
            means.push_back(sum / static_cast<double>(n));
            for (std::size_t digit = 0; digit < n && ++index[digit] == n; ++digit) {
                index[digit] = 0;
            }
        }
    } else {
        std::mt19937_64 generator(RESAMPLING_SEED);
        const libdivide::divider<std::uint64_t> byN(n);
        means.reserve(settings.resamples);
        for (std::size_t r = 0; r < std::max<std::size_t>(settings.resamples, 1); ++r) {
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) sum += sample[drawIndex(generator, n, byN)];
            means.push_back(sum / static_cast<double>(n));
        }
    }
    std::sort(means.begin(), means.end());
    return means;
}

}  // namespace

Bootstrap::Bootstrap(Settings chosen) : settings(chosen) {}

Bootstrap::Bootstrap() : Bootstrap(Settings{}) {}

std::optional<Interval> Bootstrap::bcaInterval(std::span<const double> given, double level) const {
    // Resampling draws positions, so the figures are put in one order first: the interval then
    // depends on the figures alone, not on the order they came in.
    std::vector<double> sample(given.begin(), given.end());
    std::sort(sample.begin(), sample.end());
    const std::size_t n = sample.size();
    if (n < 2) return std::nullopt;
    double sum = 0.0;
    for (const double value : sample) sum += value;
    const double mean = sum / static_cast<double>(n);
    if (sample.front() == sample.back()) return Interval{mean, mean};

    const std::vector<double> means = resampledMeans(sample, settings);
    // Means that equal the sample's mean up to the rounding of n additions count as ties.
    const double slack = 1e-12 * std::max(std::abs(sample.front()), std::abs(sample.back()));
    double below = 0.0;
    for (const double value : means) {
        below += value < mean - slack ? 1.0 : value <= mean + slack ? 0.5 : 0.0;
    }
    const double bias = Distributions::normalQuantile(below / static_cast<double>(means.size()));
    // The jackknife: leaving value i out moves the mean by (mean - x_i) / (n - 1).
    double squares = 0.0;
    double cubes = 0.0;
    for (const double value : sample) {
        const double d = (value - mean) / static_cast<double>(n - 1);
        squares += d * d;
        cubes += d * d * d;
    }
    const double acceleration = cubes / (6.0 * std::pow(squares, 1.5));
    const auto adjusted = [&](double p) {
        const double z = bias + Distributions::normalQuantile(p);
        return Distributions::normalCdf(bias + z / (1.0 - acceleration * z));
    };
    return Interval{quantile(means, adjusted(0.5 * (1.0 - level))),
                    quantile(means, adjusted(0.5 * (1.0 + level)))};
}

}  // namespace stakka
