// Reading comes first and reports every damaged line (a bounded number per file); the exact
// figures are computed only once there is something to show.
#include "stakka/cli/CurveCommand.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "stakka/game/ContourStakka.h"
#include "stakka/analysis/ConfigurationSummary.h"
#include "stakka/plot/CurvePlot.h"
#include "stakka/analysis/GameAnalysis.h"
#include "stakka/analysis/SummaryTable.h"
#include "stakka/analysis/TextFormat.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

std::string oneDecimal(double value) { return fixedText(value, 1); }

}  // namespace

// Each option is bound to a member, so parsing writes straight into it and capture_default_str
// shows the value the member holds at this moment. A default set after the option is added would
// be missing from the help text.
CurveCommand::CurveCommand(CLI::App& program)
    : Command(program, "curve",
              "Draw the learning curves of training runs (score logs, folders of `stakka train`, "
              "seed folders or scores.csv files) and print per configuration and phase the mean "
              "over seeds with its interval, median and interquartile mean.") {
    // Fixed at the length of a whole game and given no option, so that the reference lines stand
    // on the same scale as the scores of complete games.
    settings.horizon = ContourStakka::TETROMINOLIMIT;
    options()
        .add_option("RUN", inputs,
                    "Score logs, training folders, seed-N folders or scores.csv files")
        ->required();
    options()
        .add_option("-o,--output", output,
                    "Picture to write, a name ending in .svg or .png; a picture of that name is "
                    "replaced")
        ->capture_default_str();
    options()
        .add_option("--window", window, "Games in each seed's moving mean")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000));
    options()
        .add_option("--interval", intervalMethod,
                    "How the interval of a mean over seeds is made: t (Student's t) or bca (the "
                    "bias-corrected and accelerated bootstrap)")
        ->capture_default_str()
        ->check(CLI::IsMember({"t", "bca"}));
    options()
        .add_option("--level", level, "Confidence level of the intervals and bands, 0 to 1")
        ->capture_default_str()
        ->check(openFraction());
    options()
        .add_option("--tolerance", settings.tolerance,
                    "Tolerance of the value iteration behind the reference lines")
        ->capture_default_str()
        ->check(positiveFinite());
}

// Returns the first reason to refuse the output name, or nullopt when it may be written. It
// compares files by identity rather than by spelling, so another path or a link to an input is
// caught too.
std::optional<std::string> CurveCommand::outputProblem(const Experiment& experiment) const {
    if (!CurvePlot::namesPicture(output)) {
        return "--output: the picture's name must end in .svg or .png, not \"" +
               printableText(output) + "\"";
    }
    // With an error code the queries below return false instead of throwing, so a pair of paths
    // that cannot be compared counts as two different files.
    std::error_code error;
    // A name that does not exist yet can overwrite nothing, and equivalent has no file to compare,
    // so the check ends here.
    if (!fs::exists(output, error)) {
        return std::nullopt;
    }
    for (const std::string& input : inputs) {
        if (fs::equivalent(output, input, error)) {
            return "--output names an input: " + printableText(output);
        }
    }
    // An input that is a folder never equals a log inside it, so the files listed by the reader
    // are compared as well as the names on the command line.
    for (const std::string& file : experiment.files) {
        if (fs::equivalent(output, file, error)) {
            return "--output names a file that is read: " + printableText(output);
        }
    }
    return std::nullopt;
}

