// Everything is computed from the values sorted once.
#include "stakka/analysis/SampleSummary.h"

#include <algorithm>
#include <vector>

namespace stakka {

SampleSummary SampleSummary::of(std::span<const double> values, const IntervalRule& rule) {
    SampleSummary summary;
    // A sorted copy, as the input is read-only. Summing in sorted order also makes the mean's
    // rounding independent of the input order.
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // Leaves the defaults in place and guards the division by n and the front() and back() calls
    // below.
    if (n == 0) return summary;
    summary.count = static_cast<int>(n);
    double sum = 0.0;
    for (const double value : sorted) sum += value;
    summary.mean = sum / static_cast<double>(n);
    summary.median = medianOfSorted(sorted);
    summary.interquartileMean = interquartileMeanOfSorted(sorted);
    summary.lowest = sorted.front();
    summary.highest = sorted.back();
    summary.interval = rule.meanInterval(sorted);
    return summary;
}

double SampleSummary::medianOfSorted(std::span<const double> sorted) {
    const std::size_t n = sorted.size();
    if (n == 0) return 0.0;
    // Five values give sorted[2]; four give the mean of sorted[1] and sorted[2].
    return n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
}

double SampleSummary::interquartileMeanOfSorted(std::span<const double> sorted) {
    // Integer division rounds the cut down: 7 values lose 1 at each end and keep 5, while 3 values
    // lose none.
    const std::size_t cut = sorted.size() / 4;
    const std::size_t kept = sorted.size() - 2 * cut;
    // At most half the values are cut, so this happens only for an empty sample.
    if (kept == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = cut; i < cut + kept; ++i) sum += sorted[i];
    return sum / static_cast<double>(kept);
}

}  // namespace stakka
