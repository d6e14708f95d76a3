// Boost.Math computes the quantiles; its error policy is set to return a value instead of
// throwing, and the ends of the range are settled here before it is asked.
#include "stakka/analysis/Distributions.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>

namespace stakka {

namespace {

using Quiet = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>>;

constexpr double INFINITE = std::numeric_limits<double>::infinity();

}  // namespace

double Distributions::normalCdf(double x) {
    if (std::isnan(x)) return x;
    if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
    return boost::math::cdf(boost::math::normal_distribution<double, Quiet>(), x);
}

double Distributions::normalQuantile(double p) {
    if (std::isnan(p)) return p;
    if (p <= 0.0) return -INFINITE;
    if (p >= 1.0) return INFINITE;
    return boost::math::quantile(boost::math::normal_distribution<double, Quiet>(), p);
}

double Distributions::studentQuantile(double p, double degrees) {
    if (std::isnan(p) || !(degrees > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    if (p <= 0.0) return -INFINITE;
    if (p >= 1.0) return INFINITE;
    return boost::math::quantile(boost::math::students_t_distribution<double, Quiet>(degrees), p);
}

}  // namespace stakka
