// The table's columns are fixed widths so that the three policies line up under their headings.
#include "stakka/cli/OptimumCommand.h"

#include <sys/resource.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "stakka/analysis/GameAnalysis.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// Builds the row by padding one string: the name starts at column 0, the rate at 30, the score
// with its bound at 46 and the count of reached codes at 78. resize cuts as well as pads, so a
// field longer than its column loses its end; the longest name passed, "optimal (stationary
// policy)", has 27 characters and fits in 30. run uses the same positions for the headings, so
// both have to change together.
void printPolicy(const char* name, const AverageCostSolver::Result& result) {
    std::string line = name;
    line.resize(30, ' ');
    line += fixedText(result.gain(), 9);
    line.resize(46, ' ');
    line += fixedText(result.horizonScore, 3);
    // A zero bound is left out, and the closing text of run relies on that when it calls scores
    // without a bound exact.
    if (result.horizonError > 0.0) {
        line += " +- " + scientificText(result.horizonError, 1);
    }
    line.resize(78, ' ');
    line += std::to_string(result.reachable.size());
    std::cout << line << "\n";
}

// A result that stopped unconverged is still printed and does not change the exit status; this
// line is where the reader learns of it, next to the error bound of the rate.
void printIterations(const char* name, const AverageCostSolver::Result& result) {
    std::cout << "  " << name << ": " << countText(result.iterations, "iteration") << ", "
              << (result.converged ? "converged" : "stopped unconverged") << ", rate within "
              << scientificText(result.gainError(), 1) << " rows per landing\n";
}

// The most memory the process has held at once, in megabytes (the kernel counts kilobytes).
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The conversion comes before the division, so fractions survive: 1536 kilobytes give 1.5.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

OptimumCommand::OptimumCommand(CLI::App& program)
    : Command(program, "optimum",
              "Solve the game exactly and compare the optimal policy with the myopic rule and "
              "uniformly random choice."),
      width(ContourStakka::FULLWIDTH) {
    addTolerance(tolerance,
                 "Stop the value iteration once the increments spread no more than this");
    addWidth(width, "Columns of the well",
             " (4^W board codes; 10 columns play about 200 million placements and take about 2.3 "
             "GB, 11 columns about 860 million and 10 GB)");
}

int OptimumCommand::run() {
    // The memory check has to come before GameAnalysis is built, so that a width refused here ends
    // the command before any analysis starts.
    if (const auto problem = TransitionTables::memoryProblem(width)) return failure(*problem);
    // The clock spans the construction of the analysis and stops before the first line is printed,
    // so the time reported at the end leaves out the output.
    const auto begin = std::chrono::steady_clock::now();
    const GameAnalysis analysis(GameAnalysis::settingsFor(width, tolerance), width);
    const AverageCostSolver::Settings& settings = analysis.settings();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    std::cout << "Well: " << width << " columns x " << ContourStakka(width).getHeight()
              << " rows, height limit " << ContourStakka::HEIGHTLIMIT << "\n";
    std::cout << "Transition table: " << analysis.table().codes() << " board codes x "
              << analysis.table().types() << " piece types, " << analysis.table().size()
              << " placements, played through the game engine\n";
    std::cout << "Board codes reachable from the empty well by any play: "
              << analysis.reachableCodes() << "\n\n";
    // The headings are padded to 30, 46 and 78 like the rows of printPolicy. The score heading has
    // 32 columns, of which its fixed words and two trailing spaces take 26, leaving 6 for the
    // digits of the horizon.
    std::string heading = "policy";
    heading.resize(30, ' ');
    heading += "rows/landing";
    heading.resize(46, ' ');
    heading += "score of a " + std::to_string(settings.horizon) + "-landing game";
    heading += "  ";
    heading.resize(78, ' ');
    heading += "codes reached";
    std::cout << heading << "\n";
    printPolicy("optimal (stationary policy)", analysis.stationaryOptimum());
    printPolicy("fewest rows now (myopic)", analysis.myopic());
    printPolicy("uniformly random", analysis.random());
    // This result supplies only the sentence below the table, because its choices may change with
    // the landings left, while each table row stands for one fixed rule.
    const AverageCostSolver::Result& endAware = analysis.optimum();
    std::cout << "\nEach row is one fixed placement rule (the optimal one is the policy that "
                 "stakka.optimum() returns);\n\"codes reached\" counts the board codes that "
                 "rule itself reaches from the empty well. Play aware of\nthe game's end (a choice "
                 "that may change as the last landings approach) could reach "
              << fixedText(endAware.horizonScore, 3);
    if (endAware.horizonError > 0.0) {
        std::cout << " +- " << scientificText(endAware.horizonError, 1);
    }
    std::cout << "\nat best: the finite game's optimum.\n";
    std::cout << "\nRelative value iteration, tolerance " << scientificText(settings.tolerance, 1)
              << " on the spread of the increments:\n";
    printIterations("optimal, end-aware", analysis.optimum());
    printIterations("optimal, stationary", analysis.stationaryOptimum());
    printIterations("myopic", analysis.myopic());
    printIterations("random", analysis.random());
    std::cout
        << "Scores are expected rows removed from an empty well; exact where no bound is shown.\n";
    // A thread setting of zero or less stands for the processor count, so the number printed is
    // resolved here first.
    const int threads = settings.threads > 0 ? settings.threads : processors();
    // The table size is given in millions of bytes, while peakMegabytes divides kilobytes by 1024.
    // The peak is read last, so it covers the whole analysis.
    std::cout << "Time: " << fixedText(seconds, 3)
              << " s (table " + fixedText(analysis.tableSeconds(), 3) + " s, solver " +
                     fixedText(analysis.solveSeconds(), 3) + " s, on "
              << countText(threads, "thread") << "); table "
              << fixedText(analysis.table().bytes() / 1e6, 1) << " MB, peak memory "
              << fixedText(peakMegabytes(), 1) << " MB\n";
    return 0;
}

}  // namespace stakka
