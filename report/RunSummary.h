// The few numbers that tell how a training run went: its first game, the mean score over a few
// ranges of game numbers (the start, the last exploring games, the games after exploring), and
// the last of those means as a multiple of the game's optimal expected score.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stakka/report/ScoreLogReader.h"

namespace stakka {

class RunSummary {
  public:
    struct Range {
        int first;  // game numbers, inclusive
        int last;
    };
    // The ranges the table shows: games 1-10, 141-150 and 151-200.
    static const std::vector<Range>& standardRanges();

    // The run must outlive the summary.
    explicit RunSummary(const ScoreRun& run);

    // Score of game 1; none when the run has no game numbered 1.
    std::optional<int> firstGame() const;
    // Mean score of the run's games numbered inside the range; none when there are none.
    std::optional<double> mean(Range range) const;
    // Games of the run numbered inside the range.
    int count(Range range) const;

    // The table for one run (the number is its position in the log, from 1), ending with the
    // ratio of the last range's mean to optimumScore when both are known and optimumScore > 0.
    std::string table(int number, double optimumScore) const;

  private:
    const ScoreRun& run;
};

}  // namespace stakka
