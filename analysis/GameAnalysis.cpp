// One table, three solver runs, each timed.
#include "stakka/analysis/GameAnalysis.h"

#include <chrono>

#include "stakka/analysis/PlacementSimulator.h"

namespace stakka {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// What make() returns, its seconds added to seconds.
template <typename Make>
auto timed(double& seconds, Make make) {
    const auto begin = Clock::now();
    auto made = make();
    // Adding rather than assigning lets the three solver runs share one counter, so solving ends
    // up as their sum.
    seconds += secondsSince(begin);
    return made;
}

}  // namespace

// The members are set in the order the header declares them. Both counters come first and already
// hold 0.0 when timed() adds to them, and the table comes before the three results because each
// solver run reads it. Moving a field in the header can break either rule.
GameAnalysis::GameAnalysis(const AverageCostSolver::Settings& settings, int width)
    : columns(width),
      transitions(timed(building, [&] { return PlacementSimulator(width).build(settings.threads); })),
      best(timed(solving, [&] { return AverageCostSolver(transitions, settings).optimal(); })),
      fewestRowsNow(timed(solving,
                          [&] {
                              return AverageCostSolver(transitions, settings)
                                  .evaluate(Policy::myopic(transitions));
                          })),
      uniform(timed(solving, [&] {
          return AverageCostSolver(transitions, settings).evaluate(Policy::uniform(transitions));
      })) {}

}  // namespace stakka
