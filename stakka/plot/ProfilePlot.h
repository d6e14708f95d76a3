// The performance profiles of a few configurations in one picture: per configuration the fraction
// of its seeds whose figure lies below each score, as a line inside its band, against the score;
// the reference scores (the optimum, the fewest-rows-now rule) as upright lines. A profile that
// lies to the left of another is better at every threshold. Drawn on PlotPage, SVG or PNG.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stakka/analysis/PerformanceProfile.h"
#include "stakka/plot/CurvePlot.h"

namespace stakka {

struct ProfileSeries {
    std::string name;  // legend name; may be empty for one configuration
    int seeds = 0;
    std::vector<ProfilePoint> points;  // ascending scores
};

class ProfilePlot {
  public:
    struct Settings {
        std::string measured;  // what each seed's figure is: "exact score of its final table"
        std::string bandName = "95% stratified bootstrap band";
        int widthPixels = 1400;
        int heightPixels = 900;
    };
    // Writes the picture (at most CurvePlot::MAXSERIES profiles); one line saying what failed
    // instead, as CurvePlot::write does.
    static std::optional<std::string> write(const std::string& file,
                                            const std::vector<ProfileSeries>& series,
                                            const std::vector<ReferenceLine>& references,
                                            const Settings& settings);
};

}  // namespace stakka
