// Everything is computed from the values sorted once.
#include "stakka/analysis/SampleSummary.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace stakka {

SampleSummary SampleSummary::of(std::span<const double> values, const IntervalRule& rule) {
    SampleSummary summary;
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    if (n == 0) return summary;
    summary.count = static_cast<int>(n);
    double sum = 0.0;
    for (const double value : sorted) sum += value;
    summary.mean = sum / static_cast<double>(n);
    summary.median = n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    const double from = 0.25 * static_cast<double>(n);
    const double to = 0.75 * static_cast<double>(n);
    double middle = 0.0;
    for (std::size_t i = static_cast<std::size_t>(std::floor(from)); i < n; ++i) {
        const double share =
            std::min(static_cast<double>(i) + 1.0, to) - std::max(static_cast<double>(i), from);
        if (share <= 0.0) break;
        middle += share * sorted[i];
    }
    summary.interquartileMean = middle / (to - from);
    summary.lowest = sorted.front();
    summary.highest = sorted.back();
    summary.interval = rule.meanInterval(sorted);
    return summary;
}

}  // namespace stakka
