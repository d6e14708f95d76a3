// The difference between two configurations in one phase, B - A of their means over seeds (lower
// scores are better, so a negative difference favours B). When both sides hold the same seeds,
// which play the same first games, the seeds are paired and the interval is Student's t on the
// per-seed differences; otherwise it is Welch's t on the two samples, with the Welch-Satterthwaite
// degrees of freedom. Beside it: the probability that a seed of B beats (scores lower than) a seed
// of A, over every pair of one seed of each, ties counting half.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "stakka/analysis/ConfigurationSummary.h"
#include "stakka/analysis/Interval.h"
#include "stakka/analysis/IntervalRule.h"

namespace stakka {

struct Difference {
    enum class Test { paired, welch };
    Test test = Test::welch;
    int seedsA = 0;
    int seedsB = 0;
    double meanA = 0.0;
    double meanB = 0.0;
    double difference = 0.0;           // meanB - meanA
    double standardError = 0.0;        // of the difference
    double degrees = 0.0;              // of the t distribution; 0 without an interval
    std::optional<Interval> interval;  // none when a side has fewer than two seeds (paired: pairs)
    double superiority = 0.5;          // P(a seed of B scores lower than a seed of A)
    int pairsBetter = 0;               // paired: the seeds on which B scored lower than A
};

class Comparison {
  public:
    // Pairs the figures when both sides name the same set of seeds (every figure with a seed);
    // Welch otherwise. The interval is a t interval at the rule's level, whatever its method.
    static Difference of(std::span<const SeedFigure> a, std::span<const SeedFigure> b,
                         const IntervalRule& rule);
    // Welch's t interval of mean(b) - mean(a).
    static Difference welch(std::span<const double> a, std::span<const double> b,
                            const IntervalRule& rule);
    // The paired t interval of the mean of b[i] - a[i]; both hold the same number of figures.
    static Difference paired(std::span<const double> a, std::span<const double> b,
                             const IntervalRule& rule);
    // P(B < A) + P(B = A) / 2 over every pair of a figure of each; 0.5 when a side is empty.
    static double superiority(std::span<const double> a, std::span<const double> b);
};

}  // namespace stakka
