// The learning-curve picture. Per configuration: the mean over its seeds per game as a line inside
// its 95% band, and the seeds' own games as faint dots; training games (exploring, then greedy) in
// the main panel, with a dashed line where exploring ends, and evaluation games in a panel of their
// own beside it. The reference scores of fixed policies are horizontal lines; the y axis fits the
// curves and the optimum (or takes the range it is given), and another reference far outside it
// is marked at the edge instead. No text is drawn over the curves: the legend, which names the
// band's interval method and whether the moving mean trails or is centred, stands below the
// panels, inside the picture. Drawn with PLplot into a private file (see PictureFile): SVG,
// or PNG for a name ending in ".png".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stakka/agent/GameRecord.h"
#include "stakka/analysis/ConfigurationSummary.h"

namespace stakka {

struct ReferenceLine {
    std::string label;
    double score = 0.0;
    // Kept inside the automatic score range, and so drawn as a line (the optimum); the others
    // widen the range only when they lie near the curves, and are marked at its edge otherwise.
    bool inRange = false;
    // Lines of one family (0: the optimum, 1: the fewest-rows-now rule, 2: random play) share its
    // colour, each further line of the family (another well's) in a line style of its own; -1:
    // coloured by position.
    int family = -1;
};

struct CurveSeries {
    std::string name;              // legend name
    int seeds = 0;                 // seeds behind the curve
    std::vector<GameBand> curve;   // ascending game numbers
    std::vector<GameRecord> dots;  // single games drawn faintly (none: no such legend entry)
};

// One configuration's figure in a sensitivity picture: its setting's value and the mean over seeds
// of its final phase, with that mean's interval.
struct SensitivityPoint {
    double setting = 0.0;
    int seeds = 0;
    double mean = 0.0;
    std::optional<Interval> interval;  // none for one seed
};

struct SensitivitySeries {
    std::string name;                      // legend name: the other settings' values; may be empty
    std::vector<SensitivityPoint> points;  // drawn in ascending setting
};

class CurvePlot {
  public:
    struct Settings {
        int window = 10;       // games in each seed's moving mean, for the legend
        bool centred = false;  // the moving mean is centred on its game (else trailing)
        std::string bandName = "95% t band";  // the bands' level and method, for the legend
        bool landings = false;                // the x axes in millions of landings instead of games
        bool points = true;                   // the single games as faint dots
        // The score axis from the first to the second value instead of fitting the curves.
        std::optional<std::pair<double, double>> scoreRange;
        int widthPixels = 1400;
        int heightPixels = 900;
    };
    static constexpr std::size_t MAXSERIES = 6;     // series drawn; the rest are left out
    static constexpr std::size_t MAXPOINTS = 4000;  // per curve; longer curves are thinned evenly

    // Writes the picture; returns one line saying what failed instead (nothing to draw, a name
    // that ends in neither .svg nor .png, a file that cannot be written). Never ends the process.
    static std::optional<std::string> write(const std::string& file,
                                            const std::vector<CurveSeries>& series,
                                            const std::vector<ReferenceLine>& references,
                                            const Settings& settings);

    struct SensitivitySettings {
        std::string setting;   // the x axis: the setting's label, "gamma"
        std::string measured;  // the y axis: what the means are of, "evaluation games"
        std::string intervalName = "95% t interval";
        // The x axis's ticks: at each value, its text (the setting's values as recorded); none:
        // ticks at round numbers.
        std::vector<std::pair<double, std::string>> ticks;
        bool logX = false;  // the setting on a logarithmic axis (every value above 0)
        std::string scoreLabel = "score: rows removed in 10000 landings";  // the y axis
        std::optional<std::pair<double, double>> scoreRange;
        int widthPixels = 1400;
        int heightPixels = 900;
    };
    // Writes a sensitivity picture: per series its points' means with their intervals as error
    // bars, joined in ascending setting, against the setting's value, with the references as
    // horizontal lines (the one marked inRange always inside the score axis). Returns one line
    // saying what failed instead, as write does.
    static std::optional<std::string> writeSensitivity(const std::string& file,
                                                       const std::vector<SensitivitySeries>& series,
                                                       const std::vector<ReferenceLine>& references,
                                                       const SensitivitySettings& settings);

    // A heat map of two settings: one cell per pair of their values, coloured by its mean (light
    // for low scores, which are better, dark for high ones) and holding its figures as text.
    struct HeatCell {
        std::size_t column = 0;  // index into columns
        std::size_t row = 0;     // index into rows
        double mean = 0.0;
        std::string text;  // under the mean, e.g. "+-12.3" or "10 seeds"
    };
    struct HeatMapSettings {
        std::string columnSetting;         // the x axis's setting, "gamma"
        std::string rowSetting;            // the y axis's setting, "alpha"
        std::vector<std::string> columns;  // the x values' texts, left to right
        std::vector<std::string> rows;     // the y values' texts, bottom to top
        std::string title;
        std::string subtitle;  // what the cells show
        int decimals = 1;      // of the means
        int widthPixels = 1400;
        int heightPixels = 900;
    };
    // Writes the heat map; returns one line saying what failed instead, as write does.
    static std::optional<std::string> writeHeatMap(const std::string& file,
                                                   const std::vector<HeatCell>& cells,
                                                   const HeatMapSettings& settings);

    // The trailing moving average: element i is the mean of scores[max(0, i - window + 1) .. i].
    static std::vector<double> movingAverage(const std::vector<double>& scores, int window);
    // True when the name ends in ".png", in any letter case.
    static bool wantsPng(const std::string& file);
    // True when the name ends in ".svg" or ".png", in any letter case.
    static bool namesPicture(const std::string& file);
};

}  // namespace stakka
