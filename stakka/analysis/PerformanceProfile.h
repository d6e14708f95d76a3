// A performance profile of the seeds of a configuration, as the field draws them (rliable's
// score distributions, turned round for a score where lower is better): at each threshold score,
// the fraction of seeds whose figure lies below it, with a band by the stratified percentile
// bootstrap (each stratum of seeds resampled to its own size, the fraction taken over all of
// them). A profile that lies wholly to the left of another is better at every threshold.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stakka/analysis/Interval.h"
#include "stakka/analysis/StratifiedBootstrap.h"

namespace stakka {

struct ProfilePoint {
    double score = 0.0;            // the threshold
    double fraction = 0.0;         // of the seeds whose figure is below it (strictly)
    std::optional<Interval> band;  // none below two seeds
};

// One configuration's profile as data.
struct NamedProfile {
    std::string name;
    std::string phase;
    int seeds = 0;
    std::vector<ProfilePoint> points;
};

class PerformanceProfile {
  public:
    // The profile at each threshold, in the thresholds' order.
    static std::vector<ProfilePoint> of(std::span<const std::vector<double>> strata,
                                        std::span<const double> thresholds,
                                        const StratifiedBootstrap& bootstrap);
    // `count` thresholds evenly from low to high (both included; one: low), for a profile drawn
    // over the range of scores.
    static std::vector<double> evenThresholds(double low, double high, int count);

    // As data: CSV "configuration,phase,seeds,score,fraction,band_low,band_high", one line per
    // threshold (text quoted where it holds a comma, a quote or a line break); JSON {"profiles":
    // [{"configuration", "phase", "seeds", "points": [{"score", "fraction", "band"}]}]}, a band
    // that does not exist as null. Both carry the provenance (CSV: closing every line).
    static std::string csv(const std::vector<NamedProfile>& profiles);
    static std::string json(const std::vector<NamedProfile>& profiles);
};

}  // namespace stakka
