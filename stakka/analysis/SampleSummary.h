// What a few seeds' figures say together: their count, mean, median, interquartile mean, lowest
// and highest value, and the interval of the mean by a stated rule (none for one seed).
#pragma once

#include <optional>
#include <span>

#include "stakka/analysis/Interval.h"
#include "stakka/analysis/IntervalRule.h"

namespace stakka {

struct SampleSummary {
    int count = 0;
    double mean = 0.0;
    double median = 0.0;
    // The interquartile mean as the field reports it (scipy's trim_mean(x, 0.25)): with the n
    // values sorted, floor(n / 4) are cut from each end and the rest averaged, each value whole
    // (n = 10: the middle six).
    double interquartileMean = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
    std::optional<Interval> interval;

    // The summary of the values; all zero and no interval for an empty sample. The values'
    // order does not matter, not even to the rounding.
    static SampleSummary of(std::span<const double> values, const IntervalRule& rule);
    // The interquartile mean above of values sorted ascending; 0 for none.
    static double interquartileMeanOfSorted(std::span<const double> sorted);
    // The median of values sorted ascending (the mean of the middle two for an even count); 0 for
    // none.
    static double medianOfSorted(std::span<const double> sorted);
};

}  // namespace stakka
