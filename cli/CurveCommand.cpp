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
#include "stakka/analysis/TextFormat.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.resize(width, ' ');
    }
    return text;
}

std::string oneDecimal(double value) { return fixedText(value, 1); }

}  // namespace

CurveCommand::CurveCommand(CLI::App& program)
    : Command(program, "curve",
              "Draw the learning curves of training runs (score logs, folders of `stakka train`, "
              "seed folders or scores.csv files) and print per configuration and phase the mean "
              "over seeds with its 95% interval.") {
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
        .add_option("--tolerance", settings.tolerance,
                    "Tolerance of the value iteration behind the reference lines")
        ->capture_default_str()
        ->check(positiveFinite());
}

std::optional<std::string> CurveCommand::outputProblem(const Experiment& experiment) const {
    if (!CurvePlot::namesPicture(output)) {
        return "--output: the picture's name must end in .svg or .png, not \"" +
               printableText(output) + "\"";
    }
    std::error_code error;
    if (!fs::exists(output, error)) {
        return std::nullopt;
    }
    for (const std::string& input : inputs) {
        if (fs::equivalent(output, input, error)) {
            return "--output names an input: " + printableText(output);
        }
    }
    for (const std::string& file : experiment.files) {
        if (fs::equivalent(output, file, error)) {
            return "--output names a file that is read: " + printableText(output);
        }
    }
    return std::nullopt;
}

void CurveCommand::printMessages(const Experiment& experiment) const {
    for (const ReadMessage& message : experiment.messages) {
        std::cerr << printableText(message.path) << ":";
        if (message.line > 0) {
            std::cerr << message.line << ":";
        }
        std::cerr << " " << message.text << "\n";
    }
    if (experiment.unlistedMessages > 0) {
        std::cerr << "... and " << experiment.unlistedMessages
                  << " more messages of the same kind, not listed (at most "
                  << ExperimentReader::messageLimit << " per file are)\n";
    }
}

std::string CurveCommand::table(std::size_t number, const Configuration& configuration,
                                const ConfigurationSummary& summary, double optimumScore) {
    const auto stopped = std::count_if(configuration.seeds.begin(), configuration.seeds.end(),
                                       [](const SeedRun& seed) { return seed.stopped; });
    const std::string stoppedText =
        stopped > 0 ? ", " + std::to_string(stopped) + " stopped before the end" : "";
    std::string out = "configuration " + std::to_string(number) + ": " +
                      printableText(configuration.name, 100) + " (" +
                      std::to_string(configuration.seeds.size()) +
                      (configuration.seeds.size() == 1 ? " seed" : " seeds") + stoppedText +
                      ", from " + printableText(configuration.source, 100) + ")\n";
    if (!configuration.settings.empty()) {
        std::string settings;
        for (const auto& [name, value] : configuration.settings) {
            std::string label = name;
            std::replace(label.begin(), label.end(), '_', ' ');
            settings += (settings.empty() ? "" : ", ") + label + " " + printableText(value, 40);
        }
        out += "  settings: " + settings + "\n";
    }
    out += "  " + padded("phase", 10) + padded("games", 14) + padded("seeds", 8) +
           padded("mean", 10) + padded("95% interval", 22) + padded("lowest", 10) + "highest\n";
    for (const PhaseSummary& phase : summary.phases()) {
        out +=
            "  " + padded(std::string(GameRecord::phaseName(phase.phase)), 10) +
            padded(std::to_string(phase.firstGame) + "-" + std::to_string(phase.lastGame), 14) +
            padded(std::to_string(phase.seeds), 8) + padded(oneDecimal(phase.mean), 10) +
            padded(oneDecimal(phase.interval.low) + " - " + oneDecimal(phase.interval.high), 22) +
            padded(oneDecimal(phase.lowest), 10) + oneDecimal(phase.highest) + "\n";
    }
    const auto evaluation = summary.phase(GameRecord::Phase::eval);
    if (optimumScore <= 0.0 || summary.phases().empty()) {
        return out;
    }
    const PhaseSummary& last = evaluation ? *evaluation : summary.phases().back();
    const auto ratio = [&](double value) { return fixedText(value / optimumScore, 2); };
    out += evaluation ? "  evaluation mean / optimum: "
                      : "  no evaluation games; " + std::string(GameRecord::phaseName(last.phase)) +
                            " mean / optimum (games that still learn): ";
    out += ratio(last.mean) + " (95% interval " + ratio(last.interval.low) + " - " +
           ratio(last.interval.high) + ")\n";
    return out;
}

int CurveCommand::run() {
    if (!CurvePlot::namesPicture(output)) {
        return usageError(*outputProblem({}));
    }
    const Experiment experiment = ExperimentReader::read(inputs);
    if (const auto problem = outputProblem(experiment)) {
        return usageError(*problem);
    }
    printMessages(experiment);
    if (experiment.configurations.empty()) {
        return failure("nothing to draw: no games in " +
                       std::string(inputs.size() == 1 ? "the input" : "any input"));
    }

    const GameAnalysis analysis(settings);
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
    std::vector<ConfigurationSummary> summaries;
    for (std::size_t i = 0; i < configurations.size() && i < listedConfigurations; ++i) {
        summaries.emplace_back(configurations[i], window);
        std::cout << table(i + 1, configurations[i], summaries.back(),
                           analysis.optimum().horizonScore)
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
        one.name = configurations.size() > 1 ? configuration.name : std::string();
        one.seeds = static_cast<int>(configuration.seeds.size());
        one.curve = summaries[i].curve();
        for (std::size_t s = 0; s < configuration.seeds.size() && s < dottedSeeds; ++s) {
            const auto& games = configuration.seeds[s].games;
            one.dots.insert(one.dots.end(), games.begin(), games.end());
        }
        series.push_back(std::move(one));
    }
    CurvePlot::Settings plot;
    plot.window = window;
    if (const auto error = CurvePlot::write(output, series, references, plot)) {
        return failure(*error);
    }
    std::cout << "Wrote " << printableText(output) << "\n";
    return experiment.fruitless.empty() ? 0 : 1;
}

}  // namespace stakka
