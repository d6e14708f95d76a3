// Reading comes first and reports every damaged line; the exact figures are computed only once
// there is something to draw.
#include "stakka/report/CurveCommand.h"

#include <iostream>

#include "stakka/game/ContourStakka.h"
#include "stakka/report/CurvePlot.h"
#include "stakka/report/GameAnalysis.h"
#include "stakka/report/RunSummary.h"
#include "stakka/report/ScoreLogReader.h"
#include "stakka/report/TextFormat.h"

namespace stakka {

// Turns score logs into a printed table per run and one picture. The constructor binds the command
// line options to the members, which run() reads after parsing. run() gathers the runs of all
// inputs, computes the reference scores, prints the tables and writes the picture last, so the
// tables are out even if the picture fails.
CurveCommand::CurveCommand(CLI::App& program)
    : Command(program, "curve",
              "Draw the learning curve of score logs (SVG, or PNG for a name ending in .png) "
              "and print a table per run.") {
    // The horizon has no option of its own; the reference scores apply to games of this many
    // landings.
    settings.horizon = ContourStakka::TETROMINOLIMIT;
    options().add_option("RUN", inputs, "Score logs written by the trainer")->required();
    options()
        .add_option("-o,--output", output, "Picture to write, a name ending in .svg or .png")
        ->capture_default_str();
    options()
        .add_option("--window", window, "Games in the moving average")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000));
    options()
        .add_option("--tolerance", settings.tolerance,
                    "Tolerance of the value iteration behind the reference lines")
        ->capture_default_str()
        ->check(positiveFinite());
}

int CurveCommand::run() {
    std::vector<ScoreRun> runs;
    bool damaged = false;
    for (const std::string& path : inputs) {
        ScoreLog log = ScoreLogReader::readFile(path);
        for (const LogMessage& message : log.messages) {
            std::cerr << path << ":";
            // Without a positive line number the message is printed with the path alone.
            if (message.line > 0) {
                std::cerr << message.line << ":";
            }
            std::cerr << " " << message.text << "\n";
        }
        // Messages alone do not make a file unusable: it counts as damaged only if no run came out
        // of it. The loop goes on, so the messages of all inputs appear in one call.
        damaged = damaged || (log.runs.empty() && !log.messages.empty());
        if (log.runs.empty() && log.messages.empty()) {
            std::cerr << path << ": no games in the score log\n";
            damaged = true;
        }
        for (ScoreRun& scoreRun : log.runs) {
            runs.push_back(std::move(scoreRun));
        }
    }
    // One unusable file is enough to stop, even if others gave runs. The reasons are already on
    // the error stream.
    if (runs.empty() || damaged) {
        return 1;
    }
    const GameAnalysis analysis(settings);
    // The order matters, since CurvePlot assigns colours by position and its palette is laid out
    // for optimum, myopic rule and random choice.
    const std::vector<ReferenceLine> references{
        {"optimum " + fixedText(analysis.optimum().horizonScore, 1),
         analysis.optimum().horizonScore},
        {"fewest rows now " + fixedText(analysis.myopic().horizonScore, 1),
         analysis.myopic().horizonScore},
        {"uniformly random " + fixedText(analysis.random().horizonScore, 1),
         analysis.random().horizonScore},
    };
    std::cout << "Expected score of a " << settings.horizon << "-landing game: optimum "
              << fixedText(analysis.optimum().horizonScore, 1) << ", fewest rows now "
              << fixedText(analysis.myopic().horizonScore, 1) << ", uniformly random "
              << fixedText(analysis.random().horizonScore, 1) << "\n\n";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Numbers start at 1 to match the run names in the picture's legend.
        std::cout << RunSummary(runs[i]).table(static_cast<int>(i) + 1,
                                               analysis.optimum().horizonScore)
                  << "\n";
    }
    CurvePlot::Settings plot;
    plot.window = window;
    if (const auto error = CurvePlot::write(output, runs, references, plot)) {
        return failure(*error);
    }
    std::cout << "Wrote " << output << "\n";
    return 0;
}

}  // namespace stakka
