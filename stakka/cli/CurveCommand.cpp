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
#include "stakka/analysis/PerformanceProfile.h"
#include "stakka/analysis/SummaryFile.h"
#include "stakka/analysis/SummaryTable.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/platform/FileReplacement.h"
#include "stakka/platform/NumberText.h"
#include "stakka/plot/CurvePlot.h"
#include "stakka/plot/PlotPage.h"
#include "stakka/plot/ProfilePlot.h"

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
    // capture_default_str copies the member's present value into the help text, so the defaults
    // live in the member initialisers and the help follows them.
    options()
        .add_option("-o,--output", output,
                    "Picture to write, a name ending in .svg or .png; a picture of that name is "
                    "replaced")
        ->capture_default_str();
    options()
        .add_option("--window", window, "Games in each seed's moving mean")
        ->capture_default_str()
        ->check(integerIn(1, 1000000));
    addInterval(intervalMethod);
    addLevel(level, "Confidence level of the intervals and bands, 0 to 1");
    options()
        .add_option("--x-axis", xAxis, "The curves' x axis: games, or landings (in millions)")
        ->capture_default_str()
        ->check(CLI::IsMember({"games", "landings"}));
    // With expected(2) a given range has both numbers, which is why later code tests just for an
    // empty vector before it reads elements 0 and 1. Their order and finiteness are checked in
    // run().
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
    // expected(1) makes one --by take a single word, so a path that follows it is not swallowed as
    // a second setting, while TakeAll collects repeated uses instead of refusing them. The upper
    // bound of two is enforced later, in byProblem().
    options()
        .add_option("--by", by,
                    "Draw instead one phase's mean with its interval against this setting (e.g. "
                    "gamma), for configurations that differ in it: a sensitivity picture, one line "
                    "per combination of the other settings that differ; given twice, a heat map "
                    "of the two settings")
        ->type_name("SETTING")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // No default is captured because an empty phase has a meaning of its own: measuredPhase() then
    // picks one. "explore" is never picked that way and must be asked for by name.
    options()
        .add_option("--phase", phase,
                    "The phase --by draws: exact, eval, greedy or explore [default: exact where "
                    "every configuration has it, else eval, else greedy]")
        ->check(CLI::IsMember({"exact", "eval", "greedy", "explore"}));
    options()
        .add_option("--profile", profiles,
                    "Also write the performance profiles of the phase --by would draw (the "
                    "fraction of each configuration's seeds below each score, with a stratified "
                    "bootstrap band): as data (.csv, .json) or as a picture (.svg, .png); "
                    "repeated, several files")
        ->type_name("FILE");
    options().add_flag("--log-x", logX, "--by: the setting on a logarithmic axis");
    options().add_flag("--ratio", ratio,
                       "--by: each score as a multiple of the optimum of its configuration's well");
    options()
        .add_option("--summary", summary,
                    "Also write the summary, one row per configuration and phase, as CSV or JSON "
                    "(a name ending in .csv or .json; a file of that name is replaced); every "
                    "configuration, not only the printed ones")
        ->type_name("FILE");
    addTolerance(tolerance, "Tolerance of the value iteration behind the reference lines");
}

// Returns the first reason why the output names cannot be used, or nothing when they can. run()
// calls it twice: with an empty Experiment, so that a bad name is refused before any reading, and
// again once the list of files read is known.
std::optional<std::string> CurveCommand::outputProblem(const Experiment& experiment) const {
    if (!CurvePlot::namesPicture(output)) {
        return "--output: the picture's name must end in .svg or .png, not \"" +
               printableText(output) + "\"";
    }
    // An empty summary name means that no summary was asked for, so it passes here and is skipped
    // in the loop below.
    if (!summary.empty() && !SummaryFile::namesSummary(summary)) {
        return "--summary: the summary's name must end in .csv or .json, not \"" +
               printableText(summary) + "\"";
    }
    // The error_code overloads keep the file system queries from throwing. They return false when
    // they fail, so a path that cannot be examined counts as no clash.
    std::error_code error;
    for (const auto& [flag, file] :
         {std::pair{"--output", output}, std::pair{"--summary", summary}}) {
        // A file that does not exist yet cannot be one of the inputs, and equivalent() needs
        // existing files to compare.
        if (file.empty() || !fs::exists(file, error)) continue;
        for (const std::string& input : inputs) {
            // equivalent() compares the files themselves and not their spelling, so "./a.csv" and
            // "a.csv", or a link and its target, are recognised as the same file.
            if (fs::equivalent(file, input, error)) {
                return std::string(flag) + " names an input: " + printableText(file);
            }
        }
        // An input may be a folder, which does not equal the files inside it. This second pass
        // catches an output that would replace a file found through such a folder; it has nothing
        // to compare on the first call, when the experiment is empty.
        for (const std::string& read : experiment.files) {
            if (fs::equivalent(file, read, error)) {
                return std::string(flag) + " names a file that is read: " + printableText(file);
            }
        }
    }
    // The name checks above demand different endings for the two, so they cannot be spelled alike;
    // what is left to find is two existing names that lead to one file, such as links.
    if (!summary.empty() && fs::exists(summary, error) && fs::exists(output, error) &&
        fs::equivalent(summary, output, error)) {
        return "--summary and --output name the same file: " + printableText(summary);
    }
    return std::nullopt;
}

