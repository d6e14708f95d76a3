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
    // The mean of the middle half: with the n values sorted, value i spans [i, i + 1) and the
    // mean is taken over [n / 4, 3n / 4), so that values at its ends count with the share they
    // have inside it (n = 9: the third and seventh value count three quarters).
    double interquartileMean = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
    std::optional<Interval> interval;

    // The summary of the values; all zero and no interval for an empty sample. The values'
    // order does not matter, not even to the rounding.
    static SampleSummary of(std::span<const double> values, const IntervalRule& rule);
};

}  // namespace stakka
