// Every comparison of `stakka compare` as data: per pair (B against A) and phase, the difference
// of means with its t interval (Comparison), the effect size (the difference over the pooled
// standard deviation of the seeds' figures), the field's aggregate figures of each side (mean,
// median and interquartile mean, scipy's trim_mean(x, 0.25)) and P(B beats A), each with its
// stratified percentile bootstrap interval (StratifiedBootstrap), and, when asked for a difference
// D to detect, the seeds a side that a two-sided test at the interval's level would need to detect
// D with 80% power at the spread seen (the normal approximation: 2 ((z + z_0.8) s / D)^2 for two
// samples, ((z + z_0.8) s_d / D)^2 for paired seeds, s_d the spread of the per-seed differences).
//
// CSV: a header line, then one line per row (text quoted where it holds a comma, a quote or a line
// break), the provenance closing every line as in the summaries; JSON: {"provenance", "level",
// "resamples", "detect", "comparisons": [...]}, a figure that does not exist as null.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stakka/analysis/Comparison.h"
#include "stakka/analysis/ConfigurationSummary.h"
#include "stakka/analysis/IntervalRule.h"
#include "stakka/analysis/StratifiedBootstrap.h"

namespace stakka {

struct Aggregate {
    double estimate = 0.0;
    std::optional<Interval> interval;  // none below two seeds
};

struct ComparisonRow {
    std::string a;  // the configurations' names
    std::string b;
    std::string phase;
    Difference difference;
    double pooledSpread = 0.0;         // pooled standard deviation of the seeds' figures
    std::optional<double> effectSize;  // difference / pooled spread; none without spread
    Aggregate meanA, meanB, medianA, medianB, iqmA, iqmB;
    std::optional<StratifiedBootstrap::Superiority> superiority;
    std::optional<double> seedsToDetect;  // a side, rounded up; none without --detect or spread
};

class ComparisonReport {
  public:
    // detect: the difference to find the seeds for; none: not asked.
    ComparisonReport(const IntervalRule& rule, const StratifiedBootstrap& bootstrap,
                     std::optional<double> detect);

    std::size_t bootstrapResamples() const { return bootstrap.settings().resamples; }

    // The row of one phase of B against A.
    ComparisonRow row(const std::string& a, const std::string& b, const PhaseSummary& phaseA,
                      const PhaseSummary& phaseB) const;

    std::string csv(const std::vector<ComparisonRow>& rows) const;
    std::string json(const std::vector<ComparisonRow>& rows) const;
    // Writes the rows as the name asks (.json: JSON, else CSV), replacing a file of that name
    // safely; one line saying what failed instead.
    std::optional<std::string> write(const std::string& file,
                                     const std::vector<ComparisonRow>& rows) const;

    // The seeds a side to detect a difference of detect at this spread (paired: the spread of the
    // differences) with a two-sided test at level and 80% power; none for no spread or detect <= 0.
    static std::optional<double> seedsToDetect(double detect, double spread, bool paired,
                                               double level);

  private:
    IntervalRule rule;
    StratifiedBootstrap bootstrap;
    std::optional<double> detect;
};

}  // namespace stakka
