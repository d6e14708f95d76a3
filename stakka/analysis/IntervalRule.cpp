// The t interval sums the sorted figures, so that its rounding does not depend on their order.
#include "stakka/analysis/IntervalRule.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "stakka/analysis/Bootstrap.h"
#include "stakka/analysis/Distributions.h"
#include "stakka/analysis/TextFormat.h"

namespace stakka {

// Turns a sample, or an estimate with its standard error, into an interval at a fixed level, and
// supplies the texts that name the rule. meanInterval picks the method: the bootstrap is handed
// the sample whole, while the t path reduces it to mean, standard error and degrees of freedom and
// passes these to the three-argument studentInterval. That last step also serves differences whose
// error was worked out elsewhere.
IntervalRule::IntervalRule(Method method, double level, std::size_t resamples)
    : chosen(method), confidence(level), resampleCount(resamples) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(level > 0.0 && level < 1.0)) {
        throw std::invalid_argument("the level of an interval lies strictly between 0 and 1");
    }
}

std::string IntervalRule::levelText() const {
    std::string text = fixedText(100.0 * confidence, 3);
    while (text.back() == '0') text.pop_back();
    // The point has stopped the loop above from eating zeros of the whole part: 0.9 gives
    // "90.000", then "90.", then "90%".
    if (text.back() == '.') text.pop_back();
    return text + "%";
}

std::string IntervalRule::methodText() const {
    return chosen == Method::studentT ? "t" : "BCa bootstrap";
}

std::string IntervalRule::name() const { return levelText() + " " + methodText() + " interval"; }

std::string_view IntervalRule::methodName(Method method) {
    return method == Method::studentT ? "t" : "bca";
}

std::optional<IntervalRule::Method> IntervalRule::methodNamed(std::string_view name) {
    for (const Method method : {Method::studentT, Method::bca}) {
        if (methodName(method) == name) return method;
    }
    return std::nullopt;
}

std::optional<Interval> IntervalRule::meanInterval(std::span<const double> sample) const {
    if (chosen == Method::bca) {
        Bootstrap::Settings settings;
        settings.resamples = resampleCount;
        return Bootstrap(settings).bcaInterval(sample, confidence);
    }
    return studentInterval(sample);
}

std::optional<Interval> IntervalRule::studentInterval(std::span<const double> given) const {
    const std::size_t n = given.size();
    // With one value the division by n - 1 below would be by zero, and with none the unsigned n -
    // 1 would wrap.
    if (n < 2) return std::nullopt;
    std::vector<double> sample(given.begin(), given.end());
    std::sort(sample.begin(), sample.end());
    double sum = 0.0;
    for (const double value : sample) sum += value;
    const double mean = sum / static_cast<double>(n);
    double squares = 0.0;
    for (const double value : sample) squares += (value - mean) * (value - mean);
    // For 1, 2, 3 the mean is 2 and squares is 2, so the variance is 1 and the error sqrt(1/3),
    // about 0.577, with 2 degrees of freedom.
    const double error = std::sqrt(squares / static_cast<double>(n - 1) / static_cast<double>(n));
    return studentInterval(mean, error, static_cast<double>(n - 1));
}

Interval IntervalRule::studentInterval(double estimate, double error, double degrees) const {
    // Equal figures give a single point, and degrees is not read.
    if (error == 0.0) return {estimate, estimate};
    // Two-sided: level 0.95 asks for the 0.975 quantile, leaving 2.5% in each tail.
    const double half = Distributions::studentQuantile(0.5 * (1.0 + confidence), degrees) * error;
    return {estimate - half, estimate + half};
}

}  // namespace stakka
