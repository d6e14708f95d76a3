// Reading comes first and reports every damaged line (a bounded number per file); the exact
// figures are computed only once there is something to show, once per width of well that a
// configuration is compared with, so that each is set against its own optimum.
#include "stakka/cli/CurveCommand.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "stakka/analysis/ConfigurationFilter.h"
#include "stakka/analysis/ConfigurationSummary.h"
#include "stakka/analysis/ExperimentSummary.h"
#include "stakka/analysis/SummaryFile.h"
#include "stakka/analysis/SummaryTable.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/platform/NumberText.h"
#include "stakka/plot/CurvePlot.h"

namespace stakka {

namespace {

namespace fs = std::filesystem;

std::string oneDecimal(double value) { return fixedText(value, 1); }

}  // namespace

CurveCommand::CurveCommand(CLI::App& program)
    : Command(program, "curve",
              "Draw the learning curves of training runs (score logs, folders of `stakka train`, "
              "seed folders or scores.csv files) and print per configuration and phase the mean "
              "over seeds with its interval, median and interquartile mean.") {
    addRuns(inputs, "Score logs, training folders, seed-N folders or scores.csv files");
    options()
        .add_option("-o,--output", output,
                    "Picture to write, a name ending in .svg or .png; a picture of that name is "
                    "replaced")
        ->capture_default_str();
    options()
        .add_option("--window", window, "Games in each seed's moving mean")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000));
    addInterval(intervalMethod);
    addLevel(level, "Confidence level of the intervals and bands, 0 to 1");
    options()
        .add_option("--x-axis", xAxis, "The curves' x axis: games, or landings (in millions)")
        ->capture_default_str()
        ->check(CLI::IsMember({"games", "landings"}));
    options()
        .add_option("--y-range", scoreRange,
                    "The score axis from LOW to HIGH instead of fitting the curves and the "
                    "optimum; a reference outside it is marked at the edge")
        ->expected(2)
        ->type_name("LOW HIGH");
    options().add_flag("--centred", centred,
                       "Centre each seed's moving mean on its game instead of ending it there");
    options().add_flag("--no-points", noPoints, "Leave out the single games' faint dots");
    options()
        .add_option("--select", selections,
                    "Keep only the configurations with these settings, SETTING=VALUE[,...] "
                    "(e.g. gamma=0.95); repeated, any of them")
        ->type_name("SETTINGS");
    options()
        .add_option("--by", by,
                    "Draw instead the final phase's mean with its interval against this setting "
                    "(e.g. gamma), for configurations that differ in it: a sensitivity picture")
        ->type_name("SETTING");
    options()
        .add_option("--summary", summary,
                    "Also write the summary, one row per configuration and phase, as CSV or JSON "
                    "(a name ending in .csv or .json; a file of that name is replaced); every "
                    "configuration, not only the printed ones")
        ->type_name("FILE");
    addTolerance(tolerance, "Tolerance of the value iteration behind the reference lines");
}

std::optional<std::string> CurveCommand::outputProblem(const Experiment& experiment) const {
    if (!CurvePlot::namesPicture(output)) {
        return "--output: the picture's name must end in .svg or .png, not \"" +
               printableText(output) + "\"";
    }
    if (!summary.empty() && !SummaryFile::namesSummary(summary)) {
        return "--summary: the summary's name must end in .csv or .json, not \"" +
               printableText(summary) + "\"";
    }
    std::error_code error;
    for (const auto& [flag, file] :
         {std::pair{"--output", output}, std::pair{"--summary", summary}}) {
        if (file.empty() || !fs::exists(file, error)) continue;
        for (const std::string& input : inputs) {
            if (fs::equivalent(file, input, error)) {
                return std::string(flag) + " names an input: " + printableText(file);
            }
        }
        for (const std::string& read : experiment.files) {
            if (fs::equivalent(file, read, error)) {
                return std::string(flag) + " names a file that is read: " + printableText(file);
            }
        }
    }
    if (!summary.empty() && fs::exists(summary, error) && fs::exists(output, error) &&
        fs::equivalent(summary, output, error)) {
        return "--summary and --output name the same file: " + printableText(summary);
    }
    return std::nullopt;
}

