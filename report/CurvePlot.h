// The learning-curve picture: every game's score as a dot, a trailing moving average as a line,
// one colour per run, a dashed vertical line where exploring ends, and horizontal reference lines
// for the scores that fixed policies reach. Drawn with PLplot: SVG, or PNG for a name ending in
// ".png".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stakka/report/ScoreLogReader.h"

namespace stakka {

struct ReferenceLine {
    std::string label;
    double score = 0.0;
};

class CurvePlot {
  public:
    struct Settings {
        int window = 10;           // games in the moving average
        int exploringGames = 150;  // exploring ends after this game
        int widthPixels = 1200;
        int heightPixels = 720;
    };

    // Writes the picture; returns an error message instead when the file cannot be written or
    // there is nothing to draw. Never ends the process.
    static std::optional<std::string> write(const std::string& file,
                                            const std::vector<ScoreRun>& runs,
                                            const std::vector<ReferenceLine>& references,
                                            const Settings& settings);

    // The trailing moving average: element i is the mean of scores[max(0, i - window + 1) .. i].
    static std::vector<double> movingAverage(const std::vector<double>& scores, int window);
    // True when the name ends in ".png", in any letter case.
    static bool wantsPng(const std::string& file);
};

}  // namespace stakka
