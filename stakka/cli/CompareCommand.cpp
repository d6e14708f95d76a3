// Configurations are labelled A, B, C, ... in the order they are compared; a phase is compared
// wherever both sides have seeds in it.
#include "stakka/cli/CompareCommand.h"

#include <algorithm>
#include <iostream>

#include "stakka/analysis/Comparison.h"
#include "stakka/analysis/ConfigurationFilter.h"
#include "stakka/analysis/ExperimentSummary.h"
#include "stakka/analysis/SummaryTable.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

std::string label(std::size_t index) {
    if (index < 26) return std::string(1, static_cast<char>('A' + index));
    return "#" + std::to_string(index + 1);
}

std::string describe(const Configuration& configuration) {
    return printableText(configuration.name, 100) + " (" +
           countText(configuration.seeds.size(), "seed") + ", from " +
           printableText(configuration.source, 100) + ")";
}

std::string testText(const Difference& difference) {
    if (!difference.interval) return difference.test == Difference::Test::paired ? "paired" : "-";
    return (difference.test == Difference::Test::paired
                ? "paired t, " + std::to_string(static_cast<int>(difference.degrees))
                : "Welch t, " + fixedText(difference.degrees, 1)) +
           " df";
}

}  // namespace

CompareCommand::CompareCommand(CLI::App& program)
    : Command(program, "compare",
              "Compare configurations of training runs: per phase the difference of the means "
              "over seeds (B - A) with its t interval, paired where both hold the same seeds, and "
              "the probability that a seed of B beats a seed of A.") {
    addRuns(inputs,
            "Score logs, training folders, seed-N folders or scores.csv files holding the "
            "configurations");
    options()
        .add_option("--pick", picks,
                    "One configuration by its settings, SETTING=VALUE[,SETTING=VALUE...] (e.g. "
                    "gamma=0.95); once per configuration, the first is A. Without it: every "
                    "configuration the inputs hold, in reading order")
        ->type_name("SETTINGS");
    addLevel(level, "Confidence level of the intervals, 0 to 1");
}

std::string CompareCommand::text(const std::vector<const Configuration*>& configurations,
                                 double level) {
    const IntervalRule rule(IntervalRule::Method::studentT, level);
    ExperimentSummary::Settings settings;
    settings.configuration.rule = rule;
    ExperimentSummary summaries(configurations, settings);
    std::string out;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        out += label(i) + ": " + describe(*configurations[i]) + "\n";
    }
    const std::string intervalHeading = rule.levelText() + " t interval";
    for (std::size_t i = 1; i < configurations.size(); ++i) {
        const std::string a = label(0);
        const std::string b = label(i);
        out += "\n" + b + " - " + a + " (lower scores are better: a negative difference favours " +
               b + ")\n";
        out += "  " + paddedText("phase", 10) + paddedText("seeds " + a + "/" + b, 13) +
               paddedText("mean " + a, 10) + paddedText("mean " + b, 10) +
               paddedText(b + " - " + a, 10) + paddedText(intervalHeading, 22) +
               paddedText("test", 22) + "P(a seed of " + b + " beats a seed of " + a + ")\n";
        bool any = false;
        const std::vector<PhaseSummary>& phasesB = summaries.summary(i).phases();
        for (const PhaseSummary& phaseA : summaries.summary(0).phases()) {
            const auto phaseB = std::find_if(
                phasesB.begin(), phasesB.end(),
                [&](const PhaseSummary& candidate) { return candidate.name == phaseA.name; });
            if (phaseB == phasesB.end()) continue;
            any = true;
            const Difference d = Comparison::of(phaseA.perSeed, phaseB->perSeed, rule);
            const std::string interval =
                d.interval ? fixedText(d.interval->low, 1) + " to " + fixedText(d.interval->high, 1)
                           : "no interval (1 seed)";
            out += "  " + paddedText(phaseA.name, 10) +
                   paddedText(std::to_string(d.seedsA) + "/" + std::to_string(d.seedsB), 13) +
                   paddedText(fixedText(d.meanA, 1), 10) + paddedText(fixedText(d.meanB, 1), 10) +
                   paddedText(fixedText(d.difference, 1), 10) + paddedText(interval, 22) +
                   paddedText(testText(d), 22) + fixedText(d.superiority, 2) + "\n";
        }
        if (!any) out += "  no phase with seeds on both sides\n";
    }
    out +=
        "\npaired t: both sides hold the same seeds, which play the same first games; the "
        "interval is t on the per-seed differences. Welch t: the seeds differ.\n";
    const std::size_t comparisons = configurations.size() - 1;
    if (comparisons > 1) {
        const double joint = 1.0 - (1.0 - level) / static_cast<double>(comparisons);
        out +=
            "note: " + std::to_string(comparisons) + " comparisons were made, each against " +
            label(0) + " at " + rule.levelText() + "; the chance that at least one interval " +
            "misses its true difference is larger than for one (up to " +
            fixedText(100.0 * std::min(1.0, (1.0 - level) * static_cast<double>(comparisons)), 1) +
            "%). For " + rule.levelText() + " over all of them together (Bonferroni) use --level " +
            fixedText(joint, 4) + ".\n";
    }
    return out;
}

int CompareCommand::run() {
    const Experiment experiment = ExperimentReader::read(inputs);
    std::cerr << SummaryTable::messagesText(experiment);
    std::vector<const Configuration*> chosen;
    if (picks.empty()) {
        for (const Configuration& configuration : experiment.configurations) {
            chosen.push_back(&configuration);
        }
    } else {
        for (const std::string& pick : picks) {
            std::string problem;
            const auto filter = ConfigurationFilter::parse(pick, problem);
            if (!filter) return usageError("--pick " + printableText(pick) + ": " + problem);
            std::vector<const Configuration*> matching;
            for (const Configuration& configuration : experiment.configurations) {
                if (filter->matches(configuration)) matching.push_back(&configuration);
            }
            if (matching.size() != 1) {
                std::string names;
                for (const Configuration* configuration : matching) {
                    names += "\n  " + describe(*configuration);
                }
                return usageError("--pick " + printableText(pick) + ": " +
                                  (matching.empty()
                                       ? std::string("no configuration has these settings")
                                       : std::to_string(matching.size()) +
                                             " configurations have these settings; name more of "
                                             "them to pick one:" +
                                             names));
            }
            // A configuration compared with itself says nothing; the picks name their clash.
            const auto earlier = std::find(chosen.begin(), chosen.end(), matching.front());
            if (earlier != chosen.end()) {
                return usageError(
                    "--pick " + printableText(pick) + ": the configuration that --pick " +
                    printableText(picks[static_cast<std::size_t>(earlier - chosen.begin())]) +
                    " picked already (" + describe(*matching.front()) +
                    "); each --pick must pick another configuration");
            }
            chosen.push_back(matching.front());
        }
    }
    if (chosen.size() < 2) {
        if (experiment.configurations.empty()) {
            return failure("nothing to compare: no games in " +
                           std::string(inputs.size() == 1 ? "the input" : "any input"));
        }
        return usageError("one configuration only (" + describe(*chosen.front()) +
                          "); compare needs two or more: give more inputs, or --pick each");
    }
    std::cout << text(chosen, level);
    return experiment.fruitless.empty() ? 0 : 1;
}

}  // namespace stakka