bool CurveCommand::drawSensitivity(const std::vector<Configuration>& configurations,
                                   ExperimentSummary& summaries,
                                   const std::vector<ReferenceLine>& references,
                                   const std::string& setting) const {
    // The settings besides the one drawn against that differ between the configurations: one
    // series per combination of their values.
    std::set<std::string> others;
    const bool checksums = ExperimentReader::tableContentsDiffer(configurations);
    for (const Configuration& configuration : configurations) {
        for (const auto& [name, value] : configuration.settings) {
            if (name == setting || (name == RunRecord::LOAD_TABLE_SHA256 && !checksums)) continue;
            const auto first = configurations.front().settings.find(name);
            if (first == configurations.front().settings.end() || first->second != value) {
                others.insert(name);
            }
        }
    }
    std::map<std::string, SensitivitySeries> byOthers;
    std::vector<std::string> order;
    std::set<std::string> measured;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const Configuration& configuration = configurations[i];
        std::string key;
        for (const std::string& name : others) {
            const auto value = configuration.settings.find(name);
            std::string label = name;
            std::replace(label.begin(), label.end(), '_', ' ');
            key += (key.empty() ? "" : ", ") + label + " " +
                   (value == configuration.settings.end() ? "none" : value->second);
        }
        const auto [entry, inserted] = byOthers.try_emplace(key);
        if (inserted) {
            order.push_back(key);
            entry->second.name = key;
        }
        // The final phase: the evaluation games, or the last phase that has games.
        const PhaseSummary* last = nullptr;
        for (const PhaseSummary& phase : summaries.summary(i).phases()) {
            if (phase.phase) last = &phase;
        }
        if (last == nullptr) continue;
        measured.insert(last->phase == GameRecord::Phase::eval ? "evaluation games"
                                                               : last->name + " games");
        entry->second.points.push_back(
            {.setting = *ConfigurationFilter::numberIn(configuration.settings.at(setting)),
             .seeds = last->seeds.count,
             .mean = last->seeds.mean,
             .interval = last->seeds.interval});
    }
    std::vector<SensitivitySeries> series;
    for (const std::string& key : order) series.push_back(byOthers.at(key));
    if (series.size() > CurvePlot::MAXSERIES) {
        std::cout << "The picture shows the first " << CurvePlot::MAXSERIES << " of the "
                  << series.size() << " combinations of the other settings.\n";
    }
    CurvePlot::SensitivitySettings plot;
    plot.setting = setting;
    std::replace(plot.setting.begin(), plot.setting.end(), '_', ' ');
    std::string what;
    for (const std::string& name : measured) what += (what.empty() ? "" : " or ") + name;
    plot.measured = what;
    plot.intervalName = summaries.rule().name();
    if (!scoreRange.empty()) plot.scoreRange = std::pair{scoreRange[0], scoreRange[1]};
    if (const auto error = CurvePlot::writeSensitivity(output, series, references, plot)) {
        failure(*error);
        return false;
    }
    std::cout << "Wrote " << printableText(output) << " (the final phase's mean against "
              << plot.setting << ")\n";
    return true;
}

std::optional<std::string> CurveCommand::select(const Experiment& experiment,
                                                std::vector<Configuration>& kept) const {
    std::vector<ConfigurationFilter> filters;
    for (const std::string& selection : selections) {
        std::string problem;
        const auto filter = ConfigurationFilter::parse(selection, problem);
        if (!filter) return "--select " + printableText(selection) + ": " + problem;
        filters.push_back(*filter);
    }
    if (filters.empty()) return std::nullopt;
    for (const Configuration& configuration : experiment.configurations) {
        if (std::any_of(filters.begin(), filters.end(),
                        [&](const ConfigurationFilter& f) { return f.matches(configuration); })) {
            kept.push_back(configuration);
        }
    }
    if (kept.empty()) return "--select: no configuration has the settings asked for";
    return std::nullopt;
}

std::optional<std::string> CurveCommand::byProblem(const std::vector<Configuration>& configurations,
                                                   std::optional<std::string>& byName) const {
    if (by.empty()) return std::nullopt;
    byName = ConfigurationFilter::settingNamed(by);
    if (!byName) {
        return "--by " + printableText(by) + ": no such setting; the settings are " +
               ConfigurationFilter::knownSettings();
    }
    for (const Configuration& configuration : configurations) {
        const auto value = configuration.settings.find(*byName);
        if (value == configuration.settings.end() ||
            !ConfigurationFilter::numberIn(value->second)) {
            return "--by " + printableText(by) + ": " + printableText(configuration.name, 60) +
                   " records no number for it (only recorded, numeric settings can be drawn "
                   "against)";
        }
    }
    return std::nullopt;
}

std::vector<ReferenceLine> CurveCommand::references(const ExperimentSummary& summaries) {
    std::vector<ReferenceLine> lines;
    // Named by their widths, and with the two rules, only where several widths are compared,
    // solved or not.
    const auto& widths = summaries.widths();
    const bool builtOnly = widths.size() == 1 && widths.front() == ContourStakka::FULLWIDTH;
    const auto& analyses = summaries.analyses();
    for (const auto& [width, analysis] : analyses) {
        const std::string columns = builtOnly ? "" : " on " + std::to_string(width) + " columns";
        const double best = analysis->stationaryOptimum().horizonScore;
        const double myopic = analysis->myopic().horizonScore;
        const double random = analysis->random().horizonScore;
        lines.push_back({"optimum" + columns + " " + oneDecimal(best), best, true});
        if (widths.size() == 1) {
            lines.push_back({"fewest rows now " + oneDecimal(myopic), myopic});
            lines.push_back({"uniformly random " + oneDecimal(random), random});
        }
        std::cout << "Expected score of a " << analysis->settings().horizon << "-landing game"
                  << columns << ": optimum " << oneDecimal(best) << ", fewest rows now "
                  << oneDecimal(myopic) << ", uniformly random " << oneDecimal(random) << "\n";
    }
    std::cout << "\n";
    return lines;
}

