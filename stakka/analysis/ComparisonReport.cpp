// Figures are taken from the phases' per-seed figures; the paired spread from the seeds both
// sides hold, in seed order, as Comparison pairs them.
#include "stakka/analysis/ComparisonReport.h"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "stakka/analysis/Distributions.h"
#include "stakka/analysis/SummaryFile.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/experiment/Provenance.h"
#include "stakka/platform/FileReplacement.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// The chance of detection that seedsToDetect plans for; a higher value asks for more seeds.
constexpr double POWER = 0.8;

// Drops the seeds and keeps the order, so the result suits statistics of one side; pairing needs
// the SeedFigures themselves.
std::vector<double> valuesOf(const std::vector<SeedFigure>& figures) {
    std::vector<double> values;
    for (const SeedFigure& figure : figures) values.push_back(figure.value);
    return values;
}

struct Moments {
    double mean = 0.0;
    double variance = 0.0;
};

// The mean has to be complete before the second loop measures deviations from it. Fewer than two
// values leave the variance at 0, which seedsToDetect, reached through pairedSpread, turns into no
// answer.
Moments momentsOf(const std::vector<double>& values) {
    Moments moments;
    if (values.empty()) return moments;
    for (const double value : values) moments.mean += value / static_cast<double>(values.size());
    if (values.size() < 2) return moments;
    for (const double value : values) {
        moments.variance += (value - moments.mean) * (value - moments.mean);
    }
    moments.variance /= static_cast<double>(values.size() - 1);
    return moments;
}

// The spread of the per-seed differences b - a over the seeds both hold.
double pairedSpread(const std::vector<SeedFigure>& a, const std::vector<SeedFigure>& b) {
    // Figures without a seed, and seeds found on one side only, are left out. Fewer than two
    // shared seeds give a spread of 0.
    std::map<std::uint64_t, double> bySeed;
    for (const SeedFigure& figure : a) {
        if (figure.seed) bySeed[*figure.seed] = figure.value;
    }
    std::vector<double> differences;
    for (const SeedFigure& figure : b) {
        if (!figure.seed) continue;
        const auto found = bySeed.find(*figure.seed);
        if (found != bySeed.end()) differences.push_back(figure.value - found->second);
    }
    return std::sqrt(momentsOf(differences).variance);
}

std::string number(double value) { return numberText(value); }
// A missing value becomes an empty cell, which keeps the later columns of the row in place.
std::string optionalNumber(const std::optional<double>& value) {
    return value ? number(*value) : std::string();
}

using Json = nlohmann::ordered_json;
// A missing value is written as null, so every comparison carries the same keys.
Json optionalJson(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The columns of an aggregate: its estimate and its interval's ends.
std::vector<std::pair<std::string, std::optional<double>>> aggregateFields(const std::string& name,
                                                                           const Aggregate& value) {
    // Three columns come back with or without an interval, so the number of columns does not
    // depend on the data.
    return {{name, value.estimate},
            {name + "_low", value.interval ? std::optional(value.interval->low) : std::nullopt},
            {name + "_high", value.interval ? std::optional(value.interval->high) : std::nullopt}};
}

// Every figure of a row by its column name, in column order.
std::vector<std::pair<std::string, std::optional<double>>> figuresOf(const ComparisonRow& row) {
    const Difference& d = row.difference;
    // This list fixes both the names and the order of the figures for the CSV header, the CSV rows
    // and the JSON keys. An entry must therefore stay in place when its value is missing; adding
    // one only for some rows would shift cells against the header.
    std::vector<std::pair<std::string, std::optional<double>>> fields{
        {"seeds_a", d.seedsA},
        {"seeds_b", d.seedsB},
        {"mean_a", d.meanA},
        {"mean_b", d.meanB},
        {"difference", d.difference},
        {"interval_low", d.interval ? std::optional(d.interval->low) : std::nullopt},
        {"interval_high", d.interval ? std::optional(d.interval->high) : std::nullopt},
        {"degrees", d.interval ? std::optional(d.degrees) : std::nullopt},
        {"pooled_sd", row.pooledSpread},
        {"effect_size", row.effectSize},
        {"superiority", d.superiority},
        {"superiority_low",
         row.superiority ? std::optional(row.superiority->interval.low) : std::nullopt},
        {"superiority_high",
         row.superiority ? std::optional(row.superiority->interval.high) : std::nullopt}};
    // Each of the six aggregates expands to its estimate, low and high columns, eighteen in all.
    // Pointers are paired with the names so that the aggregates are not copied.
    for (const auto& [name, value] :
         {std::pair{"bootstrap_mean_a", &row.meanA}, std::pair{"bootstrap_mean_b", &row.meanB},
          std::pair{"median_a", &row.medianA}, std::pair{"median_b", &row.medianB},
          std::pair{"iqm_a", &row.iqmA}, std::pair{"iqm_b", &row.iqmB}}) {
        for (auto& field : aggregateFields(name, *value)) fields.push_back(std::move(field));
    }
    fields.emplace_back("seeds_to_detect", row.seedsToDetect);
    return fields;
}

}  // namespace