// Fills in which phase is drawn and the words that describe it. It returns a problem just when a
// phase given with --phase is missing from some configuration. When none was given and none is
// common to all, measured.phase stays empty, which measuredOf() takes as a request for the last
// phase with games.
std::optional<std::string> CurveCommand::measuredPhase(ExperimentSummary& summaries,
                                                       Measured& measured) const {
    const auto everyHas = [&](const std::string& name) {
        for (std::size_t i = 0; i < summaries.size(); ++i) {
            const auto& phases = summaries.summary(i).phases();
            if (std::none_of(phases.begin(), phases.end(),
                             [&](const PhaseSummary& one) { return one.name == name; })) {
                return false;
            }
        }
        return true;
    };
    if (!phase.empty()) {
        if (!everyHas(phase)) {
            return "--phase " + phase + ": not every configuration has it (exact figures come " +
                   "from train --exact-eval, evaluation games from --eval-games)";
        }
        measured.phase = phase;
    } else {
        // The order is the preference, and the first phase that all configurations share wins. If
        // one has exact and greedy figures and another has eval and greedy, exact and eval are
        // both passed over and greedy is taken.
        for (const char* name : {"exact", "eval", "greedy"}) {
            if (everyHas(name)) {
                measured.phase = name;
                break;
            }
        }
    }
    const std::string whose = ratio ? " over the optimum of its well" : "";
    if (measured.phase == "exact") {
        measured.what = "exact score of its final table (scored without games)" + whose;
    } else if (!measured.phase.empty()) {
        const std::string games = measured.phase == "eval" ? "evaluation" : measured.phase;
        measured.what = "mean score in its " + games + " games" + whose;
    } else {
        // No phase common to all: each configuration's last phase with games.
        measured.what = "mean score in its last phase" + whose;
    }
    return std::nullopt;
}

namespace {

// A configuration's figure of the measured phase (its last phase with games when none is
// named); none when it lacks it.
const PhaseSummary* measuredOf(const ConfigurationSummary& summary, const std::string& phase) {
    const PhaseSummary* last = nullptr;
    for (const PhaseSummary& one : summary.phases()) {
        // The loop does not stop at a match, so a later phase replaces an earlier one; that is how
        // an empty name yields the last phase with games. The pointer refers into the summary's
        // phases, so the summary must outlive its use.
        if (phase.empty() ? one.phase.has_value() : one.name == phase) last = &one;
    }
    return last;
}

// The settings' values as recorded, each number's first text, ascending.
std::map<double, std::string> valuesOf(const std::vector<Configuration>& configurations,
                                       const std::string& setting) {
    // Keyed by number, so "0.1" and "0.10" share one entry and the text met first is kept as its
    // label. Both at() and the unchecked dereference rely on byProblem() having found a number for
    // this setting in every configuration.
    std::map<double, std::string> values;
    for (const Configuration& configuration : configurations) {
        const std::string& text = configuration.settings.at(setting);
        values.try_emplace(*ConfigurationFilter::numberIn(text), text);
    }
    return values;
}

// Takes the setting by value so that the copy can be edited in place: "learning_rate" becomes
// "learning rate". The result is for display and is no longer a key into the settings.
std::string labelOf(std::string setting) {
    std::replace(setting.begin(), setting.end(), '_', ' ');
    return setting;
}

}  // namespace