bool CurveCommand::drawCurves(ExperimentSummary& summaries,
                              const std::vector<ReferenceLine>& references) const {
    std::vector<CurveSeries> series;
    for (std::size_t i = 0; i < summaries.size() && i < CurvePlot::MAXSERIES; ++i) {
        const Configuration& configuration = summaries.configuration(i);
        CurveSeries one;
        one.name = summaries.size() > 1 ? configuration.name : std::string();
        one.seeds = static_cast<int>(configuration.seeds.size());
        one.curve = summaries.summary(i).curve();
        for (std::size_t s = 0; s < configuration.seeds.size() && s < DOTTEDSEEDS; ++s) {
            const auto& games = configuration.seeds[s].games;
            one.dots.insert(one.dots.end(), games.begin(), games.end());
        }
        series.push_back(std::move(one));
    }
    CurvePlot::Settings plot;
    plot.window = window;
    plot.centred = centred;
    plot.landings = xAxis == "landings";
    plot.points = !noPoints;
    if (!scoreRange.empty()) plot.scoreRange = std::pair{scoreRange[0], scoreRange[1]};
    plot.bandName = summaries.rule().levelText() + " " + summaries.rule().methodText() + " band";
    if (const auto error = CurvePlot::write(output, series, references, plot)) {
        failure(*error);
        return false;
    }
    std::cout << "Wrote " << printableText(output) << "\n";
    return true;
}

int CurveCommand::run() {
    if (const auto problem = outputProblem({})) {
        return usageError(*problem);
    }
    if (!scoreRange.empty() && !(std::isfinite(scoreRange[0]) && std::isfinite(scoreRange[1]) &&
                                 scoreRange[0] < scoreRange[1])) {
        return usageError("--y-range " + fixedText(scoreRange[0], 1) + " " +
                          fixedText(scoreRange[1], 1) +
                          ": LOW and HIGH are finite numbers with LOW below HIGH");
    }
    const Experiment experiment = ExperimentReader::read(inputs);
    if (const auto problem = outputProblem(experiment)) {
        return usageError(*problem);
    }
    std::cerr << SummaryTable::messagesText(experiment);
    if (experiment.configurations.empty()) {
        return failure("nothing to draw: no games in " +
                       std::string(inputs.size() == 1 ? "the input" : "any input"));
    }
    // --select keeps the configurations that match any of its choices.
    std::vector<Configuration> kept;
    if (const auto problem = select(experiment, kept)) return usageError(*problem);
    const std::vector<Configuration>& configurations =
        selections.empty() ? experiment.configurations : kept;
    std::optional<std::string> byName;
    if (const auto problem = byProblem(configurations, byName)) return usageError(*problem);

    ExperimentSummary::Settings settings;
    settings.configuration.window = window;
    settings.configuration.centred = centred;
    settings.configuration.rule = IntervalRule(*IntervalRule::methodNamed(intervalMethod), level);
    settings.tolerance = tolerance;
    std::vector<const Configuration*> chosen;
    for (const Configuration& configuration : configurations) chosen.push_back(&configuration);
    ExperimentSummary summaries(chosen, settings);
    // One exact solution per width that a configuration is compared with, ascending.
    // A width whose analysis the memory cannot hold is left without an optimum, and said so; the
    // rest of the table and the picture stand without it.
    for (const auto& [width, problem] : summaries.solve()) {
        note("no optimum on " + std::to_string(width) +
             " columns (left out of the table and the picture): " + problem);
    }
    const std::vector<ReferenceLine> lines = references(summaries);
    for (std::size_t i = 0; i < summaries.size() && i < LISTEDCONFIGURATIONS; ++i) {
        std::cout << summaries.text(i) << "\n";
    }
    if (!summary.empty()) {
        // Every configuration, without the console's cap.
        if (const auto error = summaries.write(summary)) return failure(*error);
        std::cout << "Wrote the summary of " << countText(summaries.size(), "configuration")
                  << " to " << printableText(summary) << "\n";
    }
    if (summaries.size() > LISTEDCONFIGURATIONS) {
        std::cout << summaries.size() - LISTEDCONFIGURATIONS
                  << " more configurations, not listed (the first " << LISTEDCONFIGURATIONS
                  << " are)\n\n";
    }
    if (summaries.size() > CurvePlot::MAXSERIES) {
        std::cout << "The picture shows the first " << CurvePlot::MAXSERIES << " of the "
                  << summaries.size() << " configurations.\n";
    }
    const bool drawn = byName ? drawSensitivity(configurations, summaries, lines, *byName)
                              : drawCurves(summaries, lines);
    return drawn && experiment.fruitless.empty() ? 0 : 1;
}

}  // namespace stakka