// The optional difference is the one whose required number of seeds is reported; without it the
// seeds_to_detect figure is not computed.
ComparisonReport::ComparisonReport(const IntervalRule& chosenRule,
                                   const StratifiedBootstrap& chosenBootstrap,
                                   std::optional<double> difference)
    : rule(chosenRule), bootstrap(chosenBootstrap), detect(difference) {}

// The normal approximation of the sample size: seeds per side for two samples, pairs when paired.
// At level 0.95, z is about 1.96 + 0.84 = 2.80; a spread of 10 and a difference of 5 give a ratio
// of 5.60, whose square is 31.4, hence 32 pairs, or 63 seeds on each side.
std::optional<double> ComparisonReport::seedsToDetect(double difference, double spread, bool paired,
                                                      double level) {
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(difference > 0.0) || !(spread > 0.0)) return std::nullopt;
    const double z =
        Distributions::normalQuantile(0.5 * (1.0 + level)) + Distributions::normalQuantile(POWER);
    const double ratio = z * spread / difference;
    return std::ceil((paired ? 1.0 : 2.0) * ratio * ratio);
}

// Gathers everything reported on one pair of configurations: the t test comes from Comparison, the
// aggregates and the superiority interval from the bootstrap, and the effect size and seed count
// are worked out here.
ComparisonRow ComparisonReport::row(const std::string& a, const std::string& b,
                                    const PhaseSummary& phaseA, const PhaseSummary& phaseB) const {
    ComparisonRow row;
    row.a = a;
    row.b = b;
    // Only A's phase name is kept, so the caller has to pass two summaries of the same phase.
    row.phase = phaseA.name;
    row.difference = Comparison::of(phaseA.perSeed, phaseB.perSeed, rule);
    const std::vector<double> valuesA = valuesOf(phaseA.perSeed);
    const std::vector<double> valuesB = valuesOf(phaseB.perSeed);
    const Moments ma = momentsOf(valuesA);
    const Moments mb = momentsOf(valuesB);
    // More than two values in all keep the divisor at 1 or more. Each variance is weighted by its
    // degrees of freedom: three values with variance 4 and five with variance 7 give (2 * 4 + 4 *
    // 7) / 6 = 6, a spread of about 2.45.
    if (valuesA.size() + valuesB.size() > 2) {
        row.pooledSpread = std::sqrt(
            (static_cast<double>(valuesA.size() - std::min<std::size_t>(valuesA.size(), 1)) *
                 ma.variance +
             static_cast<double>(valuesB.size() - std::min<std::size_t>(valuesB.size(), 1)) *
                 mb.variance) /
            static_cast<double>(valuesA.size() + valuesB.size() - 2));
    }
    // The difference in units of the pooled spread, also when the test is paired; like the
    // difference, it is negative when B scores lower. Without spread there is no unit to divide
    // by.
    if (row.pooledSpread > 0.0) row.effectSize = row.difference.difference / row.pooledSpread;
    using Statistic = StratifiedBootstrap::Statistic;
    // The estimate comes from the values themselves and the interval from the bootstrap, both for
    // the same statistic.
    const auto aggregate = [&](Statistic statistic, const std::vector<double>& values) {
        return Aggregate{StratifiedBootstrap::of(statistic, values),
                         bootstrap.interval(statistic, values)};
    };
    row.meanA = aggregate(Statistic::mean, valuesA);
    row.meanB = aggregate(Statistic::mean, valuesB);
    row.medianA = aggregate(Statistic::median, valuesA);
    row.medianB = aggregate(Statistic::median, valuesB);
    row.iqmA = aggregate(Statistic::interquartileMean, valuesA);
    row.iqmB = aggregate(Statistic::interquartileMean, valuesB);
    row.superiority = bootstrap.superiority(valuesA, valuesB);
    if (detect) {
        // The spread has to match the test: the per-seed differences when paired, the pooled
        // spread of the two sides otherwise. seedsToDetect also drops its factor of 2 for pairs.
        const bool paired = row.difference.test == Difference::Test::paired;
        row.seedsToDetect = seedsToDetect(
            *detect, paired ? pairedSpread(phaseA.perSeed, phaseB.perSeed) : row.pooledSpread,
            paired, rule.level());
    }
    return row;
}

