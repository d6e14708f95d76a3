// The learning-curve picture. Per configuration: the mean over its seeds per game as a line inside
// its 95% band, and the seeds' own games as faint dots; training games (exploring, then greedy) in
// the main panel, with a dashed line where exploring ends, and evaluation games in a panel of their
// own beside it. The reference scores of fixed policies are horizontal lines; the y axis fits the
// curves, and a reference far outside them is marked at the edge with its value instead. The
// legend stands outside the panels. Drawn with PLplot into a private file (see PictureFile): SVG,
// or PNG for a name ending in ".png".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stakka/agent/GameRecord.h"
#include "stakka/analysis/ConfigurationSummary.h"

namespace stakka {

struct ReferenceLine {
    std::string label;
    double score = 0.0;
};

struct CurveSeries {
    std::string name;              // legend name
    int seeds = 0;                 // seeds behind the curve
    std::vector<GameBand> curve;   // ascending game numbers
    std::vector<GameRecord> dots;  // single games drawn faintly
};

class CurvePlot {
  public:
    struct Settings {
        int window = 10;  // games in each seed's moving mean, for the legend
        std::string bandName = "95% t band";  // the bands' level and method, for the legend
        int widthPixels = 1400;
        int heightPixels = 760;
    };
    static constexpr std::size_t maxSeries = 6;     // series drawn; the rest are left out
    static constexpr std::size_t maxPoints = 4000;  // per curve; longer curves are thinned evenly

    // Writes the picture; returns one line saying what failed instead (nothing to draw, a name
    // that ends in neither .svg nor .png, a file that cannot be written). Never ends the process.
    static std::optional<std::string> write(const std::string& file,
                                            const std::vector<CurveSeries>& series,
                                            const std::vector<ReferenceLine>& references,
                                            const Settings& settings);

    // The trailing moving average: element i is the mean of scores[max(0, i - window + 1) .. i].
    static std::vector<double> movingAverage(const std::vector<double>& scores, int window);
    // True when the name ends in ".png", in any letter case.
    static bool wantsPng(const std::string& file);
    // True when the name ends in ".svg" or ".png", in any letter case.
    static bool namesPicture(const std::string& file);
};

}  // namespace stakka
