// A resample is made by stratum: the figures of each stratum sorted once (so that the input's
// order does not matter), then its draws taken by index, from an odometer over every index tuple
// or from the generator.
#include "stakka/analysis/StratifiedBootstrap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "stakka/analysis/Comparison.h"
#include "stakka/analysis/SampleSummary.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

namespace {

// The number of ordered draws of all strata, n^n multiplied over them; none past `limit`.
std::optional<std::size_t> allDraws(std::span<const std::vector<double>> strata,
                                    std::size_t limit) {
    // The product starts at one and is multiplied by a stratum's size once per figure in it, so
    // strata of 3 and 2 figures give 27 * 4 = 108 ordered draws.
    std::size_t draws = 1;
    for (const std::vector<double>& stratum : strata) {
        for (std::size_t i = 0; i < stratum.size(); ++i) {
            // Dividing the limit instead of multiplying first means the product can never
            // overflow. With a limit of 10000, five figures pass at 3125 draws, while six reach
            // 7776 after five factors and stop there, since 7776 exceeds 10000 / 6 = 1666. An
            // empty stratum never enters this loop, so the divisor is never zero.
            if (draws > limit / stratum.size()) return std::nullopt;
            draws *= stratum.size();
        }
    }
    return draws;
}

}  // namespace

StratifiedBootstrap::StratifiedBootstrap(Settings settings) : chosen(settings) {
    // The condition is written as a negated range so that a NaN level, for which every comparison
    // is false, is rejected too.
    if (!(chosen.level > 0.0 && chosen.level < 1.0)) {
        throw std::invalid_argument("a confidence level lies strictly between 0 and 1");
    }
    // At least one resample guarantees that percentiles() gets a value to read from the random
    // branch; it computes size() - 1, which would wrap around for an empty list.
    if (chosen.resamples == 0) throw std::invalid_argument("a bootstrap needs resamples");
}

StratifiedBootstrap::StratifiedBootstrap() : StratifiedBootstrap(Settings{}) {}

double StratifiedBootstrap::of(Statistic statistic, std::span<const double> figures) {
    if (figures.empty()) return 0.0;
    // Sorting a copy serves the median and interquartile mean, which need ascending input, and
    // also fixes the order of the additions for the mean: floating-point sums can differ in the
    // last digits when the order changes.
    std::vector<double> sorted(figures.begin(), figures.end());
    std::sort(sorted.begin(), sorted.end());
    switch (statistic) {
        case Statistic::mean: {
            double sum = 0.0;
            for (const double value : sorted) sum += value;
            return sum / static_cast<double>(sorted.size());
        }
        case Statistic::median:
            return SampleSummary::medianOfSorted(sorted);
        case Statistic::interquartileMean:
            return SampleSummary::interquartileMeanOfSorted(sorted);
    }
    return 0.0;
}

std::string_view StratifiedBootstrap::nameOf(Statistic statistic) {
    switch (statistic) {
        case Statistic::mean:
            return "mean";
        case Statistic::median:
            return "median";
        case Statistic::interquartileMean:
            return "IQM";
    }
    return "";
}

std::size_t StratifiedBootstrap::forEachResample(
    std::span<const std::vector<double>> given,
    const std::function<void(std::span<const double>)>& visit) const {
    std::vector<std::vector<double>> strata;
    std::size_t total = 0;
    for (const std::vector<double>& stratum : given) {
        // An empty stratum adds no positions to the resample, so it is dropped before the draws
        // are counted.
        if (stratum.empty()) continue;
        strata.push_back(stratum);
        std::sort(strata.back().begin(), strata.back().end());
        total += stratum.size();
    }
    if (total == 0) return 0;
    // One buffer serves all resamples. The span handed to visit is overwritten by the next
    // resample, so a visitor that needs the figures later must copy them.
    std::vector<double> draw(total);
    if (const auto draws = allDraws(strata, chosen.resamples)) {
        // Every index tuple once, counted like an odometer over all strata's positions.
        std::vector<std::size_t> index(total, 0);
        // Holds for each position of the resample how many figures it can choose from: strata of 2
        // and 3 figures give 2, 2, 3, 3, 3.
        std::vector<std::size_t> sizeAt;
        for (const std::vector<double>& stratum : strata) {
            sizeAt.insert(sizeAt.end(), stratum.size(), stratum.size());
        }
        for (std::size_t d = 0; d < *draws; ++d) {
            std::size_t at = 0;
            for (const std::vector<double>& stratum : strata) {
                for (std::size_t i = 0; i < stratum.size(); ++i, ++at) {
                    draw[at] = stratum[index[at]];
                }
            }
            visit(draw);
            // Advances the odometer with the first position moving fastest. The condition itself
            // increments a digit; one that reaches its size is reset and carries into the next,
            // and the first digit that does not wrap ends the loop. For one stratum of two figures
            // the tuples run 00, 10, 01, 11, and the bound on digit stops the carry after the
            // last.
            for (std::size_t digit = 0; digit < total && ++index[digit] == sizeAt[digit]; ++digit) {
                index[digit] = 0;
            }
        }
        return *draws;
    }
    // The generator is created afresh from the seed on each call, so repeated calls on the same
    // object repeat the same draws.
    RandomStream generator(chosen.seed);
    for (std::size_t r = 0; r < chosen.resamples; ++r) {
        std::size_t at = 0;
        for (const std::vector<double>& stratum : strata) {
            const auto n = static_cast<std::uint32_t>(stratum.size());
            // The generator is consumed stratum by stratum and position by position; changing this
            // order would change the random intervals for the same seed.
            for (std::uint32_t i = 0; i < n; ++i) draw[at++] = stratum[generator.below(n)];
        }
        visit(draw);
    }
    return chosen.resamples;
}