// The configurations and the summaries must be in the same order, because index i is used for
// both. run() guarantees this by building the summaries from pointers taken in the order of this
// very vector.
bool CurveCommand::drawSensitivity(const std::vector<Configuration>& configurations,
                                   ExperimentSummary& summaries,
                                   const std::vector<ReferenceLine>& references,
                                   const std::string& setting, const Measured& measured) const {
    // The settings besides the one drawn against that differ between the configurations: one
    // series per combination of their values.
    std::set<std::string> others;
    const bool checksums = ExperimentReader::tableContentsDiffer(configurations);
    for (const Configuration& configuration : configurations) {
        for (const auto& [name, value] : configuration.settings) {
            // The setting on the axis must not split the lines, or each value would get a line of
            // its own. The table's checksum counts as a difference only if the reader finds that
            // the tables' contents differ.
            if (name == setting || (name == RunRecord::LOAD_TABLE_SHA256 && !checksums)) continue;
            // Values are compared as recorded text with those of the first configuration, and a
            // setting that the first one lacks counts as differing too.
            const auto first = configurations.front().settings.find(name);
            if (first == configurations.front().settings.end() || first->second != value) {
                others.insert(name);
            }
        }
    }
    std::map<std::string, SensitivitySeries> byOthers;
    // The map finds a series by its key but would sort the lines by text; this list keeps the
    // order in which the combinations first appear, which decides which lines come first when
    // there are too many to draw.
    std::vector<std::string> order;
    std::size_t unsolved = 0;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const Configuration& configuration = configurations[i];
        std::string key;
        // The set is sorted by name, so equal combinations build equal keys however their settings
        // were stored. With batch_size 32 and gamma 0.95 the key is "batch size 32, gamma 0.95"; a
        // setting that was not recorded reads "none". The key is also the name of the line.
        for (const std::string& name : others) {
            const auto value = configuration.settings.find(name);
            key += (key.empty() ? "" : ", ") + labelOf(name) + " " +
                   (value == configuration.settings.end() ? "none" : value->second);
        }
        const auto [entry, inserted] = byOthers.try_emplace(key);
        if (inserted) {
            order.push_back(key);
            entry->second.name = key;
        }
        const PhaseSummary* figure = measuredOf(summaries.summary(i), measured.phase);
        if (figure == nullptr) continue;
        // Without --ratio the scale is 1, so the divisions below leave the scores as they are and
        // both modes share one path.
        const double scale = ratio ? summaries.optimum(i) : 1.0;
        // Written as a negation so that a NaN is turned away along with zero and negative values.
        // Such a configuration is counted for the note below rather than plotted at a meaningless
        // height.
        if (!(scale > 0.0)) {
            ++unsolved;
            continue;
        }
        std::optional<Interval> interval = figure->seeds.interval;
        // Mean and interval are divided by the same positive number, so the ends keep their order.
        // A mean of 300 with an interval from 280 to 320 and an optimum of 400 becomes 0.75 with
        // 0.70 to 0.80.
        if (interval) interval = Interval{interval->low / scale, interval->high / scale};
        entry->second.points.push_back(
            {.setting = *ConfigurationFilter::numberIn(configuration.settings.at(setting)),
             .seeds = figure->seeds.count,
             .mean = figure->seeds.mean / scale,
             .interval = interval});
    }
    if (unsolved > 0) {
        note(countText(unsolved, "configuration") +
             " left out of the picture: no optimum of its well to divide by");
    }
    std::vector<SensitivitySeries> series;
    for (const std::string& key : order) series.push_back(byOthers.at(key));
    CurvePlot::SensitivitySettings plot;
    plot.setting = labelOf(setting);
    plot.measured = measured.what;
    plot.intervalName = summaries.rule().name();
    plot.logX = logX;
    if (ratio) plot.scoreLabel = "score over the optimum of its well";
    // The ticks sit at the values that occur and carry their recorded text, so the axis shows the
    // numbers as the runs wrote them instead of a rounded form.
    for (const auto& [value, text] : valuesOf(configurations, setting)) {
        plot.ticks.emplace_back(value, text);
    }
    if (!scoreRange.empty()) plot.scoreRange = std::pair{scoreRange[0], scoreRange[1]};
    // The plot writer returns a message on failure and nothing on success. After a failure this
    // method returns false, from which run() makes exit status 1.
    if (const auto error = CurvePlot::writeSensitivity(output, series, references, plot)) {
        failure(*error);
        return false;
    }
    const std::size_t drawn = std::min(series.size(), CurvePlot::MAXSERIES);
    std::string lines = countText(series.size(), "line");
    if (!others.empty()) {
        std::string names;
        for (const std::string& name : others) names += (names.empty() ? "" : ", ") + labelOf(name);
        lines += " (one per combination of " + names + ")";
    }
    std::cout << "Wrote " << printableText(output) << ": each configuration's " << measured.what
              << " against " << plot.setting << ", "
              << countText(configurations.size(), "configuration") << " in " << lines;
    if (series.size() > drawn) {
        std::size_t shown = 0;
        // Counted from the points and not from the configurations, so those skipped above for lack
        // of a figure or an optimum are not claimed as drawn.
        for (std::size_t i = 0; i < drawn; ++i) shown += series[i].points.size();
        std::cout << "; the first " << drawn << " lines (" << countText(shown, "configuration")
                  << ") are drawn, --select picks others";
    }
    std::cout << "\n";
    return true;
}

