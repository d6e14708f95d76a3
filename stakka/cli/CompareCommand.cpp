// Configurations are labelled A, B, C, ... in the order they are compared; a phase is compared
// wherever both sides have seeds in it.
#include "stakka/cli/CompareCommand.h"

#include <algorithm>
#include <iostream>

#include "stakka/analysis/Comparison.h"
#include "stakka/analysis/ConfigurationFilter.h"
#include "stakka/analysis/ExperimentSummary.h"
#include "stakka/analysis/SummaryFile.h"
#include "stakka/analysis/SummaryTable.h"
#include "stakka/analysis/TextFormat.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// Turns training-run inputs into a printed comparison of configurations, each against the first.
// The run method reads the inputs, settles the list of configurations, checks the summary's file
// name and hands the list to text, which builds the report as one string and appends a row per
// compared phase. Those rows feed the aggregate tables and, when a summary is asked for, the data
// file, so both show the same figures. The list holds pointers into the experiment that run keeps,
// which must outlive their use.
std::string label(std::size_t index) {
    // Index 25 is the last letter, Z; index 26 becomes "#27", its position counted from 1.
    if (index < 26) return std::string(1, static_cast<char>('A' + index));
    return "#" + std::to_string(index + 1);
}

std::string describe(const Configuration& configuration) {
    return printableText(configuration.name, 100) + " (" +
           countText(configuration.seeds.size(), "seed") + ", from " +
           printableText(configuration.source, 100) + ")";
}

std::string testText(const Difference& difference) {
    // Without an interval no degrees of freedom are printed: a paired comparison is still named,
    // and any other shows a dash.
    if (!difference.interval) return difference.test == Difference::Test::paired ? "paired" : "-";
    // Paired degrees are a whole number, one less than the pairs, so ten shared seeds read "paired
    // t, 9 df". Welch's are usually fractional and keep one decimal.
    return (difference.test == Difference::Test::paired
                ? "paired t, " + std::to_string(static_cast<int>(difference.degrees))
                : "Welch t, " + fixedText(difference.degrees, 1)) +
           " df";
}

// With one decimal, an estimate of 12.34 and an interval from 10 to 14.5 give "12.3 (10.0 to
// 14.5)"; without an interval the estimate stands alone.
std::string withInterval(double estimate, const std::optional<Interval>& interval, int decimals) {
    std::string text = fixedText(estimate, decimals);
    if (interval) {
        text += " (" + fixedText(interval->low, decimals) + " to " +
                fixedText(interval->high, decimals) + ")";
    }
    return text;
}

// The aggregate figures of rows[first..]: one line per phase.
std::string aggregateText(const std::vector<ComparisonRow>& rows, std::size_t first,
                          const std::string& a, const std::string& b, const IntervalRule& rule,
                          std::optional<double> detect) {
    // The column widths here, 10, 9, 26, 26, 16 and 24, must match those of the rows below or the
    // columns drift apart. The detect column comes last and needs no padding.
    std::string out =
        "  the field's aggregate figures, with stratified bootstrap intervals:\n    " +
        paddedText("phase", 10) + paddedText("effect", 9) + paddedText("IQM " + a, 26) +
        paddedText("IQM " + b, 26) + paddedText("median " + b + " - " + a, 16) +
        paddedText("P(" + b + " beats " + a + "), " + rule.levelText(), 24) +
        (detect ? "seeds for " + fixedText(*detect, 1) : std::string()) + "\n";
    // rows also holds the phases of earlier comparisons, which starting at first leaves out. If B
    // was compared over four phases in an initially empty list, C's table starts at row 4.
    for (std::size_t r = first; r < rows.size(); ++r) {
        const ComparisonRow& row = rows[r];
        // The median column is the difference of the two medians, B minus A, without an interval,
        // whereas the IQM columns show each side by itself. A missing effect size, probability or
        // seed count prints as a dash.
        out += "    " + paddedText(row.phase, 10) +
               paddedText(row.effectSize ? fixedText(*row.effectSize, 2) : "-", 9) +
               paddedText(withInterval(row.iqmA.estimate, row.iqmA.interval, 1), 26) +
               paddedText(withInterval(row.iqmB.estimate, row.iqmB.interval, 1), 26) +
               paddedText(fixedText(row.medianB.estimate - row.medianA.estimate, 1), 16) +
               paddedText(row.superiority ? withInterval(row.superiority->estimate,
                                                         row.superiority->interval, 2)
                                          : "-",
                          24) +
               (detect ? (row.seedsToDetect ? fixedText(*row.seedsToDetect, 0) : "-")
                       : std::string()) +
               "\n";
    }
    return out;
}

}  // namespace

// The options refer to members of this object, so it must still exist at the same address when the
// program's parser runs.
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
    // Member initialisers have run before this body, so the help shows 0.95 as the default.
    addLevel(level, "Confidence level of the intervals, 0 to 1");
    options()
        .add_option("--summary", summary,
                    "Also write every comparison as data, CSV or JSON (a name ending in .csv or "
                    ".json; a file of that name is replaced)")
        ->type_name("FILE");
    // detect stays empty unless the option is given, and that emptiness is what drops the extra
    // column and its explanation from the report.
    options()
        .add_option("--detect", detect,
                    "Also print the seeds a side needed to detect a difference of D rows with 80% "
                    "power at the spread seen, at the interval's level")
        ->type_name("D")
        ->check(positiveFinite());
}