Interval StratifiedBootstrap::percentiles(std::span<const double> sorted) const {
    const auto at = [&](double p) {
        // The position is a fractional index into the sorted values. For 10000 values and p =
        // 0.025 it is about 249.975, so the result lies 0.975 of the way from sorted[249] to
        // sorted[250].
        const double position = p * static_cast<double>(sorted.size() - 1);
        const auto below = static_cast<std::size_t>(std::floor(position));
        // At the last index there is no upper neighbour, so the value is paired with itself; a
        // single value therefore gives an interval with both ends equal to it.
        const std::size_t above = std::min(below + 1, sorted.size() - 1);
        const double share = position - static_cast<double>(below);
        return sorted[below] + share * (sorted[above] - sorted[below]);
    };
    return Interval{at(0.5 * (1.0 - chosen.level)), at(0.5 * (1.0 + chosen.level))};
}

std::optional<Interval> StratifiedBootstrap::interval(
    Statistic statistic, std::span<const std::vector<double>> strata) const {
    std::size_t total = 0;
    for (const std::vector<double>& stratum : strata) total += stratum.size();
    // The figures are counted over all strata together, so two strata of one figure each are
    // enough to pass.
    if (total < 2) return std::nullopt;
    std::vector<double> values;
    std::vector<double> sorted;
    // The callback runs before forEachResample returns, so capturing the local vectors by
    // reference is fine. The mean does not depend on rank and skips the sort; the other two
    // statistics must sort each draw, because the figures arrive in drawn order and not by size.
    forEachResample(strata, [&](std::span<const double> draw) {
        if (statistic == Statistic::mean) {
            double sum = 0.0;
            for (const double value : draw) sum += value;
            values.push_back(sum / static_cast<double>(draw.size()));
            return;
        }
        sorted.assign(draw.begin(), draw.end());
        std::sort(sorted.begin(), sorted.end());
        values.push_back(statistic == Statistic::median
                             ? SampleSummary::medianOfSorted(sorted)
                             : SampleSummary::interquartileMeanOfSorted(sorted));
    });
    // The statistics arrive in resample order, while percentiles() reads ranks and needs them
    // ascending.
    std::sort(values.begin(), values.end());
    return percentiles(values);
}

std::optional<Interval> StratifiedBootstrap::interval(Statistic statistic,
                                                      std::span<const double> figures) const {
    // A plain list is treated as a single stratum, so n figures have n^n ordered draws: with the
    // default budget of 10000, up to five figures are enumerated.
    const std::vector<std::vector<double>> one{std::vector<double>(figures.begin(), figures.end())};
    return interval(statistic, one);
}

std::optional<StratifiedBootstrap::Superiority> StratifiedBootstrap::superiority(
    std::span<const double> a, std::span<const double> b) const {
    if (a.empty() || b.empty()) return std::nullopt;
    // A and B as two strata of one resample, each drawn from itself alone: independent.
    const std::vector<std::vector<double>> strata{std::vector<double>(a.begin(), a.end()),
                                                  std::vector<double>(b.begin(), b.end())};
    std::vector<double> values;
    forEachResample(strata, [&](std::span<const double> draw) {
        // The draws come in stratum order and each stratum keeps its size, so the first a.size()
        // figures are A's and the rest B's. The early return for an empty side keeps this split
        // valid, since forEachResample leaves out empty strata.
        values.push_back(Comparison::superiority(draw.first(a.size()), draw.subspan(a.size())));
    });
    std::sort(values.begin(), values.end());
    // The estimate is taken from the original figures, not averaged over the resamples; only the
    // interval comes from the resampling.
    return Superiority{Comparison::superiority(a, b), percentiles(values)};
}

}  // namespace stakka
