// stakka-report: how good a training run is. "optimum" solves the built game exactly and compares
// the best policy with two simple rules; "curve" draws a score log's learning curve against those
// figures and prints a short table per run.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "game/ContourStakka.h"
#include "report/CurvePlot.h"
#include "report/GameAnalysis.h"
#include "report/RunSummary.h"
#include "report/ScoreLogReader.h"

// PLplot's driver loader (libltdl) and the PNG driver's fontconfig keep caches until the process
// ends; sanitizer builds are told not to report them as leaks.
extern "C" const char* __lsan_default_suppressions() {
    // Each line is one rule, and the name after leak: matches as a substring, so a library file
    // name with a version suffix still matches.
    return "leak:libfontconfig.so\nleak:libltdl.so\n";
}

namespace {

using stakka::AverageCostSolver;
using stakka::GameAnalysis;

// Formats one or two numbers. A pattern with a single conversion leaves b unread, which printf
// allows, and text beyond 127 characters is cut.
std::string format(const char* pattern, double a, double b = 0.0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

// Prints one row under the heading that optimum builds. The columns start at 30, 46 and 78, and
// resize pads with spaces or cuts, so a longer name loses its end instead of pushing the numbers
// out of line. A change of width here needs the same change in the heading.
void printPolicy(const char* name, const AverageCostSolver::Result& result) {
    std::string line = name;
    line.resize(30, ' ');
    line += format("%.9f", result.gain());
    line.resize(46, ' ');
    line += format("%.3f", result.horizonScore);
    // An error of 0 prints no bound, which the closing note in optimum tells the reader to take as
    // exact.
    if (result.horizonError > 0.0) {
        line += format(" +- %.1e", result.horizonError);
    }
    line.resize(78, ' ');
    line += std::to_string(result.reachable.size());
    std::cout << line << "\n";
}

void printIterations(const char* name, const AverageCostSolver::Result& result) {
    std::cout << "  " << name << ": " << result.iterations << " iterations, "
              << (result.converged ? "converged" : "stopped unconverged") << ", rate within "
              << format("%.1e", result.gainError()) << " rows per landing\n";
}

int optimum(const AverageCostSolver::Settings& settings) {
    // Only the building of the analysis is timed, on a clock that does not jump when the system
    // time is set.
    const auto begin = std::chrono::steady_clock::now();
    const GameAnalysis analysis(settings);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    std::cout << "Transition table: " << analysis.table().codes() << " board codes x "
              << analysis.table().types() << " piece types, " << analysis.table().size()
              << " placements, played through the game engine\n";
    std::cout << "Board codes reachable from the empty well: " << analysis.reachableCodes()
              << "\n\n";
    std::string heading = "policy";
    heading.resize(30, ' ');
    heading += "rows/landing";
    heading.resize(46, ' ');
    heading += "score of a " + std::to_string(settings.horizon) + "-landing game";
    heading += "  ";
    heading.resize(78, ' ');
    heading += "codes reached";
    std::cout << heading << "\n";
    printPolicy("optimal", analysis.optimum());
    printPolicy("fewest rows now (myopic)", analysis.myopic());
    printPolicy("uniformly random", analysis.random());
    std::cout << "\nRelative value iteration, tolerance " << format("%.1e", settings.tolerance)
              << " on the spread of the increments:\n";
    printIterations("optimal", analysis.optimum());
    printIterations("myopic", analysis.myopic());
    printIterations("random", analysis.random());
    std::cout
        << "Scores are expected rows removed from an empty well; exact where no bound is shown.\n";
    std::cout << "Time: " << format("%.3f", seconds) << " s\n";
    return 0;
}

int curve(const std::string& path, const std::string& output, int window,
          const AverageCostSolver::Settings& settings) {
    const stakka::ScoreLog log = stakka::ScoreLogReader::readFile(path);
    for (const stakka::LogMessage& message : log.messages) {
        std::cerr << path << ":";
        if (message.line > 0) {
            std::cerr << message.line << ":";
        }
        std::cerr << " " << message.text << "\n";
    }
    // Without runs there is nothing to draw. The general line is added just when the reader gave
    // no message, so this exit comes with at least one line of explanation.
    if (log.runs.empty()) {
        if (log.messages.empty()) {
            std::cerr << path << ": no games in the score log\n";
        }
        return 1;
    }
    // Solved after the log has proved to hold a run, so an unusable log ends without this work.
    const GameAnalysis analysis(settings);
    const std::string landings = std::to_string(settings.horizon);
    // Each label rounds to one decimal, while the score beside it keeps its full precision.
    const std::vector<stakka::ReferenceLine> references{
        {"optimum " + format("%.1f", analysis.optimum().horizonScore),
         analysis.optimum().horizonScore},
        {"fewest rows now " + format("%.1f", analysis.myopic().horizonScore),
         analysis.myopic().horizonScore},
        {"uniformly random " + format("%.1f", analysis.random().horizonScore),
         analysis.random().horizonScore},
    };
    std::cout << "Expected score of a " << landings << "-landing game: optimum "
              << format("%.1f", analysis.optimum().horizonScore) << ", fewest rows now "
              << format("%.1f", analysis.myopic().horizonScore) << ", uniformly random "
              << format("%.1f", analysis.random().horizonScore) << "\n\n";
    for (std::size_t i = 0; i < log.runs.size(); ++i) {
        // The summary keeps a reference to the run, which log owns until the function ends.
        // Numbers count from 1.
        std::cout << stakka::RunSummary(log.runs[i])
                         .table(static_cast<int>(i) + 1, analysis.optimum().horizonScore)
                  << "\n";
    }
    stakka::CurvePlot::Settings plot;
    plot.window = window;
    // By now the tables are printed, so a failed picture does not cost them, though the exit
    // status is still 1.
    if (const auto error = stakka::CurvePlot::write(output, log.runs, references, plot)) {
        std::cerr << "stakka-report: " << *error << "\n";
        return 1;
    }
    std::cout << "Wrote " << output << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "How good a stakka training run is: the game's exact optimum and the learning curve."};
    // Exactly one subcommand is required, so after parsing, "not optimum" means curve.
    app.require_subcommand(1);

    // Shared by both subcommands: each --tolerance writes the same field, and a command line names
    // just one of them.
    AverageCostSolver::Settings settings;
    // The horizon is a whole game, so the expected scores can be compared with the scores of full
    // games in the log.
    settings.horizon = stakka::ContourStakka::TETROMINOLIMIT;

    auto* optimumCommand = app.add_subcommand(
        "optimum",
        "Solve the built game exactly and compare the optimal policy with the myopic rule "
        "and uniformly random choice.");
    optimumCommand
        ->add_option("--tolerance", settings.tolerance,
                     "Stop the value iteration once the increments spread no more than this")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);

    std::string scoreLog;
    // Defaults must be set before the options are added, because capture_default_str copies the
    // current value into the help text.
    std::string output = "learning-curve.svg";
    int window = 10;
    auto* curveCommand = app.add_subcommand(
        "curve",
        "Draw the learning curve of a score log (SVG, or PNG for a name ending in .png) "
        "and print a table per run.");
    curveCommand->add_option("SCORELOG", scoreLog, "Score log written by the trainer")->required();
    curveCommand->add_option("-o,--output", output, "Picture to write")->capture_default_str();
    curveCommand->add_option("--window", window, "Games in the moving average")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    curveCommand
        ->add_option("--tolerance", settings.tolerance,
                     "Tolerance of the value iteration behind the reference lines")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);

    // Help requests and bad arguments return from main inside this macro.
    CLI11_PARSE(app, argc, argv);

    // Standard exceptions thrown by either subcommand end here as one line and exit status 1.
    try {
        if (*optimumCommand) {
            return optimum(settings);
        }
        return curve(scoreLog, output, window, settings);
    } catch (const std::exception& error) {
        std::cerr << "stakka-report: " << error.what() << "\n";
        return 1;
    }
}
