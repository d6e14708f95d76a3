// Every picture shares one palette and one layout, so that a study's pictures read alike.
#include "stakka/plot/PlotPage.h"

#include <plplot/plplot.h>

#include <cmath>
#include <cstring>

namespace stakka {

// Supplies the drawing steps a picture is built from: finding the device, loading the colours,
// drawing axes and reference lines, and fitting the series' names to the legend.
// PlotPage::renderInto asks for the device before it makes any file and loads the palette before
// the stream starts, then hands the stream to the picture's own drawing function, which calls the
// other steps. They share no state but the stream, whose colour, pen width and line style last
// from one call to the next. The order of drawing therefore matters, and a step that changes the
// style has to put it back.
bool PlotPage::deviceCompiledIn(const char* name) {
    // plgDevs fills arrays the caller provides, at most count entries.
    constexpr int MAX_DEVICES = 128;
    std::vector<const char*> menuStorage(MAX_DEVICES, nullptr);
    std::vector<const char*> deviceStorage(MAX_DEVICES, nullptr);
    const char** menu = menuStorage.data();
    const char** devices = deviceStorage.data();
    // Goes in as the room in the arrays and comes back as the number of devices listed.
    int count = MAX_DEVICES;
    plgDevs(&menu, &devices, &count);
    for (int i = 0; i < count && i < MAX_DEVICES; ++i) {
        if (devices[i] != nullptr && std::strcmp(devices[i], name) == 0) {
            return true;
        }
    }
    return false;
}

void PlotPage::setPalette(plstream& pls) {
    const int colours = FIRST_SERIES + 3 * static_cast<int>(CurvePlot::MAXSERIES);
    // The map has to be sized before its entries are set; with six series it holds 6 + 3 * 6 = 24
    // colours.
    pls.scmap0n(colours);
    pls.scol0(BACKGROUND, 255, 255, 255);
    pls.scol0(INK, 0, 0, 0);
    pls.scol0(GRID, 150, 150, 150);
    for (std::size_t i = 0; i < REFERENCE_COLOURS.size(); ++i) {
        const auto& c = REFERENCE_COLOURS[i];
        pls.scol0(FIRST_REFERENCE + static_cast<int>(i), c[0], c[1], c[2]);
    }
    for (std::size_t i = 0; i < SERIES_COLOURS.size(); ++i) {
        const auto& c = SERIES_COLOURS[i];
        // Series 2, for example, gets entries 12, 13 and 14; pictures reach the band as the line's
        // colour + 1, so the spacing must stay in step with them.
        const int base = FIRST_SERIES + 3 * static_cast<int>(i);
        pls.scol0(base, c[0], c[1], c[2]);
        // Partly transparent, so that the grid and other series show through where they overlap.
        pls.scol0a(base + 1, c[0], c[1], c[2], 0.22);
        pls.scol0a(base + 2, c[0], c[1], c[2], 0.18);
    }
}

double PlotPage::tickStep(double span, int ticks) {
    const double rough = span / ticks;
    // The largest power of ten not above the rough step; span and ticks must be positive for the
    // logarithm. A span of 15000 in 10 ticks gives a rough step of 1500, a power of 1000 and, as
    // 1000 is too small, a step of 2000.
    double step = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (step * factor >= rough) {
            return step * factor;
        }
    }
    return step * 10.0;
}