// The first setting given spans the columns and the second the rows. A cell can hold one
// configuration, so the method refuses the picture, before anything is written, when two of them
// share both values.
bool CurveCommand::drawHeatMap(const std::vector<Configuration>& configurations,
                               ExperimentSummary& summaries,
                               const std::vector<std::string>& settings,
                               const Measured& measured) const {
    const auto columns = valuesOf(configurations, settings[0]);
    const auto rows = valuesOf(configurations, settings[1]);
    CurvePlot::HeatMapSettings plot;
    plot.columnSetting = labelOf(settings[0]);
    plot.rowSetting = labelOf(settings[1]);
    std::map<double, std::size_t> column;
    std::map<double, std::size_t> row;
    // The values come in ascending order, so the index given to each is also its place along the
    // axis: gammas 0.9, 0.95 and 0.99 become columns 0, 1 and 2. The index maps and the label
    // lists must grow together.
    for (const auto& [value, text] : columns) {
        column[value] = plot.columns.size();
        plot.columns.push_back(text);
    }
    for (const auto& [value, text] : rows) {
        row[value] = plot.rows.size();
        plot.rows.push_back(text);
    }
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> taken;  // cell -> configuration
    std::vector<CurvePlot::HeatCell> cells;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        // at() finds its entry because the columns and rows were built from these same
        // configurations with the same number parsing.
        const std::size_t c =
            column.at(*ConfigurationFilter::numberIn(configurations[i].settings.at(settings[0])));
        const std::size_t r =
            row.at(*ConfigurationFilter::numberIn(configurations[i].settings.at(settings[1])));
        // The cell is claimed before the figure is looked up, so a clash is reported even if one
        // of the two configurations has nothing to show. A failed try_emplace leaves the earlier
        // index in place, which supplies the first name in the message.
        const auto [earlier, fresh] = taken.try_emplace({c, r}, i);
        if (!fresh) {
            failure("--by " + settings[0] + " --by " + settings[1] + ": " +
                    printableText(configurations[earlier->second].name, 60) + " and " +
                    printableText(configurations[i].name, 60) +
                    " fall in one cell; --select one value of the other settings that differ");
            return false;
        }
        const PhaseSummary* figure = measuredOf(summaries.summary(i), measured.phase);
        const double scale = ratio ? summaries.optimum(i) : 1.0;
        // A configuration without a figure or a usable optimum leaves its cell blank but keeps its
        // row and column, so the number of filled cells printed at the end can be below columns
        // times rows.
        if (figure == nullptr || !(scale > 0.0)) continue;
        const SampleSummary& seeds = figure->seeds;
        std::string text = countText(seeds.count, "seed");
        if (seeds.interval) {
            // Half the interval's width, on the same scale as the mean. An interval from 280 to
            // 320 gives "+-20.0"; with --ratio and an optimum of 400 it gives "+-0.05", which is
            // why ratios get two decimals. Without an interval the cell shows just its seeds.
            text = "+-" +
                   fixedText(0.5 * (seeds.interval->high - seeds.interval->low) / scale,
                             ratio ? 2 : 1) +
                   ", " + text;
        }
        cells.push_back({c, r, seeds.mean / scale, text});
    }
    plot.decimals = ratio ? 2 : 1;
    plot.title = "Against " + plot.columnSetting + " and " + plot.rowSetting;
    plot.subtitle = "each cell: the mean over seeds of each seed's " + measured.what +
                    "; below it, half its " + summaries.rule().name() + " and its seeds";
    if (const auto error = CurvePlot::writeHeatMap(output, cells, plot)) {
        failure(*error);
        return false;
    }
    std::cout << "Wrote " << printableText(output) << ": a heat map of each configuration's "
              << measured.what << " against " << plot.columnSetting << " (" << columns.size()
              << " values) and " << plot.rowSetting << " (" << rows.size() << " values), "
              << countText(cells.size(), "cell") << " filled\n";
    return true;
}

