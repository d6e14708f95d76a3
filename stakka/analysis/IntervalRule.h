// How the interval of a mean over seeds is made, and how it is named wherever it is shown:
// Student's t interval (the default: it holds its level on few seeds, where a plain bootstrap is
// far too narrow) or the bias-corrected and accelerated bootstrap, at a stated level. A mean of
// one seed gets no interval at all.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stakka/analysis/Interval.h"

namespace stakka {

class IntervalRule {
  public:
    enum class Method { studentT, bca };

    // Seeds below which a t interval is wide by nature, and says so.
    static constexpr std::size_t FEWSEEDS = 5;
    // Seeds below which a BCa interval is too narrow and says so: resampled from 120 trained
    // seeds, it covered the mean about 50% of the time at 2 seeds, 70% at 3, 85% at 5 and 90-93%
    // at 10 for a stated 95%.
    static constexpr std::size_t FEWBOOTSTRAPSEEDS = 20;

    // Student's t at 95%.
    IntervalRule() = default;
    // Throws std::invalid_argument for a level outside (0, 1). resamples: of the bootstrap,
    // beyond its exhaustive draws of small samples.
    IntervalRule(Method method, double level, std::size_t resamples = 4000);

    Method method() const { return chosen; }
    double level() const { return confidence; }

    // "95%": the level in percent, with as many decimals as it needs (at most three).
    std::string levelText() const;
    // "t" or "BCa bootstrap".
    std::string methodText() const;
    // "95% t interval", "95% BCa bootstrap interval".
    std::string name() const;
    // "t" or "bca", the command-line names; methodNamed reads them back (none for other text).
    static std::string_view methodName(Method method);
    static std::optional<Method> methodNamed(std::string_view name);

    // The interval of the sample's mean; none for fewer than two values. The figures' order does
    // not matter.
    std::optional<Interval> meanInterval(std::span<const double> sample) const;
    // mean +- t(n - 1) * s / sqrt(n) at this rule's level; none for fewer than two values.
    std::optional<Interval> studentInterval(std::span<const double> sample) const;
    // The interval of a difference estimated as `estimate` with standard error `error` and
    // `degrees` degrees of freedom (Welch's or a paired t).
    Interval studentInterval(double estimate, double error, double degrees) const;

  private:
    Method chosen = Method::studentT;
    double confidence = 0.95;
    std::size_t resampleCount = 4000;
};

}  // namespace stakka