int CurveCommand::run() {
    // A bad ending is refused before any run is read. The empty Experiment is enough here: the
    // name is the first thing outputProblem tests, so it returns a message and the dereference is
    // valid.
    if (!CurvePlot::namesPicture(output)) {
        return usageError(*outputProblem({}));
    }
    const Experiment experiment = ExperimentReader::read(inputs);
    // The full check has to wait for the reader's list of files, and has to come before the
    // picture is written, or the picture could replace a log it was drawn from.
    if (const auto problem = outputProblem(experiment)) {
        return usageError(*problem);
    }
    // Printed before the test for an empty result, so that the reader's messages are seen even
    // when the command then ends with nothing to draw.
    std::cerr << SummaryTable::messagesText(experiment);
    if (experiment.configurations.empty()) {
        return failure("nothing to draw: no games in " +
                       std::string(inputs.size() == 1 ? "the input" : "any input"));
    }

    const GameAnalysis analysis(settings);
    // The label carries the figure rounded to one decimal, while the line itself is placed at the
    // unrounded score.
    const std::vector<ReferenceLine> references{
        {"optimum " + oneDecimal(analysis.optimum().horizonScore), analysis.optimum().horizonScore},
        {"fewest rows now " + oneDecimal(analysis.myopic().horizonScore),
         analysis.myopic().horizonScore},
        {"uniformly random " + oneDecimal(analysis.random().horizonScore),
         analysis.random().horizonScore},
    };
    std::cout << "Expected score of a " << settings.horizon << "-landing game: optimum "
              << oneDecimal(analysis.optimum().horizonScore) << ", fewest rows now "
              << oneDecimal(analysis.myopic().horizonScore) << ", uniformly random "
              << oneDecimal(analysis.random().horizonScore) << "\n\n";

    const auto& configurations = experiment.configurations;
    ConfigurationSummary::Settings summarySettings;
    summarySettings.window = window;
    // The method is dereferenced without a test because the option's IsMember check admits only t
    // and bca. A name added there must also be known to methodNamed.
    summarySettings.rule =
        IntervalRule(*IntervalRule::methodNamed(intervalMethod), level);
    std::vector<ConfigurationSummary> summaries;
    // Summaries are stored at the index of their configuration, and the loop that builds the
    // series reads summaries[i] up to CurvePlot::maxSeries. The listing limit must therefore not
    // be lower than that one.
    for (std::size_t i = 0; i < configurations.size() && i < listedConfigurations; ++i) {
        summaries.emplace_back(configurations[i], summarySettings);
        std::cout << SummaryTable::text(i + 1, configurations[i], summaries.back(),
                                        summarySettings.rule, analysis.optimum().horizonScore)
                  << "\n";
    }
    if (configurations.size() > listedConfigurations) {
        std::cout << configurations.size() - listedConfigurations
                  << " more configurations, not listed (the first " << listedConfigurations
                  << " are)\n\n";
    }
    if (configurations.size() > CurvePlot::maxSeries) {
        std::cout << "The picture shows the first " << CurvePlot::maxSeries << " of the "
                  << configurations.size() << " configurations.\n";
    }

    std::vector<CurveSeries> series;
    for (std::size_t i = 0; i < configurations.size() && i < CurvePlot::maxSeries; ++i) {
        const Configuration& configuration = configurations[i];
        CurveSeries one;
        // A configuration drawn alone gets an empty name; names are filled in only when there are
        // several to tell apart.
        one.name = configurations.size() > 1 ? configuration.name : std::string();
        one.seeds = static_cast<int>(configuration.seeds.size());
        one.curve = summaries[i].curve();
        // Only the first dottedSeeds seeds add their single games as dots, whereas the seed count
        // above covers every seed of the configuration.
        for (std::size_t s = 0; s < configuration.seeds.size() && s < dottedSeeds; ++s) {
            const auto& games = configuration.seeds[s].games;
            one.dots.insert(one.dots.end(), games.begin(), games.end());
        }
        series.push_back(std::move(one));
    }
    CurvePlot::Settings plot;
    plot.window = window;
    // Taken from the same rule that the summaries were made with, so the legend cannot name
    // another level or method than the one computed.
    plot.bandName = summarySettings.rule.levelText() + " " + summarySettings.rule.methodText() +
                    " band";
    if (const auto error = CurvePlot::write(output, series, references, plot)) {
        return failure(*error);
    }
    std::cout << "Wrote " << printableText(output) << "\n";
    // The picture has been written by now; a non-empty fruitless list still turns the exit status
    // into 1.
    return experiment.fruitless.empty() ? 0 : 1;
}

}  // namespace stakka