// Works in two passes: the first finds the range of the seeds' scores, the second computes each
// configuration's profile at thresholds spread over that range. A data file gets all
// configurations that have the figure, a picture at most CurvePlot::MAXSERIES of them.
bool CurveCommand::writeProfile(const std::string& file, ExperimentSummary& summaries,
                                const std::vector<ReferenceLine>& references,
                                const Measured& measured) const {
    // One set of thresholds for every configuration: 101 scores across all their seeds' figures.
    PlotPage::Extent scores;
    // This pass covers all configurations even when a picture will show fewer, so a picture and a
    // data file from one run use the same thresholds.
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (const PhaseSummary* figure = measuredOf(summaries.summary(i), measured.phase)) {
            for (const SeedFigure& seed : figure->perSeed) scores.include(seed.value);
        }
    }
    if (scores.empty()) {
        failure("--profile " + printableText(file) + ": no seed has a figure to profile");
        return false;
    }
    // Two percent of the range is added at both ends so that the profile starts below the lowest
    // score and ends above the highest: scores from 100 to 600 give thresholds from 90 to 610. The
    // floor of 1 keeps the range from collapsing when all scores are equal; at 250 it runs from
    // 249.98 to 250.02.
    const double margin = 0.02 * std::max(scores.high - scores.low, 1.0);
    const std::vector<double> thresholds =
        PerformanceProfile::evenThresholds(scores.low - margin, scores.high + margin, 101);
    const StratifiedBootstrap bootstrap({.level = level, .resamples = PROFILERESAMPLES});
    const bool picture = CurvePlot::namesPicture(file);
    std::vector<NamedProfile> named;
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        // The limit is on the profiles made and not on the index, so a configuration without the
        // figure does not use up a place in the picture.
        if (picture && named.size() == CurvePlot::MAXSERIES) break;
        const PhaseSummary* figure = measuredOf(summaries.summary(i), measured.phase);
        if (figure == nullptr) continue;
        // All seeds of a configuration form one stratum, so the bootstrap resamples freely among
        // them.
        std::vector<std::vector<double>> strata(1);
        for (const SeedFigure& seed : figure->perSeed) strata.front().push_back(seed.value);
        named.push_back({summaries.configuration(i).name, figure->name,
                         static_cast<int>(strata.front().size()),
                         PerformanceProfile::of(strata, thresholds, bootstrap)});
    }
    std::optional<std::string> error;
    if (picture) {
        std::vector<ProfileSeries> series;
        for (const NamedProfile& one : named) {
            // A lone configuration gets an empty name, as there is no other to tell it from. The
            // test is on all summaries, so one profile out of several configurations keeps its
            // name.
            series.push_back(
                {summaries.size() > 1 ? one.name : std::string(), one.seeds, one.points});
        }
        ProfilePlot::Settings plot;
        plot.measured = measured.what;
        // The common level is written without a decimal; others get one, so 0.99 reads "99.0%".
        plot.bandName = bootstrap.settings().level == 0.95
                            ? "95% stratified bootstrap band"
                            : fixedText(100.0 * level, 1) + "% stratified bootstrap band";
        std::vector<ReferenceLine> scoreLines;
        for (const ReferenceLine& line : references) {
            // Family 2 is the number that references() gives to uniformly random play. That line
            // is left out here, while the optimum and the fewest-rows player, families 0 and 1,
            // stay.
            if (line.family != 2) scoreLines.push_back(line);
        }
        error = ProfilePlot::write(file, series, scoreLines, plot);
    } else {
        // byProblem() has already refused names that are neither a picture nor a summary file, so
        // what is not JSON at this point is CSV.
        const std::string text = SummaryFile::wantsJson(file) ? PerformanceProfile::json(named)
                                                              : PerformanceProfile::csv(named);
        if (const std::error_code failed = FileReplacement::write(file, text)) {
            error = "cannot write the profiles " + printableText(file) + ": " + failed.message();
        }
    }
    if (error) {
        failure(*error);
        return false;
    }
    std::cout << "Wrote " << printableText(file) << ": the performance profile of each "
              << "configuration's " << measured.what << " ("
              << countText(named.size(), "configuration") << ", the fraction of seeds below "
              << "each of 101 scores with a stratified bootstrap band of " << PROFILERESAMPLES
              << " resamples)\n";
    return true;
}

