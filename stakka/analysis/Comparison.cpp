// Sums run over sorted figures so that no result depends on the order the seeds came in; the
// probability of superiority counts pairs by walking both sorted samples once.
#include "stakka/analysis/Comparison.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace stakka {

namespace {

// What a t interval needs from one sample. The zero variance below two values only fills the
// field: welch and paired both return before turning it into a standard error.
struct Moments {
    double mean = 0.0;
    double variance = 0.0;  // the sample variance, n - 1 in the denominator; 0 below two values
};

// Works on a sorted copy, because adding doubles in another order can change the last bits of the
// sum. For 9, 2, 4 the mean is 15 / 3 = 5 and the variance (9 + 1 + 16) / 2 = 13. No values give
// zeros.
Moments momentsOf(std::span<const double> given) {
    std::vector<double> values(given.begin(), given.end());
    std::sort(values.begin(), values.end());
    Moments moments;
    if (values.empty()) return moments;
    double sum = 0.0;
    for (const double value : values) sum += value;
    moments.mean = sum / static_cast<double>(values.size());
    if (values.size() < 2) return moments;
    double squares = 0.0;
    for (const double value : values) squares += (value - moments.mean) * (value - moments.mean);
    moments.variance = squares / static_cast<double>(values.size() - 1);
    return moments;
}

}  // namespace

// Sorting both sides lets the two positions in b move forward only, so after the sorts the count
// takes one pass. For A = 3, 5 and B = 3, 4 the figure 3 adds 0.5 (one tie) and 5 adds 2, giving
// 2.5 / 4 = 0.625.
double Comparison::superiority(std::span<const double> givenA, std::span<const double> givenB) {
    if (givenA.empty() || givenB.empty()) return 0.5;
    std::vector<double> a(givenA.begin(), givenA.end());
    std::vector<double> b(givenB.begin(), givenB.end());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // For each figure of A: the figures of B below it count whole, those equal to it half.
    double wins = 0.0;
    // Both positions carry over from one figure of A to the next, which is valid only while a
    // ascends.
    std::size_t below = 0;
    std::size_t notAbove = 0;
    for (const double value : a) {
        while (below < b.size() && b[below] < value) ++below;
        // Figures already found to be below value need no second comparison; the next loop then
        // passes only the ties.
        notAbove = std::max(notAbove, below);
        while (notAbove < b.size() && b[notAbove] <= value) ++notAbove;
        wins += static_cast<double>(below) + 0.5 * static_cast<double>(notAbove - below);
    }
    return wins / (static_cast<double>(a.size()) * static_cast<double>(b.size()));
}

// The means, the difference and the superiority are filled in for samples of any size. With fewer
// than two figures on a side the result returns early, so the standard error and degrees stay 0
// and there is no interval.
Difference Comparison::welch(std::span<const double> a, std::span<const double> b,
                             const IntervalRule& rule) {
    Difference result;
    result.test = Difference::Test::welch;
    result.seedsA = static_cast<int>(a.size());
    result.seedsB = static_cast<int>(b.size());
    const Moments ma = momentsOf(a);
    const Moments mb = momentsOf(b);
    result.meanA = ma.mean;
    result.meanB = mb.mean;
    result.difference = mb.mean - ma.mean;
    result.superiority = superiority(a, b);
    if (a.size() < 2 || b.size() < 2) return result;
    const double va = ma.variance / static_cast<double>(a.size());
    const double vb = mb.variance / static_cast<double>(b.size());
    result.standardError = std::sqrt(va + vb);
    // Welch-Satterthwaite: with four figures a side, va = 1 and vb = 3, spread is 1/3 + 9/3 = 10/3
    // and the degrees are 16 / (10/3) = 4.8, below the 6 of a pooled test.
    const double spread =
        va * va / static_cast<double>(a.size() - 1) + vb * vb / static_cast<double>(b.size() - 1);
    // Both sides without spread: the difference is known exactly, and any degrees will do.
    result.degrees = spread > 0.0 ? (va + vb) * (va + vb) / spread
                                  : static_cast<double>(a.size() + b.size() - 2);
    result.interval = rule.studentInterval(result.difference, result.standardError, result.degrees);
    return result;
}

// Position i must mean the same seed in both spans; the caller has to line them up, as of does.
// The superiority still compares every figure of A with every figure of B, not just those of one
// seed.
Difference Comparison::paired(std::span<const double> a, std::span<const double> b,
                              const IntervalRule& rule) {
    Difference result;
    result.test = Difference::Test::paired;
    result.seedsA = static_cast<int>(a.size());
    result.seedsB = static_cast<int>(b.size());
    result.meanA = momentsOf(a).mean;
    result.meanB = momentsOf(b).mean;
    result.superiority = superiority(a, b);
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<double> differences;
    for (std::size_t i = 0; i < n; ++i) {
        differences.push_back(b[i] - a[i]);
        // A seed with equal scores on both sides is not counted as better.
        result.pairsBetter += b[i] < a[i] ? 1 : 0;
    }
    const Moments md = momentsOf(differences);
    result.difference = md.mean;
    if (n < 2) return result;
    result.standardError = std::sqrt(md.variance / static_cast<double>(n));
    result.degrees = static_cast<double>(n - 1);
    result.interval = rule.studentInterval(result.difference, result.standardError, result.degrees);
    return result;
}

Difference Comparison::of(std::span<const SeedFigure> a, std::span<const SeedFigure> b,
                          const IntervalRule& rule) {
    // Ordered by seed, so that equal seed sets line up entry by entry whatever order the figures
    // came in.
    std::map<std::uint64_t, double> bySeedA;
    std::map<std::uint64_t, double> bySeedB;
    bool numbered = true;
    for (const SeedFigure& figure : a) {
        // emplace reports false for a seed already present, so a repeated seed, like a missing
        // one, rules out pairing and leads to Welch's test.
        numbered = numbered && figure.seed && bySeedA.emplace(*figure.seed, figure.value).second;
    }
    for (const SeedFigure& figure : b) {
        numbered = numbered && figure.seed && bySeedB.emplace(*figure.seed, figure.value).second;
    }
    // The sizes are compared first because std::equal takes its length from the first range alone
    // and would run past the end of a shorter second one.
    const bool sameSeeds =
        numbered && bySeedA.size() == bySeedB.size() &&
        std::equal(bySeedA.begin(), bySeedA.end(), bySeedB.begin(),
                   [](const auto& x, const auto& y) { return x.first == y.first; });
    std::vector<double> valuesA;
    std::vector<double> valuesB;
    if (sameSeeds) {
        // Seeds 7 and 3 with values 10 and 12 become 12, 10; the other side is put in the same
        // seed order, so equal positions share a seed.
        for (const auto& [seed, value] : bySeedA) valuesA.push_back(value);
        for (const auto& [seed, value] : bySeedB) valuesB.push_back(value);
        return paired(valuesA, valuesB, rule);
    }
    for (const SeedFigure& figure : a) valuesA.push_back(figure.value);
    for (const SeedFigure& figure : b) valuesB.push_back(figure.value);
    return welch(valuesA, valuesB, rule);
}

}  // namespace stakka
