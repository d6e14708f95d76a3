// The aggregate statistics against an independent implementation: scipy's trim_mean, numpy's
// median, scipy.stats.mannwhitneyu and scipy.stats.bootstrap (percentile method) on the same
// samples, run in the system's Python. The intervals come from other random draws, so they agree
// within the resampling's own noise, a small share of their width.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "stakka/analysis/Comparison.h"
#include "stakka/analysis/StratifiedBootstrap.h"
#include "stakka/platform/RandomStream.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

using Statistic = StratifiedBootstrap::Statistic;

// scipy's figures for sample a and b, one line each: trim_mean, median, then the percentile
// intervals (low high) of mean, median, trim_mean and P(b < a).
constexpr const char* SCRIPT = R"(
import sys
import numpy as np
from scipy import stats
a = np.array([float(v) for v in sys.stdin.readline().split()])
b = np.array([float(v) for v in sys.stdin.readline().split()])
level = float(sys.stdin.readline())
def iqm(x, axis=-1):
    return stats.trim_mean(x, 0.25, axis=axis)
def beats(x, y, axis=-1):
    x = np.expand_dims(x, -1)
    y = np.expand_dims(y, -2)
    return np.mean((y < x) + 0.5 * (y == x), axis=(-1, -2))
print(iqm(a), np.median(a), stats.mannwhitneyu(a, b).statistic / (len(a) * len(b)))
for f in (np.mean, np.median, iqm):
    r = stats.bootstrap((a,), f, n_resamples=40000, method='percentile', confidence_level=level,
                        random_state=np.random.default_rng(1))
    print(r.confidence_interval.low, r.confidence_interval.high)
r = stats.bootstrap((a, b), beats, n_resamples=10000, method='percentile', confidence_level=level,
                    vectorized=True, random_state=np.random.default_rng(2))
print(r.confidence_interval.low, r.confidence_interval.high)
)";

std::vector<double> scipyFigures(const std::vector<double>& a, const std::vector<double>& b,
                                 double level) {
    // A folder of this test's own: test programs run side by side must not share the files.
    const testing::ScratchDirectory scratch;
    const std::string script = (scratch.path / "check.py").string();
    const std::string input = (scratch.path / "input.txt").string();
    {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(script.c_str(), "w"), std::fclose);
        std::fputs(SCRIPT, file.get());
        std::unique_ptr<FILE, int (*)(FILE*)> data(std::fopen(input.c_str(), "w"), std::fclose);
        std::string text;
        for (const auto* sample : {&a, &b}) {
            for (const double value : *sample) text += std::to_string(value) + " ";
            text += "\n";
        }
        text += std::to_string(level) + "\n";
        std::fputs(text.c_str(), data.get());
    }
    const std::string command = std::string(STAKKA_PYTHON) + " " + script + " < " + input;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    std::istringstream numbers(out);
    std::vector<double> figures;
    for (double value = 0; numbers >> value;) figures.push_back(value);
    return figures;
}

// Figures with six decimals, as the script reads them.
std::vector<double> sample(std::uint64_t seed, int count, double skew) {
    RandomStream stream(seed);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        const double u = stream.unitDouble();
        values.push_back(std::stod(std::to_string(1800.0 + 100.0 * u + skew * u * u * u)));
    }
    return values;
}

TEST(StatisticsScipyTest, FiguresAndIntervalsAgreeWithScipy) {
    struct Case {
        const char* name;
        std::vector<double> a;
        std::vector<double> b;
        double level;
    };
    const std::vector<Case> cases{
        {"5 seeds, all draws taken", sample(1, 5, 0), sample(2, 5, 0), 0.95},
        {"10 seeds, not a multiple of four", sample(3, 10, 300), sample(4, 10, 0), 0.95},
        {"13 seeds at 90%", sample(5, 13, 600), sample(6, 11, 200), 0.9},
        {"40 seeds", sample(7, 40, 300), sample(8, 40, 300), 0.95},
    };
    for (const Case& c : cases) {
        const std::vector<double> scipy = scipyFigures(c.a, c.b, c.level);
        ASSERT_EQ(scipy.size(), 11u) << c.name << ": is python3-scipy installed (.ci/setup)?";
        EXPECT_NEAR(StratifiedBootstrap::of(Statistic::interquartileMean, c.a), scipy[0], 1e-9)
            << c.name;
        EXPECT_NEAR(StratifiedBootstrap::of(Statistic::median, c.a), scipy[1], 1e-9) << c.name;
        EXPECT_NEAR(Comparison::superiority(c.a, c.b), scipy[2], 1e-12) << c.name;
        const StratifiedBootstrap bootstrap({.level = c.level});
        const Statistic statistics[] = {Statistic::mean, Statistic::median,
                                        Statistic::interquartileMean};
        for (int s = 0; s < 3; ++s) {
            const auto interval = bootstrap.interval(statistics[s], c.a);
            ASSERT_TRUE(interval);
            const double low = scipy[3 + 2 * s];
            const double high = scipy[4 + 2 * s];
            // The median's resampled values sit on few order statistics, so its ends may fall a
            // step apart.
            const double slack = (statistics[s] == Statistic::median ? 0.15 : 0.05) * (high - low);
            EXPECT_NEAR(interval->low, low, slack)
                << c.name << ", " << StratifiedBootstrap::nameOf(statistics[s]);
            EXPECT_NEAR(interval->high, high, slack)
                << c.name << ", " << StratifiedBootstrap::nameOf(statistics[s]);
        }
        const auto superiority = bootstrap.superiority(c.a, c.b);
        ASSERT_TRUE(superiority);
        const double slack = 0.05 * (scipy[10] - scipy[9]);
        EXPECT_NEAR(superiority->interval.low, scipy[9], slack) << c.name << ", P(B beats A)";
        EXPECT_NEAR(superiority->interval.high, scipy[10], slack) << c.name << ", P(B beats A)";
    }
}

}  // namespace
}  // namespace stakka
