// The score axis spans the profiles' thresholds; references beyond it are left to the legend.
#include "stakka/plot/ProfilePlot.h"

#include <algorithm>

#include "stakka/platform/NumberText.h"
#include "stakka/plot/PlotPage.h"

namespace stakka {

namespace {

// Draws the whole profile picture on a stream that is already open; write checks that there is
// something to draw and passes this function to PlotPage::renderInto. It first gathers the score
// range, the names and the legend's entries, since the number of legend rows decides where the
// panel's lower edge lies. Only then does it set the viewport and draw the axes, the bands and
// curves, the reference lines, the titles and the legend. Legend and panel work out their colours
// from the same indices, which is what makes them agree.
void render(plstream& pls, const std::vector<ProfileSeries>& series,
            const std::vector<ReferenceLine>& references, const ProfilePlot::Settings& settings) {
    PlotPage::Extent scores;
    for (const ProfileSeries& one : series) {
        for (const ProfilePoint& point : one.points) scores.include(point.score);
    }
    // The floor of 1.0 keeps the axis from having no width when all scores are equal: a lone score
    // of 500 gives 499.98 to 500.02. A span of 4000 gets 80 on either side.
    const double margin = 0.02 * std::max(scores.high - scores.low, 1.0);
    const double first = scores.low - margin;
    const double last = scores.high + margin;
    const std::size_t drawn = std::min(series.size(), CurvePlot::MAXSERIES);
    std::vector<std::string> names;
    for (const ProfileSeries& one : series) names.push_back(one.name);
    const std::vector<std::string> legendNames = PlotPage::legendNames(names);

    PlotPage::Legend legend;
    for (std::size_t i = 0; i < drawn; ++i) {
        const PLINT colour = PlotPage::FIRST_SERIES + 3 * static_cast<PLINT>(i);
        // An unnamed series shows just its seeds and the band's name, without a stray colon.
        const std::string what = (series[i].name.empty() ? std::string() : legendNames[i] + ": ") +
                                 countText(series[i].seeds, "seed") + ", " + settings.bandName;
        legend.add(PL_LEGEND_LINE | PL_LEGEND_COLOR_BOX, what, colour, 1, 2.0, colour + 1);
    }
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < references.size(); ++i) {
        // The margins count as inside, so a reference slightly beyond the outermost score is still
        // drawn.
        const bool inside = references[i].score >= first && references[i].score <= last;
        const PlotPage::ReferenceInk ink = PlotPage::referenceInk(references, i);
        legend.add(PL_LEGEND_LINE, references[i].label + (inside ? "" : ": off the axis"),
                   ink.colour, ink.style, 2.0);
        // Keeps the index rather than the line, because referenceInk needs the position in the
        // full list.
        if (inside) shown.push_back(i);
    }
    // Must wait until the legend is complete. Six entries fill 3 rows, so the panel starts at 0.09
    // + 0.05 + 3 * 0.027 = 0.221 of the page.
    const double bottom =
        PlotPage::LEGEND_GAP + 0.05 + PlotPage::LEGEND_ROW * static_cast<double>(legend.rows());
    pls.adv(0);
    pls.schr(0.0, 0.75);
    pls.vpor(PlotPage::LEFT, PlotPage::RIGHT, bottom, PlotPage::TOP);
    PlotPage::drawAxes(pls, first, last, 0.0, 1.0, true, 1.0);
    for (std::size_t i = 0; i < drawn; ++i) {
        const PLINT colour = PlotPage::FIRST_SERIES + 3 * static_cast<PLINT>(i);
        std::vector<PLFLT> x, y, bandX, bandY;
        for (const ProfilePoint& point : series[i].points) {
            x.push_back(point.score);
            y.push_back(point.fraction);
        }
        // The band as one polygon: along its low edge, then back along its high edge.
        for (const ProfilePoint& point : series[i].points) {
            // Points without a band are left out here and on the way back alike, so the two edges
            // cover the same scores.
            if (!point.band) continue;
            bandX.push_back(point.score);
            bandY.push_back(point.band->low);
        }
        for (auto point = series[i].points.rbegin(); point != series[i].points.rend(); ++point) {
            if (!point->band) continue;
            bandX.push_back(point->score);
            bandY.push_back(point->band->high);
        }
        // A single banded point yields two corners and no area; two points yield four.
        if (bandX.size() > 2) {
            pls.col0(colour + 1);
            pls.fill(static_cast<PLINT>(bandX.size()), bandX.data(), bandY.data());
        }
        // A profile of one point has no line to draw and shows only in the legend.
        if (x.size() > 1) {
            pls.col0(colour);
            pls.width(2.0);
            pls.line(static_cast<PLINT>(x.size()), x.data(), y.data());
            pls.width(1.0);
        }
    }
    // Drawn after the curves, so that the upright lines stay visible across the bands.
    for (const std::size_t i : shown) {
        const PlotPage::ReferenceInk ink = PlotPage::referenceInk(references, i);
        pls.col0(ink.colour);
        pls.lsty(ink.style);
        pls.width(2.0);
        pls.join(references[i].score, 0.0, references[i].score, 1.0);
    }
    // Back to a solid thin pen before the titles and the legend.
    pls.lsty(1);
    pls.width(1.0);
    pls.col0(PlotPage::INK);
    // The distance from the panel's edge is in character heights, which leaves room for the tick
    // labels; the two halves centre the text.
    pls.mtex("b", 3.0, 0.5, 0.5, "score: rows removed in 10000 landings");
    pls.mtex("l", 5.2, 0.5, 0.5, "fraction of seeds below the score");
    pls.mtex("t", 2.6, 0.5, 0.5, "Performance profile");
    // The subtitle's distance shrinks with its text size, as it is measured in the smaller
    // characters.
    pls.schr(0.0, 0.6);
    pls.mtex("t", 1.1, 0.5, 0.5,
             ("each seed's " + settings.measured + "; further left is better").c_str());
    pls.schr(0.0, 0.75);
    legend.draw(pls, bottom);
}

}  // namespace

std::optional<std::string> ProfilePlot::write(const std::string& file,
                                              const std::vector<ProfileSeries>& series,
                                              const std::vector<ReferenceLine>& references,
                                              const Settings& settings) {
    // One point in any series is enough; with none, the score range in render would stay infinite.
    const bool any = std::any_of(series.begin(), series.end(),
                                 [](const ProfileSeries& one) { return !one.points.empty(); });
    // Speaks up only for a valid picture name, so that a bad name is reported first, by
    // renderInto.
    if (CurvePlot::namesPicture(file) && !any) return std::string("no seed to draw");
    // Capturing by reference is fine because renderInto calls the function before it returns.
    return PlotPage::renderInto(file, settings.widthPixels, settings.heightPixels,
                                [&](plstream& pls) { render(pls, series, references, settings); });
}

}  // namespace stakka