// Copies the matching configurations into kept, in their original order. Without --select it
// leaves kept empty and reports no problem, and the caller must then use the full list; an empty
// kept after a real selection is returned as a problem instead.
std::optional<std::string> CurveCommand::select(const Experiment& experiment,
                                                std::vector<Configuration>& kept) const {
    std::vector<ConfigurationFilter> filters;
    // All selections are parsed before any is applied, so one malformed selection stops the
    // command even if another would have matched.
    for (const std::string& selection : selections) {
        std::string problem;
        const auto filter = ConfigurationFilter::parse(selection, problem);
        if (!filter) return "--select " + printableText(selection) + ": " + problem;
        filters.push_back(*filter);
    }
    if (filters.empty()) return std::nullopt;
    for (const Configuration& configuration : experiment.configurations) {
        // any_of makes the selections alternatives, and a configuration that matches two of them
        // is still copied once.
        if (std::any_of(filters.begin(), filters.end(),
                        [&](const ConfigurationFilter& f) { return f.matches(configuration); })) {
            kept.push_back(configuration);
        }
    }
    if (kept.empty()) return "--select: no configuration has the settings asked for";
    return std::nullopt;
}

// Checks how --by, --phase, --profile, --log-x and --ratio combine, not just --by, and collects
// the recorded names of the settings in byNames. The drawing methods depend on it: they look up
// these settings and dereference their numbers without checking again.
std::optional<std::string> CurveCommand::byProblem(const std::vector<Configuration>& configurations,
                                                   std::vector<std::string>& byNames) const {
    if (by.size() > 2) {
        return "--by: at most two settings (two draw a heat map)";
    }
    // This also keeps the wording right, since measuredPhase() adds "over the optimum of its well"
    // under --ratio while the profile is built from undivided scores.
    if (ratio && !profiles.empty()) return "--profile draws scores, not with --ratio";
    for (const std::string& file : profiles) {
        if (!CurvePlot::namesPicture(file) && !SummaryFile::namesSummary(file)) {
            return "--profile: a name ending in .csv, .json, .svg or .png, not \"" +
                   printableText(file) + "\"";
        }
    }
    // --phase is allowed without --by if a profile is asked for, because the profile uses it too.
    // When several options are out of place the message names one, in the order --log-x, --ratio,
    // --phase.
    if (by.empty() && (logX || ratio || (!phase.empty() && profiles.empty()))) {
        return std::string(logX    ? "--log-x"
                           : ratio ? "--ratio"
                                   : "--phase") +
               ": only with --by, the picture against a setting";
    }
    if (by.size() == 2 && logX) return "--log-x: not with a heat map (--by given twice)";
    for (const std::string& asked : by) {
        const auto name = ConfigurationFilter::settingNamed(asked);
        if (!name) {
            return "--by " + printableText(asked) + ": no such setting; the settings are " +
                   ConfigurationFilter::knownSettings();
        }
        // Compared after the lookup, so the test is on the setting itself and not on how it was
        // typed. A map of a setting against itself would fill just the diagonal.
        if (std::find(byNames.begin(), byNames.end(), *name) != byNames.end()) {
            return "--by " + printableText(asked) + ": given twice";
        }
        for (const Configuration& configuration : configurations) {
            // A setting that was not recorded and one whose text is not a number both end up as
            // nullopt, so a single test refuses the two cases.
            const auto value = configuration.settings.find(*name);
            const auto number = value == configuration.settings.end()
                                    ? std::nullopt
                                    : ConfigurationFilter::numberIn(value->second);
            if (!number) {
                return "--by " + printableText(asked) + ": " +
                       printableText(configuration.name, 60) +
                       " records no number for it (only recorded, numeric settings can be drawn "
                       "against)";
            }
            // Zero and negative values have no logarithm, and the negated comparison refuses a NaN
            // as well.
            if (logX && !(*number > 0.0)) {
                return "--log-x: " + printableText(configuration.name, 60) + " has " + *name + " " +
                       value->second + "; a logarithmic axis needs values above 0";
            }
        }
        byNames.push_back(*name);
    }
    return std::nullopt;
}

