// Fixed column widths, widened for the interval's heading, so that the phases line up.
#include "stakka/analysis/SummaryTable.h"

#include <algorithm>

#include "stakka/analysis/TextFormat.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

std::string oneDecimal(double value) { return fixedText(value, 1); }

}  // namespace

std::string SummaryTable::intervalText(const SampleSummary& seeds, int decimals) {
    // A single seed is named as the reason; any other count without an interval gets the general
    // wording.
    if (!seeds.interval) return seeds.count == 1 ? "1 seed: no interval" : "no interval";
    return fixedText(seeds.interval->low, decimals) + " to " +
           fixedText(seeds.interval->high, decimals);
}

std::string SummaryTable::settingsText(const Configuration& configuration) {
    std::string settings;
    for (const auto& [name, value] : configuration.settings) {
        std::string label = name;
        // Only the label copy is changed, and values keep their underscores: a setting
        // "learning_rate" of 0.5 is shown as "learning rate 0.5".
        std::replace(label.begin(), label.end(), '_', ' ');
        settings += (settings.empty() ? "" : ", ") + label + " " + shortenedText(value, 40);
    }
    return settings;
}

std::string SummaryTable::messagesText(const Experiment& experiment) {
    std::string out;
    for (const ReadMessage& message : experiment.messages) {
        out += printableText(message.path) + ":";
        if (message.line > 0) out += std::to_string(message.line) + ":";
        out += " " + message.text + "\n";
    }
    if (experiment.unlistedMessages > 0) {
        out += "... and " + countText(experiment.unlistedMessages, "more message") +
               " of the same kind, not listed (at most " +
               std::to_string(ExperimentReader::MESSAGELIMIT) + " per file are)\n";
    }
    return out;
}

std::string SummaryTable::text(std::size_t number, const Configuration& configuration,
                               const ConfigurationSummary& summary, const IntervalRule& rule,
                               double optimumScore) {
    // Stopped seeds are still part of the seed count in the heading; this number only adds a
    // remark, which is left out when it is zero.
    const auto stopped = std::count_if(configuration.seeds.begin(), configuration.seeds.end(),
                                       [](const SeedRun& seed) { return seed.stopped; });
    const std::string stoppedText =
        stopped > 0 ? ", " + std::to_string(stopped) + " stopped before the end" : "";
    std::string out = "configuration " + std::to_string(number) + ": " +
                      printableText(configuration.name, 100) + " (" +
                      countText(configuration.seeds.size(), "seed") + stoppedText + ", from " +
                      printableText(configuration.source, 100) + ")\n";
    if (!configuration.settings.empty()) {
        out += "  settings: " + settingsText(configuration) + "\n";
    }
    const std::string intervalHeading = rule.name();
    // The column is at least 22 wide, which holds the 19 characters of "1 seed: no interval", and
    // grows to leave two spaces after a longer heading: one of 25 characters gives 27.
    const std::size_t intervalWidth = std::max<std::size_t>(22, intervalHeading.size() + 2);
    // These widths must stay equal to those of the rows built in the loop below, or the figures no
    // longer stand under their headings.
    out += "  " + paddedText("phase", 10) + paddedText("games", 14) + paddedText("seeds", 8) +
           paddedText("mean", 10) + paddedText(intervalHeading, intervalWidth) +
           paddedText("median", 10) + paddedText("IQM", 10) + paddedText("lowest", 10) +
           "highest\n";
    // Zero stands for no phase seen yet. The first phase sets the value and later ones can lower
    // it, so counts of 5, 3 and 5 end at 3, and the notes below speak of the phase with the fewest
    // seeds.
    int fewest = 0;
    for (const PhaseSummary& phase : summary.phases()) {
        const SampleSummary& seeds = phase.seeds;
        fewest = fewest == 0 ? seeds.count : std::min(fewest, seeds.count);
        // A row is labelled by its game range if it has one, otherwise by the number of games
        // after which the exact figure was taken, and otherwise as the final table's.
        const std::string games =
            phase.phase ? std::to_string(phase.firstGame) + "-" + std::to_string(phase.lastGame)
            : phase.exactAfter > 0 ? "after " + std::to_string(phase.exactAfter)
                                   : "final table";
        out += "  " + paddedText(phase.name, 10) + paddedText(games, 14) +
               paddedText(std::to_string(seeds.count), 8) + paddedText(oneDecimal(seeds.mean), 10) +
               paddedText(intervalText(seeds), intervalWidth) +
               paddedText(oneDecimal(seeds.median), 10) +
               paddedText(oneDecimal(seeds.interquartileMean), 10) +
               paddedText(oneDecimal(seeds.lowest), 10) + oneDecimal(seeds.highest) + "\n";
    }
    if (rule.method() == IntervalRule::Method::bca) {
        // A bootstrap of few seeds errs the other way: it only resamples the seeds it has.
        if (fewest > 1 && static_cast<std::size_t>(fewest) < IntervalRule::FEWBOOTSTRAPSEEDS) {
            out += "  note: " + std::to_string(fewest) + " seeds; with fewer than " +
                   std::to_string(IntervalRule::FEWBOOTSTRAPSEEDS) +
                   " a bootstrap interval is too narrow by nature and misses the mean more "
                   "often than its level says (--interval t holds its level)\n";
        }
    } else if (fewest > 1 && static_cast<std::size_t>(fewest) < IntervalRule::FEWSEEDS) {
        out += "  note: " + std::to_string(fewest) + " seeds; with fewer than " +
               std::to_string(IntervalRule::FEWSEEDS) +
               " an interval is wide by nature and a difference needs more seeds to show\n";
    }
    // Everything below divides by the optimum, so the table ends here when there is none.
    if (optimumScore <= 0.0) return out;
    // The optimum is treated as a fixed positive number, so dividing the mean and both bounds by
    // it keeps their order and the interval's level. A mean of 50 with bounds 40 and 60 against an
    // optimum of 200 reads 0.25, with 0.20 to 0.30 in brackets.
    const auto ratio = [&](const SampleSummary& seeds) {
        std::string text = fixedText(seeds.mean / optimumScore, 2);
        if (seeds.interval) {
            text += " (" + rule.name() + " " + fixedText(seeds.interval->low / optimumScore, 2) +
                    " to " + fixedText(seeds.interval->high / optimumScore, 2) + ")";
        }
        return text + "\n";
    };
    const auto evaluation = summary.phase(GameRecord::Phase::eval);
    const PhaseSummary* last = nullptr;
    for (const PhaseSummary& phase : summary.phases()) {
        // Each match overwrites the one before, which leaves the last phase that has a game range;
        // rows without one, such as exact figures, cannot become the fallback.
        if (phase.phase) last = &phase;
    }
    // The evaluation phase is preferred. The fallback names its phase and says that those games
    // still learn, so that its ratio is not taken for an evaluation result. With neither, no line
    // is printed.
    if (evaluation) {
        out += "  evaluation mean / optimum: " + ratio(evaluation->seeds);
    } else if (last != nullptr) {
        out += "  no evaluation games; " + last->name +
               " mean / optimum (games that still learn): " + ratio(last->seeds);
    }
    // The exact figure is independent of the choice above and is added after either line, or
    // alone.
    if (const auto exact = summary.exact()) {
        out += "  exact score / optimum: " + ratio(exact->seeds);
    }
    return out;
}

}  // namespace stakka
