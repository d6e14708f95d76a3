// Means by game number rather than by position, so a run with lost lines still lines up.
#include "stakka/report/RunSummary.h"

#include <cstdio>

#include "stakka/report/TextFormat.h"

namespace stakka {

namespace {
// Turns one training run into the lines of a text table. Each mean and count walks all the games
// and picks them by their number, so a gap in the log shrinks a range instead of shifting it. The
// table asks for one range after another, and the last one asked for also feeds the ratio to the
// optimum. A figure with no games behind it is shown as a dash.
std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
}  // namespace

const std::vector<RunSummary::Range>& RunSummary::standardRanges() {
    static const std::vector<Range> ranges{{1, 10}, {141, 150}, {151, 200}};
    return ranges;
}

RunSummary::RunSummary(const ScoreRun& scoreRun) : run(scoreRun) {}

std::optional<int> RunSummary::firstGame() const {
    for (const GameScore& game : run.games) {
        if (game.game == 1) {
            return game.score;
        }
    }
    return std::nullopt;
}

int RunSummary::count(Range range) const {
    int n = 0;
    for (const GameScore& game : run.games) {
        // The comparisons bind tighter than ?:, so each game adds 1 inside the range and 0 outside
        // it; both ends count as inside.
        n += game.game >= range.first && game.game <= range.last ? 1 : 0;
    }
    return n;
}

std::optional<double> RunSummary::mean(Range range) const {
    double sum = 0.0;
    int n = 0;
    for (const GameScore& game : run.games) {
        if (game.game >= range.first && game.game <= range.last) {
            sum += game.score;
            ++n;
        }
    }
    if (n == 0) {
        return std::nullopt;
    }
    return sum / n;
}

std::string RunSummary::table(int number, double optimumScore) const {
    std::string out = "run " + std::to_string(number) + ": " + std::to_string(run.games.size()) +
                      " games from line " + std::to_string(run.firstLine);
    out += run.headerMissing
               ? ", without a header\n"
               : (run.date.empty() ? "\n" : ", started " + printableText(run.date) + "\n");
    const auto first = firstGame();
    out +=
        "  game 1                  " + (first ? std::to_string(*first) : std::string("-")) + "\n";
    std::optional<double> last;
    std::string lastName;
    for (const Range& range : standardRanges()) {
        const std::string name =
            "games " + std::to_string(range.first) + "-" + std::to_string(range.last);
        std::string label = "  mean of " + name;
        label.resize(26, ' ');
        last = mean(range);
        lastName = name;
        out += label + (last ? formatted("%.1f", *last) : std::string("-"));
        const int n = count(range);
        // Shows a count only for a partly filled range: 7 games out of 141-150 give "(7 of 10
        // games)". An empty range already shows a dash.
        if (n > 0 && n < range.last - range.first + 1) {
            out += " (" + std::to_string(n) + " of " +
                   std::to_string(range.last - range.first + 1) + " games)";
        }
        out += "\n";
    }
    std::string label = "  " + lastName + " / optimum";
    label.resize(26, ' ');
    // Here last still holds the mean of the final range, so reordering the ranges changes the
    // ratio. A missing mean or an optimum of 0 gives a dash.
    out +=
        label +
        (last && optimumScore > 0.0 ? formatted("%.2f", *last / optimumScore) : std::string("-")) +
        "\n";
    return out;
}

}  // namespace stakka