int PlotPage::decimalsFor(double step) {
    // A step of 0.5 gives 0.3, rounded up to 1 decimal; a step of 2000 gives a negative number,
    // clamped to 0. The 1e-9 keeps a step of 0.1 from needing 2 decimals when its logarithm comes
    // out a hair beyond -1.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

void PlotPage::drawAxes(plstream& pls, double first, double last, double bottom, double top,
                        bool scoreLabels, double widthShare) {
    pls.wind(first, last, bottom, top);
    // Narrow panels get fewer ticks so their labels don't collide, but at least 3: a share of 0.25
    // would give only 2.
    const double xStep = tickStep(last - first, std::max(3, static_cast<int>(10 * widthShare)));
    const double yStep = tickStep(top - bottom, 8);
    pls.col0(GRID);
    pls.width(0.5);
    // The grid goes first, so that the ink of the axes lies over it.
    pls.box("g", xStep, 0, "g", yStep, 0);
    pls.col0(INK);
    pls.width(1.0);
    // Labels with the decimals their ticks need, so that a narrow range still reads as one, and
    // written out whole (15000, not 1.5 and "(x10^4)" at the axis's end).
    pls.sxax(12, 0);
    pls.syax(12, 0);
    pls.prec(1, decimalsFor(xStep));
    // The precision set by prec holds for both axes, so each axis is drawn by its own call with
    // the other left blank.
    pls.box("bcnst", xStep, 0, "", 0.0, 0);
    pls.prec(1, decimalsFor(yStep));
    // Without score labels the left axis keeps its ticks but loses its numbers.
    pls.box("", 0.0, 0, scoreLabels ? "bcnstv" : "bcst", yStep, 0);
    // Hands the choice of decimals back to PLplot for later drawing.
    pls.prec(0, 0);
}

PlotPage::ReferenceInk PlotPage::referenceInk(const std::vector<ReferenceLine>& references,
                                              std::size_t i) {
    const int family = references[i].family;
    if (family < 0) {
        // Without a family the colours go round by position: the first three lines are solid, and
        // from the fourth on the colours repeat in style 3.
        return {FIRST_REFERENCE + static_cast<PLINT>(i % REFERENCE_COLOURS.size()),
                i < REFERENCE_COLOURS.size() ? 1 : 3};
    }
    // Counts only the lines before this one, so the order of the list decides the styles, and
    // callers must pass the whole list with the original index to get the same ink in panel and
    // legend.
    const auto earlier =
        std::count_if(references.begin(), references.begin() + static_cast<long>(i),
                      [&](const ReferenceLine& r) { return r.family == family; });
    // Styles run from 1 to 8, PLplot's predefined ones, and then start again. The second line of
    // family 4 gets colour 3 + 4 % 3 = 4 and style 2.
    return {FIRST_REFERENCE +
                static_cast<PLINT>(static_cast<std::size_t>(family) % REFERENCE_COLOURS.size()),
            static_cast<PLINT>(1 + earlier % 8)};
}

void PlotPage::drawReferences(plstream& pls, const std::vector<ReferenceLine>& references,
                              double bottom, double top, double first, double last) {
    const double height = top - bottom;
    const double width = last - first;
    for (std::size_t i = 0; i < references.size(); ++i) {
        const ReferenceLine& reference = references[i];
        const ReferenceInk ink = referenceInk(references, i);
        pls.col0(ink.colour);
        pls.lsty(ink.style);
        if (reference.score >= bottom && reference.score <= top) {
            pls.width(2.0);
            pls.join(first, reference.score, last, reference.score);
            continue;
        }
        // Set in from the edge by 0.8% of the height, so the thick bar stays in the panel: on an
        // axis from 0 to 100, a score of 120 is marked at 99.2.
        const double y = reference.score > top ? top - 0.008 * height : bottom + 0.008 * height;
        pls.width(8.0);
        pls.join(last - 0.04 * width, y, last, y);
    }
    // Style and width would otherwise carry over into whatever is drawn next.
    pls.lsty(1);
    pls.width(1.0);
}

std::vector<std::string> PlotPage::legendNames(const std::vector<std::string>& names) {
    // Room for every setting that tells the configurations of a study apart (five or six); the
    // legend's text shrinks to keep longer entries inside the page.
    constexpr std::size_t NAME_LIMIT = 100;
    const std::size_t drawn = std::min(names.size(), CurvePlot::MAXSERIES);
    std::vector<std::string> full;
    for (std::size_t i = 0; i < drawn; ++i) full.push_back(printableText(names[i], 10000));
    const auto isContinuation = [](char c) {
        // In UTF-8 the bytes after a character's first one have the form 10xxxxxx.
        return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
    };
    // At most `limit` bytes of text from `from`, cut between characters, "..." where it is cut.
    const auto cut = [&](const std::string& text, std::size_t from, std::size_t limit) {
        if (text.size() - from <= limit) return text.substr(from);
        // Leaves three bytes for the dots, then steps back to the start of a character, so the
        // result may be a little shorter than the limit.
        std::size_t end = from + limit - 3;
        while (end > from && isContinuation(text[end])) --end;
        return text.substr(from, end - from) + "...";
    };
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < drawn; ++i) {
        const std::string& name = full[i];
        std::size_t parting = 0;  // the length it shares with the name most like it
        for (std::size_t j = 0; j < drawn; ++j) {
            if (j == i) continue;
            const auto mismatch =
                std::mismatch(name.begin(), name.end(), full[j].begin(), full[j].end());
            parting = std::max(parting, static_cast<std::size_t>(mismatch.first - name.begin()));
        }
        // A plain cut keeps 97 bytes of a long name, so a parting before that is left to the head
        // of the name to show.
        if (name.size() <= NAME_LIMIT || parting < NAME_LIMIT - 3) {
            shown.push_back(cut(name, 0, NAME_LIMIT));
            continue;
        }
        // The last separator at or before the parting: with names that part at byte 120 and a
        // separator at 110, the text starts at 112, the beginning of that setting. With no
        // separator it starts 20 bytes before the parting.
        const std::size_t comma = name.rfind(", ", parting);
        std::size_t from =
            comma == std::string::npos ? parting - std::min<std::size_t>(parting, 20) : comma + 2;
        while (from < name.size() && isContinuation(name[from])) ++from;
        // The leading dots and space take four of the allowed bytes.
        shown.push_back("... " + cut(name, from, NAME_LIMIT - 4));
    }
    for (std::size_t i = 0; i < drawn; ++i) {
        // Unnamed series stay blank rather than being numbered.
        if (std::count(shown.begin(), shown.end(), shown[i]) > 1 && !full[i].empty()) {
            for (std::size_t j = i; j < drawn; ++j) {
                // Later twins are numbered while shown[i] still holds the common text to compare
                // with; its own number must come last. Series 1 and 3, both "greedy", become
                // "greedy (1)" and "greedy (3)".
                if (shown[j] == shown[i] && j != i) shown[j] += " (" + std::to_string(j + 1) + ")";
            }
            shown[i] += " (" + std::to_string(i + 1) + ")";
        }
    }
    return shown;
}

}  // namespace stakka