// Builds the reference lines and also prints the expected scores, so the place of the call in
// run() decides where that text appears. The lines come from the analyses, so solve() must have
// run first; a width that could not be solved has no line.
std::vector<ReferenceLine> CurveCommand::references(const ExperimentSummary& summaries,
                                                    bool ratio) {
    std::vector<ReferenceLine> lines;
    // Named by their widths only where several widths are compared, solved or not; random play
    // only for one width, where it is one line more, not one per width.
    const auto& widths = summaries.widths();
    // The width goes unmentioned just when the full one is the sole width compared. A single
    // narrower well is still named, and so is the one solved width when another of the widths
    // failed.
    const bool builtOnly = widths.size() == 1 && widths.front() == ContourStakka::FULLWIDTH;
    const auto& analyses = summaries.analyses();
    // Divided by itself, the optimum is 1 on any width, so one line serves them all and stands
    // outside the loop. It is dropped when no width was solved.
    if (ratio && !analyses.empty()) lines.push_back({"optimum (1)", 1.0, true, 0});
    for (const auto& [width, analysis] : analyses) {
        const std::string columns = builtOnly ? "" : " on " + std::to_string(width) + " columns";
        const double best = analysis->stationaryOptimum().horizonScore;
        const double myopic = analysis->myopic().horizonScore;
        const double random = analysis->random().horizonScore;
        // Under --ratio the other players are set against the optimum of the same width: with an
        // optimum of 400, a fewest-rows score of 300 gives 0.75 and a random score of 20 gives
        // 0.05. The last number in a line is its family, 0 for the optimum, 1 for fewest rows, 2
        // for random; writeProfile() filters by it.
        if (ratio) {
            lines.push_back(
                {"fewest rows now" + columns + " " + fixedText(myopic / best, 2) + " x its optimum",
                 myopic / best, false, 1});
            if (widths.size() == 1) {
                lines.push_back({"uniformly random " + fixedText(random / best, 2) + " x",
                                 random / best, false, 2});
            }
        } else {
            lines.push_back({"optimum" + columns + " " + oneDecimal(best), best, true, 0});
            lines.push_back(
                {"fewest rows now" + columns + " " + oneDecimal(myopic), myopic, false, 1});
            if (widths.size() == 1) {
                lines.push_back({"uniformly random " + oneDecimal(random), random, false, 2});
            }
        }
        // The console text gives the undivided scores even under --ratio, so the figures behind
        // the ratios remain visible.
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
        // The dots come from the first DOTTEDSEEDS seeds, which bounds their number; the seed
        // count above still covers all seeds.
        for (std::size_t s = 0; s < configuration.seeds.size() && s < DOTTEDSEEDS; ++s) {
            const auto& games = configuration.seeds[s].games;
            one.dots.insert(one.dots.end(), games.begin(), games.end());
        }
        series.push_back(std::move(one));
        // The exact curve (exact.csv), beside the games: the seeds' tables scored after every K
        // games, the mean over seeds inside its band at each K, in the panel of its games.
        CurveSeries exactCurve;
        for (const PhaseSummary& point : summaries.summary(i).phases()) {
            // Phases without a positive game count are not points of the exact curve and are left
            // out.
            if (point.exactAfter <= 0) continue;
            GameRecord::Phase played = GameRecord::Phase::greedy;
            // Finds the phase that was being played when the tables were scored, and with it the
            // panel for the point. For a score after game 5000, the first seed that has games is
            // searched for its game 5000; if that was an explore game, the point goes to the
            // explore panel. Without such a game the phase stays greedy.
            for (const SeedRun& seed : configuration.seeds) {
                for (const GameRecord& game : seed.games)
                    if (game.number == point.exactAfter) played = game.phase;
                // Stops at the first seed with games whether or not the number was found, so later
                // seeds are not consulted.
                if (!seed.games.empty()) break;
            }
            exactCurve.curve.push_back(GameBand{.game = point.exactAfter,
                                                .phase = played,
                                                .seeds = point.seeds.count,
                                                .mean = point.seeds.mean,
                                                .band = point.seeds.interval});
        }
        if (!exactCurve.curve.empty() && series.size() < CurvePlot::MAXSERIES) {
            exactCurve.name = (summaries.size() > 1 ? configuration.name + ", " : std::string()) +
                              "exact score of the tables (exact.csv)";
            // series.back() is still this configuration's games curve, pushed just above, so its
            // seed count carries over. Reading it after the push_back below would refer to the
            // exact curve itself.
            exactCurve.seeds = series.back().seeds;
            series.push_back(std::move(exactCurve));
        }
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

// The order is deliberate: names and ranges are checked before the reading, selections and
// settings before the exact solutions, and the console text and summary come before the pictures.
// The status is 0 only if everything asked for was written and experiment.fruitless is empty.
int CurveCommand::run() {
    if (const auto problem = outputProblem({})) {
        return usageError(*problem);
    }
    // Equal bounds fail the strict comparison, and infinities and NaN fail isfinite, so the axis
    // has a positive, finite length.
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
    // Sent to the error stream, so standard output keeps to results and can be redirected without
    // these messages.
    std::cerr << SummaryTable::messagesText(experiment);
    if (experiment.configurations.empty()) {
        return failure("nothing to draw: no games in " +
                       std::string(inputs.size() == 1 ? "the input" : "any input"));
    }
    // --select keeps the configurations that match any of its choices.
    std::vector<Configuration> kept;
    if (const auto problem = select(experiment, kept)) return usageError(*problem);
    // A reference, to avoid copying the whole experiment. The summaries are built from pointers to
    // these elements, so experiment and kept must both stay alive and unchanged until the end of
    // run().
    const std::vector<Configuration>& configurations =
        selections.empty() ? experiment.configurations : kept;
    std::vector<std::string> byNames;
    // Runs on the selected configurations, so --select can remove one that records no number for
    // the setting and would otherwise block --by.
    if (const auto problem = byProblem(configurations, byNames)) return usageError(*problem);

    ExperimentSummary::Settings settings;
    settings.configuration.window = window;
    settings.configuration.centred = centred;
    // The name is dereferenced unchecked, so intervalMethod must already be one that IntervalRule
    // knows.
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
    const std::vector<ReferenceLine> lines = references(summaries, ratio);
    for (std::size_t i = 0; i < summaries.size() && i < LISTEDCONFIGURATIONS; ++i) {
        std::cout << summaries.text(i) << "\n";
    }
    // Written before any picture, so the summary survives if the drawing fails. A failure to write
    // it, on the other hand, ends the run before the picture is tried.
    if (!summary.empty()) {
        // Every configuration, without the console's cap.
        if (const auto error = summaries.write(summary)) return failure(*error);
        std::cout << "Wrote the summary of " << countText(summaries.size(), "configuration")
                  << " to " << printableText(summary) << "\n";
    }
    if (summaries.size() > LISTEDCONFIGURATIONS) {
        std::cout << countText(summaries.size() - LISTEDCONFIGURATIONS, "more configuration")
                  << ", not listed (the first " << LISTEDCONFIGURATIONS << " are)\n\n";
    }
    // Printed for the learning curves alone, because drawSensitivity() reports its own limit in
    // lines and the heat map places all its configurations.
    if (byNames.empty() && summaries.size() > CurvePlot::MAXSERIES) {
        std::cout << "The picture shows the first " << CurvePlot::MAXSERIES << " of the "
                  << summaries.size() << " configurations (--select picks others, --by draws "
                  << "all against a setting).\n";
    }
    Measured measured;
    // The plain curves show the phases side by side and need no single one. This check has to wait
    // until here because it looks at the phases in the finished summaries.
    if (!byNames.empty() || !profiles.empty()) {
        if (const auto problem = measuredPhase(summaries, measured)) return usageError(*problem);
    }
    bool drawn = false;
    if (byNames.empty()) {
        drawn = drawCurves(summaries, lines);
    } else {
        // byProblem() allows at most two names, so anything but one is the pair that the heat map
        // expects.
        drawn = byNames.size() == 1
                    ? drawSensitivity(configurations, summaries, lines, byNames.front(), measured)
                    : drawHeatMap(configurations, summaries, byNames, measured);
    }
    for (const std::string& file : profiles) {
        // The call stands left of && on purpose: each profile is attempted even after the picture
        // or an earlier profile failed. With the operands swapped, the first failure would skip
        // the remaining files.
        drawn = writeProfile(file, summaries, lines, measured) && drawn;
    }
    // Any entry in experiment.fruitless makes the status 1 even when all the files were written,
    // so a script can notice it.
    return drawn && experiment.fruitless.empty() ? 0 : 1;
}

}  // namespace stakka