std::string ComparisonReport::csv(const std::vector<ComparisonRow>& rows) const {
    std::string out = "a,b,phase,test,level,resamples,detect";
    const ComparisonRow empty;
    // The names come from a default row, which works because figuresOf yields the same columns for
    // any row; the values are ignored here.
    for (const auto& [name, value] : figuresOf(empty)) {
        out += ',';
        out += name;
    }
    // Both strings are appended without a separator, so each has to bring its own leading comma.
    const auto [header, origin] = SummaryFile::provenanceColumns();
    out += header;
    out += '\n';
    for (const ComparisonRow& row : rows) {
        std::string line = csvField(row.a);
        // The order must follow the fixed names that open the header. The names of the
        // configurations and the phase go through csvField; the remaining fields are numbers or
        // fixed words.
        for (const std::string& field :
             {csvField(row.b), csvField(row.phase),
              std::string(row.difference.test == Difference::Test::paired ? "paired" : "welch"),
              number(rule.level()), std::to_string(bootstrap.settings().resamples),
              optionalNumber(detect)}) {
            line += ',';
            line += field;
        }
        out += line;
        for (const auto& [name, value] : figuresOf(row)) {
            out += ',';
            out += optionalNumber(value);
        }
        out += origin + "\n";
    }
    return out;
}

std::string ComparisonReport::json(const std::vector<ComparisonRow>& rows) const {
    Json document;
    // Set to an object first, so that it is written as {} rather than left out when there are no
    // fields. The ordered JSON type keeps keys in the order of assignment.
    document["provenance"] = Json::object();
    for (const auto& [key, value] : Provenance::current().fields()) {
        document["provenance"][key] = value;
    }
    document["level"] = rule.level();
    document["resamples"] = bootstrap.settings().resamples;
    document["detect"] = optionalJson(detect);
    // An explicit array makes an empty list of rows come out as [].
    document["comparisons"] = Json::array();
    for (const ComparisonRow& row : rows) {
        Json one;
        one["a"] = row.a;
        one["b"] = row.b;
        one["phase"] = row.phase;
        one["test"] = row.difference.test == Difference::Test::paired ? "paired" : "welch";
        // The keys equal the CSV column names, as both come from figuresOf.
        for (const auto& [name, value] : figuresOf(row)) one[name] = optionalJson(value);
        document["comparisons"].push_back(one);
    }
    return document.dump(2) + "\n";
}

// The file name decides between JSON and CSV, and the whole text is built before any writing
// starts. Returns nothing on success and a message for the user on failure.
std::optional<std::string> ComparisonReport::write(const std::string& file,
                                                   const std::vector<ComparisonRow>& rows) const {
    const std::string text = SummaryFile::wantsJson(file) ? json(rows) : csv(rows);
    if (const std::error_code error = FileReplacement::write(file, text)) {
        return "cannot write the comparisons " + printableText(file) + ": " + error.message();
    }
    return std::nullopt;
}

}  // namespace stakka