// Entry 0 is the common baseline A. level must be the one report was built with, since the
// summaries, headings and closing note use level while the differences come from report. rows is
// appended to, not cleared.
std::string CompareCommand::text(const std::vector<const Configuration*>& configurations,
                                 const ComparisonReport& report, double level,
                                 std::optional<double> detect, std::vector<ComparisonRow>& rows) {
    const IntervalRule rule(IntervalRule::Method::studentT, level);
    ExperimentSummary::Settings settings;
    settings.configuration.rule = rule;
    ExperimentSummary summaries(configurations, settings);
    std::string out;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        out += label(i) + ": " + describe(*configurations[i]) + "\n";
    }
    const std::string intervalHeading = rule.levelText() + " t interval";
    // Starts at 1 because the baseline is not compared with itself; the other configurations are
    // not compared with one another either.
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
        // Marks where this comparison's rows begin, taken before the first one is added, so that
        // the aggregate table can skip the earlier ones.
        const std::size_t first = rows.size();
        for (const PhaseSummary& phaseA : summaries.summary(0).phases()) {
            // Phases are matched by name, not by position, since the two sides may hold different
            // sets. The output follows A's order; a phase that one side lacks gets no row.
            const auto phaseB = std::find_if(
                phasesB.begin(), phasesB.end(),
                [&](const PhaseSummary& candidate) { return candidate.name == phaseA.name; });
            if (phaseB == phasesB.end()) continue;
            any = true;
            rows.push_back(
                report.row(configurations[0]->name, configurations[i]->name, phaseA, *phaseB));
            // This reference points into rows and would dangle after another push_back that
            // reallocates, so it is used within this pass only.
            const Difference& d = rows.back().difference;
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
        // Without a shared phase the aggregate table would be a heading with no rows, so it is
        // left out.
        if (any) out += aggregateText(rows, first, a, b, rule, detect);
    }
    out +=
        "\npaired t: both sides hold the same seeds, which play the same first games; the "
        "interval is t on the per-seed differences. Welch t: the seeds differ.\n"
        "effect: B - A over the pooled standard deviation of the seeds' figures. IQM: the "
        "interquartile mean as scipy's trim_mean(x, 0.25). Their intervals and P's: stratified "
        "percentile bootstrap over the seeds (" +
        std::to_string(report.bootstrapResamples()) + " resamples, the two sides apart).\n";
    if (detect) {
        out += "seeds for " + fixedText(*detect, 1) + ": the seeds a side a two-sided test at " +
               rule.levelText() + " needs to detect a difference of " + fixedText(*detect, 1) +
               " rows with 80% power at the spread seen (paired: of the per-seed differences; "
               "normal approximation).\n";
    }
    // Three configurations make two comparisons. The subtraction is unsigned and would wrap round
    // for an empty list, which the precondition of at least two rules out.
    const std::size_t comparisons = configurations.size() - 1;
    if (comparisons > 1) {
        // Bonferroni splits the allowed error over the comparisons. At level 0.95 with two of
        // them, 1 - 0.05 / 2 gives 0.9750 as the level to use, and the note's upper bound is 0.05
        // x 2, or 10.0%. The bound is capped at 100%: level 0.5 with three comparisons would
        // otherwise give 150%.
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
    // chosen and matching below store addresses of this object's configurations, so it has to stay
    // unchanged until the report is written.
    const Experiment experiment = ExperimentReader::read(inputs);
    // Reading messages go to standard error, which keeps standard output to the comparison itself.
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
            // A pick must single out one configuration. With none the message says so; with
            // several it lists them, so the user can see which further setting tells them apart.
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
            // Each accepted pick adds exactly one entry to chosen, so a position in chosen is also
            // the position in picks of the --pick that put it there. That is how the message
            // quotes the earlier pick.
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
        // Inputs without configurations are a failure with status 1, while a single configuration
        // is a usage error with status 2. Past this test chosen holds one entry, so front() is
        // valid: without picks it mirrors the experiment's list, and with picks each one has added
        // an entry or returned.
        if (experiment.configurations.empty()) {
            return failure("nothing to compare: no games in " +
                           std::string(inputs.size() == 1 ? "the input" : "any input"));
        }
        return usageError("one configuration only (" + describe(*chosen.front()) +
                          "); compare needs two or more: give more inputs, or --pick each");
    }
    // Checked before the comparison is computed, so a wrong ending is reported without any table
    // being printed first.
    if (!summary.empty() && !SummaryFile::namesSummary(summary)) {
        return usageError("--summary: the file's name must end in .csv or .json, not \"" +
                          printableText(summary) + "\"");
    }
    // The same level goes to the t intervals, the bootstrap and, below, the text, which keeps the
    // printed headings true to the figures.
    const ComparisonReport report(IntervalRule(IntervalRule::Method::studentT, level),
                                  StratifiedBootstrap({.level = level}), detect);
    std::vector<ComparisonRow> rows;
    // This call also fills rows, so it has to come before the summary is written.
    std::cout << text(chosen, report, level, detect, rows);
    if (!summary.empty()) {
        // The comparison is already on standard output at this point; a failed write adds the
        // error message and makes the status 1.
        if (const auto error = report.write(summary, rows)) return failure(*error);
        // The count is of rows, one per phase of each pair: two pairs sharing four phases each are
        // reported as 8 comparisons.
        std::cout << "Wrote " << countText(rows.size(), "comparison") << " to "
                  << printableText(summary) << "\n";
    }
    // A non-empty fruitless list makes the status 1 even though the comparison was printed and any
    // summary written, so a script must not read 1 as a sign of no output.
    return experiment.fruitless.empty() ? 0 : 1;
}

}  // namespace stakka
