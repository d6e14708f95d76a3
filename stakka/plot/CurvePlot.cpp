// PLplot ends the process on errors it cannot handle and asks on the terminal for an unknown
// device, so write() settles both first: the device must be compiled in, and PLplot only ever
// writes a fresh file of our own naming. Colour map 0 is replaced by the picture's own palette:
// per series a solid colour, a translucent one for its band and a fainter one for its dots.
#include "stakka/plot/CurvePlot.h"

#include <plplot/plplot.h>
#include <plplot/plstream.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "stakka/analysis/TextFormat.h"
#include "stakka/platform/NumberText.h"
#include "stakka/plot/PictureFile.h"
#include "stakka/plot/PlotPage.h"

namespace stakka {

namespace {

// The page's palette, viewports and parts (PlotPage), by their short names here.
constexpr int BACKGROUND = PlotPage::BACKGROUND;
constexpr int INK = PlotPage::INK;
constexpr int GRID = PlotPage::GRID;
// Each series takes three colours in a row from here: for series i, FIRST_SERIES + 3 * i draws the
// line, the next one fills the band and the one after draws the dots. The second series therefore
// has offsets 3, 4 and 5. The drawing and the legend both count this way and must change together.
constexpr int FIRST_SERIES = PlotPage::FIRST_SERIES;
constexpr const char* DOT = PlotPage::DOT;
constexpr double LEFT = PlotPage::LEFT;
constexpr double RIGHT = PlotPage::RIGHT;
constexpr double LEGEND_GAP = PlotPage::LEGEND_GAP;
constexpr double LEGEND_ROW = PlotPage::LEGEND_ROW;
constexpr double TOP = PlotPage::TOP;
using Extent = PlotPage::Extent;
using Legend = PlotPage::Legend;
using ReferenceInk = PlotPage::ReferenceInk;

constexpr std::size_t MAX_DOTS = 20000;  // per series
constexpr double LANDINGS_PER_GAME = 10000.0;
constexpr double PANEL_GAP = 0.025;
constexpr double EVAL_SHARE = 0.25;  // of the width, when there are evaluation games

// The last four characters in lower case, so "curve.PNG" gives ".png". A name shorter than four
// characters gives an empty text, which matches no picture ending. The lambda takes an unsigned
// char because std::tolower is undefined for negative values.
std::string lowerEnding(const std::string& file) {
    std::string ending = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending;
}

bool isEval(GameRecord::Phase phase) { return phase == GameRecord::Phase::eval; }

// The ranges of both panels and of the score axis.
struct Frame {
    // The ranges 0 to 1 are placeholders for a panel without games, whose flag stays false so that
    // render() does not draw it. The sensitivity picture fills in bottom and top alone and keeps
    // its own x range.
    bool training = false;
    double trainingFirst = 0.0;
    double trainingLast = 1.0;
    bool evaluation = false;
    double evalFirst = 0.0;
    double evalLast = 1.0;
    // Between the last exploring and the first greedy game, once for each length of exploring.
    std::vector<double> exploringEnds;
    double bottom = 0.0;
    double top = 1.0;
    double xScale = 1.0;  // x axis units per game: 1, or millions of landings per game
};

// Every n-th element, so that at most limit remain.
template <typename T>
std::vector<T> thinned(const std::vector<T>& items, std::size_t limit) {
    if (items.size() <= limit) {
        return items;
    }
    // Rounded up, so that the limit holds: 45000 items with a limit of 20000 give a stride of 3
    // and 15000 items, where a stride of 2 would leave 22500. The first item is always kept, the
    // last one may be dropped. The limit must be at least 1.
    const std::size_t stride = (items.size() + limit - 1) / limit;
    std::vector<T> out;
    for (std::size_t i = 0; i < items.size(); i += stride) {
        out.push_back(items[i]);
    }
    return out;
}

// The score axis: the range asked for, or the scores widened by the optimum and by any reference
// close to them (one far away is marked at the edge), with a margin; a flat curve still gets an
// axis of distinct labels, at least a tenth of a row either way. Never below 0 for scores that
// are not.
void fitScoreAxis(Frame& frame, const Extent& scores, const std::vector<ReferenceLine>& references,
                  const std::optional<std::pair<double, double>>& scoreRange) {
    // A range asked for is taken as it stands, without a margin and without regard to the scores
    // or references. What lies outside it is clipped, left out or marked in the legend by the
    // drawing code.
    if (scoreRange) {
        frame.bottom = scoreRange->first;
        frame.top = scoreRange->second;
        return;
    }
    // At least one row, so that a flat curve still accepts references close by. For scores from 40
    // to 60 the span is 20, and references from 35 to 65 widen the axis. The test compares with
    // the scores and not with the growing axis, so the order of the references makes no
    // difference.
    const double span = std::max(scores.high - scores.low, 1.0);
    Extent axis = scores;
    for (const ReferenceLine& reference : references) {
        if (reference.inRange || (reference.score >= scores.low - 0.25 * span &&
                                  reference.score <= scores.high + 0.25 * span)) {
            axis.include(reference.score);
        }
    }
    // Scores from 2 to 3 would get a margin of 0.05, which is raised to 0.1, so the axis runs from
    // 1.9 to 3.1. With a lowest score of 0.05 the bottom would fall to -0.05 and is held at 0.
    const double margin = std::max(0.05 * (axis.high - axis.low), 0.1);
    frame.bottom = axis.low >= 0.0 ? std::max(axis.low - margin, 0.0) : axis.low - margin;
    frame.top = axis.high + margin;
}

// Goes once through the curves to collect the x range of each panel, the ends of exploring and the
// scores, then lets fitScoreAxis() turn the scores into an axis. The x ranges are kept in games;
// drawPanel() multiplies them by xScale.
Frame frameFor(const std::vector<CurveSeries>& series, const std::vector<ReferenceLine>& references,
               const CurvePlot::Settings& settings) {
    Frame frame;
    Extent training, evaluation, scores;
    for (const CurveSeries& one : series) {
        Extent exploring, greedy;
        for (const GameBand& band : one.curve) {
            (isEval(band.phase) ? evaluation : training).include(band.game);
            (band.phase == GameRecord::Phase::explore ? exploring : greedy).include(band.game);
            // The edges of the band count rather than its mean, so that the band fits on the axis.
            // A point without a band counts with its mean, the same fallback that drawBand() uses.
            scores.include(band.band ? band.band->low : band.mean);
            scores.include(band.band ? band.band->high : band.mean);
        }
        // Exploring up to game 100 with greedy games after it gives 100.5, halfway between two
        // games. Series that stop exploring at the same game share one entry; comparing doubles
        // with == works here because whole game numbers plus a half are exact.
        if (!exploring.empty() && !greedy.empty() && exploring.high < greedy.high &&
            std::find(frame.exploringEnds.begin(), frame.exploringEnds.end(),
                      exploring.high + 0.5) == frame.exploringEnds.end()) {
            frame.exploringEnds.push_back(exploring.high + 0.5);
        }
        // Single games may lie far outside the bands, so they widen the axis only when they are
        // going to be drawn.
        if (settings.points) {
            for (const GameRecord& dot : one.dots) {
                scores.include(dot.score);
            }
        }
    }
    frame.training = !training.empty();
    // Half a game is added on either side, so that a panel with a single game still has a width:
    // game 7 alone gives 6.5 to 7.5. A range of zero width could not be mapped to the page.
    frame.trainingFirst = training.empty() ? 0.0 : training.low - 0.5;
    frame.trainingLast = training.empty() ? 1.0 : training.high + 0.5;
    frame.evaluation = !evaluation.empty();
    frame.evalFirst = evaluation.empty() ? 0.0 : evaluation.low - 0.5;
    frame.evalLast = evaluation.empty() ? 1.0 : evaluation.high + 0.5;
    // In landings one game is 10000 / 1000000 = 0.01 units, so game 250 stands at 2.5 million.
    frame.xScale = settings.landings ? LANDINGS_PER_GAME / 1e6 : 1.0;
    fitScoreAxis(frame, scores, references, settings.scoreRange);
    return frame;
}

// The dots of one panel; those beyond the score axis (a --y-range) are left out, not drawn to be
// clipped: each would still be written to the file.
void drawDots(plstream& pls, const CurveSeries& series, int colour, bool evaluation,
              const Frame& frame) {
    std::vector<PLFLT> x;
    std::vector<PLFLT> y;
    // Thinned before the phases are told apart, so the limit holds for the dots of both panels
    // together, and both panels pick from the same selection.
    for (const GameRecord& dot : thinned(series.dots, MAX_DOTS)) {
        if (isEval(dot.phase) == evaluation && dot.score >= frame.bottom &&
            dot.score <= frame.top) {
            x.push_back(dot.number * frame.xScale);
            y.push_back(dot.score);
        }
    }
    if (x.empty()) {
        return;
    }
    pls.col0(colour);
    // The character size also sets the size of the dots. It goes back to 0.75 below, the size that
    // render() chose and that the text drawn afterwards relies on.
    pls.schr(0.0, 0.3);
    pls.string(static_cast<PLINT>(x.size()), x.data(), y.data(), DOT);
    pls.schr(0.0, 0.75);
}

void drawBand(plstream& pls, const CurveSeries& series, int colour, bool evaluation,
              double xScale) {
    std::vector<PLFLT> x;
    std::vector<PLFLT> mean;
    std::vector<PLFLT> low;
    std::vector<PLFLT> high;
    // Thins the whole curve, training and evaluation together, and then keeps the points of the
    // panel being drawn. A panel may therefore get no point, and the function returns before it
    // touches the pen.
    for (const GameBand& band : thinned(series.curve, CurvePlot::MAXPOINTS)) {
        if (isEval(band.phase) == evaluation) {
            x.push_back(band.game * xScale);
            mean.push_back(band.mean);
            low.push_back(band.band ? band.band->low : band.mean);
            high.push_back(band.band ? band.band->high : band.mean);
        }
    }
    if (x.empty()) {
        return;
    }
    if (x.size() == 1) {
        // A panel of one game: its band and mean as a short box and bar around the game, since a
        // band and a line need two games.
        const PLFLT game = x.front();
        // The game is already in axis units, so the 0.4 has to be scaled too. Game 7 gives a box
        // from 6.6 to 7.4, which leaves a small gap to the edges of a panel that runs from 6.5 to
        // 7.5.
        x = {game - 0.4 * xScale, game + 0.4 * xScale};
        mean.assign(2, mean.front());
        low.assign(2, low.front());
        high.assign(2, high.front());
    }
    std::vector<PLFLT> outlineX(x);
    std::vector<PLFLT> outlineY(high);
    // The outline runs along the upper edge and back along the lower one: games 1, 2, 3 give the x
    // values 1, 2, 3, 3, 2, 1. Without the reversal the polygon would cross itself.
    outlineX.insert(outlineX.end(), x.rbegin(), x.rend());
    outlineY.insert(outlineY.end(), low.rbegin(), low.rend());
    // One seed has no spread to show; fillLegend() makes the same test, so that the legend shows a
    // box just where a band is drawn. The fill comes before the line, which would otherwise lie
    // under it.
    if (series.seeds > 1) {
        pls.col0(colour + 1);
        pls.fill(static_cast<PLINT>(outlineX.size()), outlineX.data(), outlineY.data());
    }
    pls.col0(colour);
    pls.lsty(1);
    pls.width(2.0);
    pls.line(static_cast<PLINT>(x.size()), x.data(), mean.data());
    pls.width(1.0);
}

// The end of exploring as a dashed line; the legend names it, so no text goes over the curves.
void drawExploringEnds(plstream& pls, const Frame& frame) {
    // The ends are kept in games and scaled here, while bottom and top are in score units already.
    // The panel's window must be set before this call. The line style goes back to solid after
    // each line, since PLplot keeps it for whatever is drawn next.
    for (const double x : frame.exploringEnds) {
        pls.col0(GRID);
        pls.lsty(2);
        pls.join(x * frame.xScale, frame.bottom, x * frame.xScale, frame.top);
        pls.lsty(1);
    }
}

// The series with every evaluation game numbered within its phase, from 1, so that the
// evaluation panels of runs of different lengths share one axis.
std::vector<CurveSeries> evaluationCountedFromOne(const std::vector<CurveSeries>& series) {
    // Works on a copy, so the caller's series keep their own game numbers.
    std::vector<CurveSeries> counted = series;
    for (CurveSeries& one : counted) {
        // The number of games before the first evaluation game, taken over the curve and the dots
        // together so that both shift by the same amount. Evaluation games 501 to 520 give 500 and
        // become 1 to 20.
        int before = std::numeric_limits<int>::max();
        for (const GameBand& band : one.curve) {
            if (isEval(band.phase)) before = std::min(before, band.game - 1);
        }
        for (const GameRecord& dot : one.dots) {
            if (isEval(dot.phase)) before = std::min(before, dot.number - 1);
        }
        // The starting value is still there, so the series has no evaluation game and nothing to
        // renumber.
        if (before == std::numeric_limits<int>::max()) continue;
        for (GameBand& band : one.curve) {
            if (isEval(band.phase)) band.game -= before;
        }
        for (GameRecord& dot : one.dots) {
            if (isEval(dot.phase)) dot.number -= before;
        }
    }
    return counted;
}

// Has to run before anything is drawn, because render() derives the lower edge of the panels from
// the number of rows the legend ends up with.
void fillLegend(Legend& legend, const std::vector<CurveSeries>& series,
                const std::vector<ReferenceLine>& references, const Frame& frame,
                const CurvePlot::Settings& settings) {
    std::vector<std::string> seriesNames;
    for (const CurveSeries& one : series) seriesNames.push_back(one.name);
    const std::vector<std::string> names = PlotPage::legendNames(seriesNames);
    // Stops at the same number of series as drawPanel(), so that no legend entry names a curve
    // that is not drawn.
    for (std::size_t i = 0; i < series.size() && i < CurvePlot::MAXSERIES; ++i) {
        const PLINT colour = FIRST_SERIES + 3 * static_cast<PLINT>(i);
        const CurveSeries& one = series[i];
        // A series without a name gets no prefix, and its entry starts with the number of seeds.
        const std::string name = one.name.empty() ? "" : names[i] + ": ";
        const std::string seeds = countText(one.seeds, "seed");
        if (one.seeds > 1) {
            legend.add(PL_LEGEND_LINE | PL_LEGEND_COLOR_BOX,
                       name + "mean of " + seeds + ", " + settings.bandName, colour, 1, 2.0,
                       colour + 1);
        } else {
            legend.add(PL_LEGEND_LINE, name + seeds + " (no band)", colour, 1, 2.0);
        }
        if (settings.points && !one.dots.empty()) {
            legend.add(PL_LEGEND_SYMBOL, name + "single games", colour, 1, 1.0, BACKGROUND,
                       colour + 2);
        }
    }
    for (std::size_t i = 0; i < references.size(); ++i) {
        const double score = references[i].score;
        // A reference beyond the axis has no line at its own score, so its entry says on which
        // side it lies. This happens when fitScoreAxis() found it too far from the scores, or when
        // a range asked for leaves it out.
        const char* where = score > frame.top      ? ": above the axis (top bar)"
                            : score < frame.bottom ? ": below the axis (bottom bar)"
                                                   : "";
        const ReferenceInk ink = PlotPage::referenceInk(references, i);
        legend.add(PL_LEGEND_LINE, references[i].label + where, ink.colour, ink.style, 2.0);
    }
    // One entry stands for all the dashed lines, however many lengths of exploring there are.
    // Colour and style repeat those of drawExploringEnds().
    if (!frame.exploringEnds.empty()) {
        legend.add(PL_LEGEND_LINE, "end of exploring", GRID, 2, 1.0);
    }
}

// Sets the viewport first and the window through drawAxes(), since all later calls draw in the
// coordinates of that window. The evaluation flag selects the x range, the phase of the points and
// the label.
void drawPanel(plstream& pls, const std::vector<CurveSeries>& series,
               const std::vector<ReferenceLine>& references, const Frame& frame, bool evaluation,
               double left, double right, double bottom, const CurvePlot::Settings& settings) {
    const double first = (evaluation ? frame.evalFirst : frame.trainingFirst) * frame.xScale;
    const double last = (evaluation ? frame.evalLast : frame.trainingLast) * frame.xScale;
    pls.vpor(left, right, bottom, TOP);
    // The flag is false just for an evaluation panel that stands beside a training panel. The last
    // argument is the panel's share of the full width: 0.25 for that evaluation panel, 1 for a
    // panel that stands alone.
    PlotPage::drawAxes(pls, first, last, frame.bottom, frame.top, !evaluation || !frame.training,
                       (right - left) / (RIGHT - LEFT));
    const std::size_t drawn = std::min(series.size(), CurvePlot::MAXSERIES);
    // The dots of all series come before the first band, so that one series' dots never cover
    // another's mean line. The references follow on top of the curves. With points off the loop
    // ends at once.
    for (std::size_t i = 0; i < drawn && settings.points; ++i) {
        drawDots(pls, series[i], FIRST_SERIES + 3 * static_cast<int>(i) + 2, evaluation, frame);
    }
    for (std::size_t i = 0; i < drawn; ++i) {
        drawBand(pls, series[i], FIRST_SERIES + 3 * static_cast<int>(i), evaluation, frame.xScale);
    }
    PlotPage::drawReferences(pls, references, frame.bottom, frame.top, first, last);
    // These lines stand at training game numbers, which mean nothing on the evaluation axis.
    if (!evaluation) {
        drawExploringEnds(pls, frame);
    }
    pls.col0(INK);
    const char* label =
        settings.landings ? (evaluation ? "evaluation (millions)" : "training landings (millions)")
                          : (evaluation ? "evaluation game" : "training game");
    pls.mtex("b", 3.0, 0.5, 0.5, label);
}

void render(plstream& pls, const std::vector<CurveSeries>& series,
            const std::vector<ReferenceLine>& references, const Frame& frame,
            const CurvePlot::Settings& settings) {
    // Moves on to the page, which PLplot needs before a viewport can be set.
    pls.adv(0);
    pls.schr(0.0, 0.75);
    Legend legend;
    fillLegend(legend, series, references, frame, settings);
    // Each legend row raises the lower edge of the panels by LEGEND_ROW; the 0.05 is a fixed
    // addition to the gap. Both panels get the same edge, so their score axes line up.
    const double bottom = LEGEND_GAP + 0.05 + LEGEND_ROW * static_cast<double>(legend.rows());
    // With both panels, evaluation takes the right quarter of the width and training ends
    // PANEL_GAP before it. A panel on its own runs from LEFT to RIGHT.
    const double evalLeft = frame.training ? RIGHT - EVAL_SHARE * (RIGHT - LEFT) : LEFT;
    const double trainingRight = frame.evaluation ? evalLeft - PANEL_GAP : RIGHT;
    if (frame.training) {
        drawPanel(pls, series, references, frame, false, LEFT, trainingRight, bottom, settings);
    }
    if (frame.evaluation) {
        drawPanel(pls, series, references, frame, true, evalLeft, RIGHT, bottom, settings);
    }
    // A viewport over the whole width, so that the titles are centred over both panels together.
    // Without it they would be centred over the panel drawn last.
    pls.vpor(LEFT, RIGHT, bottom, TOP);
    pls.wind(0.0, 1.0, 0.0, 1.0);
    pls.col0(INK);
    // The window is raised to at least 1, as movingAverage() does, so the text names the length
    // that such a mean really uses.
    const std::string subtitle =
        "each seed's " + std::string(settings.centred ? "centred" : "trailing") +
        " moving mean of " + countText(std::max(settings.window, 1), "game") +
        ", restarting at each phase, averaged over seeds";
    const std::string band =
        "in its " + settings.bandName +
        (frame.evaluation ? "; evaluation games: learning and exploring off, from 1" : "");
    pls.mtex("t", 4.4, 0.5, 0.5, "Learning curve");
    // PLplot measures the distance of such text from the edge in the current character height, so
    // a new size also moves the lines: 4.4 at size 0.75 lies at 3.3, while 2.6 at size 0.6 lies at
    // 1.56.
    pls.schr(0.0, 0.6);
    pls.mtex("t", 2.6, 0.5, 0.5, subtitle.c_str());
    pls.mtex("t", 1.1, 0.5, 0.5, band.c_str());
    pls.schr(0.0, 0.75);
    pls.mtex("l", 5.2, 0.5, 0.5, "score: rows removed in 10000 landings");
    legend.draw(pls, bottom);
}

// The sensitivity picture: one panel over the setting's range, error bars and joined means per
// series, the references as lines, the legend below.
// The x coordinate of a setting's value on the sensitivity picture's axis.
double settingAxis(double value, bool logX) { return logX ? std::log10(value) : value; }

// The sensitivity picture's axes: the score axis as usual, the setting's at round numbers or,
// given ticks, at those values only, each labelled with its own text.
void drawSettingAxis(plstream& pls, const CurvePlot::SensitivitySettings& settings, double first,
                     double last, const Frame& frame) {
    if (settings.ticks.empty()) {
        PlotPage::drawAxes(pls, first, last, frame.bottom, frame.top, true, 1.0);
    } else {
        // The score axis as usual; the setting's axis ticked and labelled at its values only,
        // each label the value's own text.
        pls.wind(first, last, frame.bottom, frame.top);
        const double yStep = PlotPage::tickStep(frame.top - frame.bottom, 8);
        pls.col0(GRID);
        pls.width(0.5);
        // Draws the horizontal grid lines alone; the vertical ones are joined by hand at the given
        // values. The grid goes first, so that the frame and the ticks lie over it.
        pls.box("", 0.0, 0, "g", yStep, 0);
        for (const auto& [value, text] : settings.ticks) {
            const double x = settingAxis(value, settings.logX);
            pls.join(x, frame.bottom, x, frame.top);
        }
        pls.col0(INK);
        pls.width(1.0);
        // Lets the score labels have up to 12 digits before PLplot turns to a power of ten. This
        // and the number of decimals must be set before the box that writes the labels; the
        // decimals go back to automatic after it.
        pls.syax(12, 0);
        pls.prec(1, PlotPage::decimalsFor(yStep));
        pls.box("bc", 0.0, 0, "bcnstv", yStep, 0);
        pls.prec(0, 0);
        // The ticks are drawn in score units, so their length is taken as 1.5 % of the score axis
        // to look the same for any range.
        const double tickLength = 0.015 * (frame.top - frame.bottom);
        for (const auto& [value, text] : settings.ticks) {
            const double x = settingAxis(value, settings.logX);
            pls.join(x, frame.bottom, x, frame.bottom + tickLength);
            pls.join(x, frame.top, x, frame.top - tickLength);
            // The position of the text is a fraction of the width and not an axis value: on an
            // axis from 0 to 10, a tick at 2.5 has its label centred at 0.25.
            pls.mtex("b", 1.5, (x - first) / (last - first), 0.5, text.c_str());
        }
    }
}

// One series of the sensitivity picture: its means joined in ascending setting, their intervals
// as error bars and a dot at each mean inside the axis.
void drawSensitivitySeries(plstream& pls, const SensitivitySeries& one, PLINT colour, bool logX,
                           const Frame& frame) {
    std::vector<SensitivityPoint> points = one.points;
    // The line joins the points in the order given, so unsorted settings would make it run back
    // and forth. The sort is by the setting itself, which the logarithm keeps in the same order.
    std::sort(
        points.begin(), points.end(),
        [](const SensitivityPoint& a, const SensitivityPoint& b) { return a.setting < b.setting; });
    std::vector<PLFLT> x, mean, low, high;
    for (const SensitivityPoint& point : points) {
        x.push_back(settingAxis(point.setting, logX));
        mean.push_back(point.mean);
        // A point without an interval gets its mean at both ends, an error bar of no length.
        // PLplot takes the arrays by position, so each point must have an entry in all four.
        low.push_back(point.interval ? point.interval->low : point.mean);
        high.push_back(point.interval ? point.interval->high : point.mean);
    }
    if (x.empty()) return;
    pls.col0(colour);
    pls.width(2.0);
    if (x.size() > 1) pls.line(static_cast<PLINT>(x.size()), x.data(), mean.data());
    pls.erry(static_cast<PLINT>(x.size()), x.data(), low.data(), high.data());
    // The lines are clipped to the axes; a mean beyond them gets no dot at all.
    std::vector<PLFLT> dotX, dotY;
    for (std::size_t p = 0; p < x.size(); ++p) {
        if (mean[p] >= frame.bottom && mean[p] <= frame.top) {
            dotX.push_back(x[p]);
            dotY.push_back(mean[p]);
        }
    }
    pls.schr(0.0, 0.6);
    if (!dotX.empty()) {
        pls.string(static_cast<PLINT>(dotX.size()), dotX.data(), dotY.data(), DOT);
    }
    pls.schr(0.0, 0.75);
    pls.width(1.0);
}

void renderSensitivity(plstream& pls, const std::vector<SensitivitySeries>& series,
                       const std::vector<ReferenceLine>& references,
                       const CurvePlot::SensitivitySettings& settings) {
    Extent xs;
    Extent scores;
    for (const SensitivitySeries& one : series) {
        for (const SensitivityPoint& point : one.points) {
            xs.include(settingAxis(point.setting, settings.logX));
            scores.include(point.interval ? point.interval->low : point.mean);
            scores.include(point.interval ? point.interval->high : point.mean);
        }
    }
    // The ticks widen the range as the points do, so that a labelled value without a point still
    // lies on the axis.
    for (const auto& [value, text] : settings.ticks) xs.include(settingAxis(value, settings.logX));
    Frame frame;
    // Settings from 0.1 to 0.3 get a margin of 0.012 and an axis from 0.088 to 0.312. The least
    // range of 0.001 keeps the axis from shrinking to no width when there is a single setting. On
    // a logarithmic axis the margin is in powers of ten.
    const double xMargin = 0.06 * std::max(xs.high - xs.low, 1e-3);
    const double first = xs.low - xMargin;
    const double last = xs.high + xMargin;
    fitScoreAxis(frame, scores, references, settings.scoreRange);

    Legend legend;
    const std::size_t drawn = std::min(series.size(), CurvePlot::MAXSERIES);
    std::vector<std::string> seriesNames;
    for (const SensitivitySeries& one : series) seriesNames.push_back(one.name);
    const std::vector<std::string> names = PlotPage::legendNames(seriesNames);
    for (std::size_t i = 0; i < drawn; ++i) {
        const PLINT colour = FIRST_SERIES + 3 * static_cast<PLINT>(i);
        // A single unnamed series is described by what is drawn, its mean and interval; a named
        // one shows its name alone, and the line under the title explains the interval.
        legend.add(PL_LEGEND_LINE | PL_LEGEND_SYMBOL,
                   series[i].name.empty() ? "mean over seeds, " + settings.intervalName : names[i],
                   colour, 1, 2.0, BACKGROUND, colour);
    }
    for (std::size_t i = 0; i < references.size(); ++i) {
        const double score = references[i].score;
        const char* where = score > frame.top      ? ": above the axis (top bar)"
                            : score < frame.bottom ? ": below the axis (bottom bar)"
                                                   : "";
        const ReferenceInk ink = PlotPage::referenceInk(references, i);
        legend.add(PL_LEGEND_LINE, references[i].label + where, ink.colour, ink.style, 2.0);
    }
    // The legend must be complete here: its rows decide where the panel ends, and the viewport
    // below is set from that.
    const double bottom = LEGEND_GAP + 0.05 + LEGEND_ROW * static_cast<double>(legend.rows());

    pls.adv(0);
    pls.schr(0.0, 0.75);
    pls.vpor(LEFT, RIGHT, bottom, TOP);
    drawSettingAxis(pls, settings, first, last, frame);
    for (std::size_t i = 0; i < drawn; ++i) {
        drawSensitivitySeries(pls, series[i], FIRST_SERIES + 3 * static_cast<PLINT>(i),
                              settings.logX, frame);
    }
    PlotPage::drawReferences(pls, references, frame.bottom, frame.top, first, last);
    pls.col0(INK);
    const std::string axisName =
        settings.setting + (settings.logX ? " (logarithmic axis)" : std::string());
    pls.mtex("b", 3.0, 0.5, 0.5, axisName.c_str());
    pls.mtex("l", 5.2, 0.5, 0.5, settings.scoreLabel.c_str());
    pls.mtex("t", 2.6, 0.5, 0.5, ("Sensitivity to " + settings.setting).c_str());
    pls.schr(0.0, 0.6);
    pls.mtex("t", 1.1, 0.5, 0.5,
             ("each seed's " + settings.measured + ", averaged over seeds, in its " +
              settings.intervalName)
                 .c_str());
    pls.schr(0.0, 0.75);
    legend.draw(pls, bottom);
}

// The heat map's colour of a share (0: the lowest mean, 1: the highest): from a pale yellow to a
// dark blue, through colour map 1.
void setHeatColours(plstream& pls) {
    // The three control points give the colours at shares 0, 0.5 and 1, and PLplot interpolates
    // between them. The shares that renderHeatMap() passes to col1 run over the same range. The
    // page's own palette in colour map 0 stays as it is.
    PLFLT positions[] = {0.0, 0.5, 1.0};
    PLFLT red[] = {1.0, 0.25, 0.03};
    PLFLT green[] = {0.97, 0.6, 0.19};
    PLFLT blue[] = {0.75, 0.75, 0.42};
    pls.scmap1n(256);
    pls.scmap1l(true, 3, positions, red, green, blue, nullptr);
}

void renderHeatMap(plstream& pls, const std::vector<CurvePlot::HeatCell>& cells,
                   const CurvePlot::HeatMapSettings& settings) {
    // The colours run from the lowest to the highest mean of this picture, so the same colour can
    // stand for different scores in two pictures.
    Extent means;
    for (const CurvePlot::HeatCell& cell : cells) means.include(cell.mean);
    const auto columns = static_cast<double>(settings.columns.size());
    const auto rows = static_cast<double>(settings.rows.size());
    setHeatColours(pls);
    pls.adv(0);
    pls.schr(0.0, 0.75);
    pls.vpor(LEFT + 0.04, RIGHT - 0.04, 0.14, TOP);
    // One unit for each cell: column c runs from c to c + 1, and row 0 lies at the bottom.
    pls.wind(0.0, columns, 0.0, rows);
    // When all means are equal the span is 1 instead of 0, which avoids a division by zero and
    // gives each cell share 0, the pale end. With means from 40 to 60, a mean of 50 has share 0.5.
    const double span = means.high > means.low ? means.high - means.low : 1.0;
    // Positions without a cell stay unpainted. Of two cells at the same place, the later one
    // covers the earlier.
    for (const CurvePlot::HeatCell& cell : cells) {
        const double share = (cell.mean - means.low) / span;
        const auto x = static_cast<double>(cell.column);
        const auto y = static_cast<double>(cell.row);
        PLFLT cornersX[] = {x, x + 1.0, x + 1.0, x};
        PLFLT cornersY[] = {y, y, y + 1.0, y + 1.0};
        pls.col1(share);
        pls.fill(4, cornersX, cornersY);
        // Dark text on the pale cells, white on the dark ones.
        pls.col0(share > 0.55 ? BACKGROUND : INK);
        const std::string mean = fixedText(cell.mean, settings.decimals);
        // The text shrinks with the cells: up to 5 columns or rows it keeps size 1.1, at 6 it has
        // 1.0 and at 12 it has 0.5. The second line shrinks in the same way from 0.8, to 0.375 at
        // 12.
        pls.schr(0.0, std::min(1.1, 6.0 / std::max(columns, rows)));
        pls.ptex(x + 0.5, y + 0.58, 1.0, 0.0, 0.5, mean.c_str());
        pls.schr(0.0, std::min(0.8, 4.5 / std::max(columns, rows)));
        pls.ptex(x + 0.5, y + 0.3, 1.0, 0.0, 0.5, cell.text.c_str());
    }
    pls.schr(0.0, 0.75);
    pls.col0(INK);
    // Drawn after the cells, whose fill would otherwise cover the inner half of the frame.
    pls.box("bc", 0.0, 0, "bc", 0.0, 0);
    for (std::size_t c = 0; c < settings.columns.size(); ++c) {
        // The centre of the column as a fraction of the width: column 2 of 4 has its label at 2.5
        // / 4 = 0.625.
        pls.mtex("b", 1.5, (static_cast<double>(c) + 0.5) / columns, 0.5,
                 settings.columns[c].c_str());
    }
    for (std::size_t r = 0; r < settings.rows.size(); ++r) {
        // The "v" writes the label level instead of along the edge, and the last 1.0 makes it end
        // at the edge, so that long labels grow outwards and not into the cells.
        pls.mtex("lv", 1.0, (static_cast<double>(r) + 0.5) / rows, 1.0, settings.rows[r].c_str());
    }
    pls.mtex("b", 3.2, 0.5, 0.5, settings.columnSetting.c_str());
    pls.mtex("l", 5.2, 0.5, 0.5, settings.rowSetting.c_str());
    pls.mtex("t", 2.6, 0.5, 0.5, settings.title.c_str());
    pls.schr(0.0, 0.6);
    pls.mtex("t", 1.1, 0.5, 0.5, settings.subtitle.c_str());
    pls.schr(0.0, 0.75);
}

}  // namespace

std::optional<std::string> CurvePlot::writeSensitivity(const std::string& file,
                                                       const std::vector<SensitivitySeries>& series,
                                                       const std::vector<ReferenceLine>& references,
                                                       const SensitivitySettings& settings) {
    const bool anyPoint =
        std::any_of(series.begin(), series.end(),
                    [](const SensitivitySeries& one) { return !one.points.empty(); });
    // Without a point there is no range to build the axes from. A name without a picture ending
    // skips this test and goes on to renderInto(), whose answer is returned. One series with a
    // point is enough, since empty ones are passed over when drawing.
    if (namesPicture(file) && !anyPoint) return std::string("no configuration to draw");
    return PlotPage::renderInto(
        file, settings.widthPixels, settings.heightPixels,
        [&](plstream& pls) { renderSensitivity(pls, series, references, settings); });
}

std::optional<std::string> CurvePlot::writeHeatMap(const std::string& file,
                                                   const std::vector<HeatCell>& cells,
                                                   const HeatMapSettings& settings) {
    if (namesPicture(file) && cells.empty()) return std::string("no configuration to draw");
    for (const HeatCell& cell : cells) {
        // A column or row equal to the number of labels is already outside, as both count from 0.
        // The test runs before any drawing, so one bad cell refuses the whole picture.
        if (cell.column >= settings.columns.size() || cell.row >= settings.rows.size()) {
            return std::string("a cell lies outside the heat map's values");
        }
    }
    return PlotPage::renderInto(file, settings.widthPixels, settings.heightPixels,
                                [&](plstream& pls) { renderHeatMap(pls, cells, settings); });
}

bool CurvePlot::wantsPng(const std::string& file) { return lowerEnding(file) == ".png"; }

bool CurvePlot::namesPicture(const std::string& file) {
    return wantsPng(file) || lowerEnding(file) == ".svg";
}

// Keeps a running sum, adding the new score and taking away the one that leaves the window, so the
// cost does not grow with the window. Scores 2, 4, 6, 8 with a window of 3 give 2, 3, 4, 6: the
// first entries average what there is so far. A window below 1 counts as 1, and no scores give an
// empty result.
std::vector<double> CurvePlot::movingAverage(const std::vector<double>& scores, int window) {
    const std::size_t span = static_cast<std::size_t>(std::max(window, 1));
    std::vector<double> average(scores.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        sum += scores[i];
        if (i >= span) {
            sum -= scores[i - span];
        }
        average[i] = sum / static_cast<double>(std::min(i + 1, span));
    }
    return average;
}

std::optional<std::string> CurvePlot::write(const std::string& file,
                                            const std::vector<CurveSeries>& series,
                                            const std::vector<ReferenceLine>& references,
                                            const Settings& settings) {
    const bool anyGame = std::any_of(series.begin(), series.end(),
                                     [](const CurveSeries& one) { return !one.curve.empty(); });
    if (namesPicture(file) && !anyGame) {
        return std::string("no game to draw");
    }
    // Renumbered before the frame is computed, so that the axis range and the drawn points use the
    // same evaluation numbers. Both the frame and the drawing must get this copy and not the
    // series passed in.
    const std::vector<CurveSeries> drawn = evaluationCountedFromOne(series);
    const Frame frame = frameFor(drawn, references, settings);
    return PlotPage::renderInto(
        file, settings.widthPixels, settings.heightPixels,
        [&](plstream& pls) { render(pls, drawn, references, frame, settings); });
}

}  // namespace stakka
