// The quantiles and distribution functions that the intervals need: the standard normal and
// Student's t with any positive (also fractional) number of degrees of freedom.
#pragma once

namespace stakka {

class Distributions {
  public:
    // Phi(x), the standard normal distribution function.
    static double normalCdf(double x);
    // Phi^-1(p) for 0 < p < 1; -inf at p <= 0 and +inf at p >= 1.
    static double normalQuantile(double p);
    // The p-quantile of Student's t with the given degrees of freedom (> 0) for 0 < p < 1;
    // -inf at p <= 0, +inf at p >= 1, NaN for degrees of freedom that are not positive.
    static double studentQuantile(double p, double degrees);
};

}  // namespace stakka
