// The exhaustive draws count through every index tuple like an odometer; the random draws take
// their indices from a 64-bit Mersenne Twister with a fixed seed, reduced modulo n (a bias below
// n / 2^64) so the result does not depend on the standard library's distributions.
#include "stakka/analysis/Bootstrap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>

namespace stakka {

namespace {

constexpr std::uint64_t RESAMPLING_SEED = 20261222;

Bootstrap::Interval centralInterval(std::vector<double>& means) {
    std::sort(means.begin(), means.end());
    const std::size_t k = means.size() / 40;  // floor(0.025 m)
    return {means[k], means[means.size() - 1 - k]};
}

std::size_t drawIndex(std::mt19937_64& generator, std::size_t n) {
    return static_cast<std::size_t>(generator() % n);
}

}  // namespace

Bootstrap::Bootstrap(Settings chosen) : settings(chosen) {}

Bootstrap::Bootstrap() : Bootstrap(Settings{}) {}

Bootstrap::Interval Bootstrap::meanInterval(const std::vector<double>& given) const {
    // Resampling draws positions, so the figures are put in one order first: the interval then
    // depends on the figures alone, not on the order they came in.
    std::vector<double> sample = given;
    std::sort(sample.begin(), sample.end());
    const std::size_t n = sample.size();
    if (n == 0) {
        return {};
    }
    const double mean = std::accumulate(sample.begin(), sample.end(), 0.0) / static_cast<double>(n);
    if (n == 1) {
        return {mean, mean};
    }
    if (n >= settings.normalFrom) {
        double squares = 0.0;
        for (const double value : sample) {
            squares += (value - mean) * (value - mean);
        }
        const double error =
            std::sqrt(squares / static_cast<double>(n - 1) / static_cast<double>(n));
        return {mean - 1.96 * error, mean + 1.96 * error};
    }
    std::vector<double> means;
    if (n <= settings.exhaustiveUpTo) {
        std::size_t draws = 1;
        for (std::size_t i = 0; i < n; ++i) {
            draws *= n;
        }
        means.reserve(draws);
        std::vector<std::size_t> index(n, 0);
        for (std::size_t d = 0; d < draws; ++d) {
            double sum = 0.0;
            for (const std::size_t i : index) {
                sum += sample[i];
            }
            means.push_back(sum / static_cast<double>(n));
            for (std::size_t digit = 0; digit < n && ++index[digit] == n; ++digit) {
                index[digit] = 0;
            }
        }
    } else {
        std::mt19937_64 generator(RESAMPLING_SEED);
        means.reserve(settings.resamples);
        for (std::size_t r = 0; r < settings.resamples; ++r) {
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                sum += sample[drawIndex(generator, n)];
            }
            means.push_back(sum / static_cast<double>(n));
        }
    }
    return centralInterval(means);
}

}  // namespace stakka
