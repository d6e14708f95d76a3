// Each resample is sorted once, and every threshold's fraction then read by a binary search.
#include "stakka/analysis/PerformanceProfile.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "stakka/analysis/SummaryFile.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/experiment/Provenance.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// Computes, for a list of threshold scores, what share of the seeds' figures falls below each, and
// writes such profiles as CSV or JSON. The curve itself comes from all strata pooled, while the
// bands come from repeating the same count on every bootstrap draw. Both writers take finished
// profiles and do no statistics, so a missing band has to survive as an empty field or a null.
double fractionBelow(std::span<const double> sorted, double threshold) {
    // lower_bound stops at the first figure not below the threshold, so its index counts the
    // strictly smaller ones: for 1, 2, 2, 5 and threshold 2 it is 1, a fraction of 0.25. The list
    // must be sorted and not empty.
    const auto below = std::lower_bound(sorted.begin(), sorted.end(), threshold) - sorted.begin();
    return static_cast<double>(below) / static_cast<double>(sorted.size());
}

}  // namespace

std::vector<ProfilePoint> PerformanceProfile::of(std::span<const std::vector<double>> strata,
                                                 std::span<const double> thresholds,
                                                 const StratifiedBootstrap& bootstrap) {
    std::vector<double> all;
    for (const std::vector<double>& stratum : strata)
        all.insert(all.end(), stratum.begin(), stratum.end());
    std::sort(all.begin(), all.end());
    std::vector<ProfilePoint> profile;
    for (const double threshold : thresholds) {
        // Without any figures the fraction is set to 0, which avoids dividing zero by zero.
        profile.push_back({threshold, all.empty() ? 0.0 : fractionBelow(all, threshold), {}});
    }
    // Returns with the bands still unset, as one seed has no spread to resample.
    if (all.size() < 2) return profile;
    // resampled[t]: threshold t's fraction in every resample.
    std::vector<std::vector<double>> resampled(thresholds.size());
    // Kept outside the callback so that its storage is reused from draw to draw.
    std::vector<double> sorted;
    bootstrap.forEachResample(strata, [&](std::span<const double> draw) {
        sorted.assign(draw.begin(), draw.end());
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t t = 0; t < thresholds.size(); ++t) {
            // One draw feeds every threshold, so entry i of each list belongs to the same
            // resample.
            resampled[t].push_back(fractionBelow(sorted, thresholds[t]));
        }
    });
    for (std::size_t t = 0; t < thresholds.size(); ++t) {
        std::sort(resampled[t].begin(), resampled[t].end());
        // Each band rests on its own threshold's fractions alone, so it holds point by point and
        // not for the curve as a whole.
        profile[t].band = bootstrap.percentiles(resampled[t]);
    }
    return profile;
}

std::vector<double> PerformanceProfile::evenThresholds(double low, double high, int count) {
    std::vector<double> thresholds;
    for (int i = 0; i < count; ++i) {
        // A single threshold is low itself, since count - 1 would divide by zero. From 0 to 10
        // with count 5 the steps are 0, 2.5, 5, 7.5 and 10; a count of zero or less gives an empty
        // list.
        thresholds.push_back(count == 1 ? low
                                        : low + (high - low) * static_cast<double>(i) /
                                                    static_cast<double>(count - 1));
    }
    return thresholds;
}

std::string PerformanceProfile::csv(const std::vector<NamedProfile>& profiles) {
    std::string out = "configuration,phase,seeds,score,fraction,band_low,band_high";
    const auto [header, origin] = SummaryFile::provenanceColumns();
    // Appended with no comma in between, so the header text must bring its own leading one, as
    // must origin at the end of each line.
    out += header;
    out += '\n';
    for (const NamedProfile& profile : profiles) {
        std::string prefix = csvField(profile.name);
        prefix += ',';
        prefix += csvField(profile.phase);
        prefix += ',';
        prefix += std::to_string(profile.seeds);
        for (const ProfilePoint& point : profile.points) {
            out += prefix;
            // A missing band still writes two empty fields, which keeps the provenance columns in
            // place.
            for (const std::string& field :
                 {numberText(point.score), numberText(point.fraction),
                  point.band ? numberText(point.band->low) : std::string(),
                  point.band ? numberText(point.band->high) : std::string()}) {
                out += ',';
                out += field;
            }
            out += origin;
            out += '\n';
        }
    }
    return out;
}

std::string PerformanceProfile::json(const std::vector<NamedProfile>& profiles) {
    using Json = nlohmann::ordered_json;
    // The ordered type keeps keys in the order they are inserted, so provenance comes before the
    // profiles.
    Json document;
    document["provenance"] = Json::object();
    for (const auto& [key, value] : Provenance::current().fields()) {
        document["provenance"][key] = value;
    }
    // Set up as an array beforehand so that an empty list is written as [] and not as null.
    document["profiles"] = Json::array();
    for (const NamedProfile& profile : profiles) {
        Json one;
        one["configuration"] = profile.name;
        one["phase"] = profile.phase;
        one["seeds"] = profile.seeds;
        one["points"] = Json::array();
        for (const ProfilePoint& point : profile.points) {
            one["points"].push_back(
                {{"score", point.score},
                 {"fraction", point.fraction},
                 {"band",
                  point.band ? Json::array({point.band->low, point.band->high}) : Json(nullptr)}});
        }
        document["profiles"].push_back(one);
    }
    return document.dump(2) + "\n";
}

}  // namespace stakka
