// One table, four solver runs, each timed. The solver only reads the table, so evaluations may
// run on several threads at once.
#include "stakka/analysis/GameAnalysis.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>

#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/platform/MemoryLimit.h"

namespace stakka {

namespace {

using Clock = std::chrono::steady_clock;

// Builds one transition table for a well, then solves and evaluates policies over it, keeping the
// results for as long as the object lives. The constructor does the costly work in sequence: the
// table first, then the optimum, then the policies measured against it. Later evaluations make a
// solver of their own over the same table, so they leave the stored results alone. A value table
// of a narrower coded width also draws on a second table, fetched through codedTable.
double secondsSince(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// What make() returns, its seconds added to seconds.
template <typename Make>
auto timed(double& seconds, Make make) {
    const auto begin = Clock::now();
    auto made = make();
    // Adds rather than assigns, so the four solver runs sum into one figure while the table build
    // has its own.
    seconds += secondsSince(begin);
    return made;
}

}  // namespace

// Members initialise in the order the class declares them, whatever the order here. The two second
// counters must stay declared before transitions, since timed adds to them, and best before
// bestStationary, which evaluates best.policy.
GameAnalysis::GameAnalysis(const AverageCostSolver::Settings& settings, int width) try
    : columns(width),
      solverSettings(settings),
      transitions(
          timed(building, [&] { return TransitionTables::build(width, settings.threads); })),
      best(timed(solving, [&] { return AverageCostSolver(transitions, settings).optimal(); })),
      bestStationary(timed(
          solving, [&] { return AverageCostSolver(transitions, settings).evaluate(best.policy); })),
      fewestRowsNow(timed(solving,
                          [&] {
                              return AverageCostSolver(transitions, settings)
                                  .evaluate(Policy::myopic(transitions, settings.threads));
                          })),
      uniform(timed(solving,
                    [&] {
                        return AverageCostSolver(transitions, settings)
                            .evaluate(Policy::uniform(transitions));
                    })),
      codedTables(settings.threads) {
} catch (const std::bad_alloc&) {
    // By the time this handler runs the members are already destroyed, so the message uses the
    // parameter width and not columns.
    throw std::runtime_error("the exact analysis of a well of " + std::to_string(width) +
                             " columns (" + byteCountText(TransitionTables::bytesNeeded(width)) +
                             ") could not be allocated");
}

AverageCostSolver::Settings GameAnalysis::settingsFor(int width, double tolerance, int horizon) {
    AverageCostSolver::Settings settings;
    settings.horizon = horizon;
    settings.tolerance = tolerance;
    settings.threads = width == ContourStakka::FULLWIDTH ? 1 : 0;
    return settings;
}

AverageCostSolver::Result GameAnalysis::evaluate(const Policy& policy) const {
    return AverageCostSolver(transitions, solverSettings).evaluate(policy);
}

const TransitionTable& GameAnalysis::codedTable(int codedWidth) const {
    // The well's own width is answered from the member, so the store never builds a second copy of
    // that table.
    if (codedWidth == columns) return transitions;
    if (codedWidth < ContourStakka::MINFULLWIDTH || codedWidth > columns) {
        throw std::invalid_argument("coded width must be 6 to the well's " +
                                    std::to_string(columns) + " columns, not " +
                                    std::to_string(codedWidth));
    }
    return codedTables.of(codedWidth);
}

AverageCostSolver::Result GameAnalysis::evaluateTable(std::span<const double> values,
                                                      std::optional<int> codedWidth,
                                                      std::optional<int> threads) const {
    // Checked before codedTable is called, so a table that does not fit never causes a narrower
    // transition table to be built.
    if (const auto refused =
            ValueTablePolicy::problem(values.size(), transitions.types(), columns, codedWidth)) {
        throw std::invalid_argument(*refused);
    }
    // An explicit width wins, then the one the length implies, then the well's own.
    const int coded = codedWidth.value_or(
        ValueTablePolicy::codedWidthOf(values.size(), transitions.types()).value_or(columns));
    const ValueTablePolicy frozen(columns, codedTable(coded), values);
    AverageCostSolver::Settings settings = solverSettings;
    // Changes a local copy, because concurrent calls share solverSettings. A given 0 counts as a
    // value and is passed on; only an absent one falls back.
    settings.threads = threads.value_or(solverSettings.threads);
    return AverageCostSolver(transitions, settings)
        .evaluate(frozen.policy(transitions, solverSettings.start));
}

}  // namespace stakka
