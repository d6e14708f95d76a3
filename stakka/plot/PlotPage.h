// The page every picture of the plot layer is drawn on with PLplot: colour map 0 (the page, the
// ink, the grid, the reference lines' colours and three entries per series: line, band, dots),
// the viewports, the legend below the panels, axes whose labels read whole, the reference lines,
// the series' names as the legend shows them, and the rendering of a picture into a private file
// that is published only when complete.
#pragma once

#include <plplot/plstream.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "stakka/analysis/TextFormat.h"
#include "stakka/plot/CurvePlot.h"
#include "stakka/plot/PictureFile.h"

namespace stakka {

class PlotPage {
  public:
    static constexpr int BACKGROUND = 0;
    static constexpr int INK = 1;
    static constexpr int GRID = 2;
    static constexpr int FIRST_REFERENCE = 3;  // three reference colours
    static constexpr int FIRST_SERIES = 6;     // then three entries per series: line, band, dots
    static constexpr std::array<std::array<int, 3>, 3> REFERENCE_COLOURS{{
        {0, 140, 60},   // the optimum
        {230, 130, 0},  // the myopic rule
        {200, 30, 30},  // random choice
    }};
    static constexpr std::array<std::array<int, 3>, CurvePlot::MAXSERIES> SERIES_COLOURS{{
        {30, 90, 200},
        {140, 60, 170},
        {0, 150, 160},
        {130, 90, 40},
        {200, 60, 140},
        {90, 90, 90},
    }};
    static constexpr const char* DOT = "#(728)";  // Hershey filled circle

    // The viewports, in the page's normalised coordinates.
    static constexpr double LEFT = 0.085;
    static constexpr double RIGHT = 0.975;
    static constexpr double LEGEND_GAP = 0.09;   // of the page, between the panels and the legend
    static constexpr double LEGEND_ROW = 0.027;  // of the page, per row of the legend
    static constexpr double TOP = 0.87;

    struct Extent {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        void include(double value) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
        bool empty() const { return low > high; }
    };

    // The entries of the legend, kept as the parallel arrays pllegend takes.
    class Legend {
      public:
        void add(PLINT option, std::string text, PLINT lineColour, PLINT style, PLFLT lineWidth,
                 PLINT boxColour = BACKGROUND, PLINT symbolColour = BACKGROUND) {
            options.push_back(option);
            texts.push_back(std::move(text));
            lineColours.push_back(lineColour);
            styles.push_back(style);
            widths.push_back(lineWidth);
            boxColours.push_back(boxColour);
            symbolColours.push_back(symbolColour);
        }

        std::size_t size() const { return texts.size(); }
        std::size_t rows() const { return texts.size() > 1 ? (texts.size() + 1) / 2 : 1; }

        // Draws the legend below the current viewport, which spans the page's panels from bottom.
        void draw(plstream& pls, double bottom) {
            std::vector<const char*> textPointers;
            std::vector<const char*> symbols;
            for (const std::string& text : texts) {
                textPointers.push_back(text.c_str());
                symbols.push_back(DOT);
            }
            const std::size_t n = texts.size();
            std::vector<PLINT> inks(n, INK);
            std::vector<PLINT> boxPatterns(n, 0);
            std::vector<PLFLT> boxScales(n, 0.9);
            std::vector<PLFLT> boxWidths(n, 1.0);
            std::vector<PLFLT> symbolScales(n, 0.6);
            std::vector<PLINT> symbolCounts(n, 2);
            PLFLT legendWidth = 0.0;
            PLFLT legendHeight = 0.0;
            // Below the panels, clear of their axis labels, in two columns that stay inside the
            // page whatever fonts a viewer of the SVG picks.
            const PLINT columns = n > 1 ? 2 : 1;
            const PLINT rowCount = static_cast<PLINT>(rows());
            pls.legend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
                       PL_POSITION_BOTTOM | PL_POSITION_OUTSIDE, 0.0, LEGEND_GAP / (TOP - bottom),
                       0.04, BACKGROUND, INK, 1, rowCount, columns, static_cast<PLINT>(n),
                       options.data(), 0.8, textScale(), 1.6, 0.0, inks.data(), textPointers.data(),
                       boxColours.data(), boxPatterns.data(), boxScales.data(), boxWidths.data(),
                       lineColours.data(), styles.data(), widths.data(), symbolColours.data(),
                       symbolScales.data(), symbolCounts.data(), symbols.data());
        }

      private:
        // Smaller text for long entries, so that the legend keeps within the page.
        PLFLT textScale() const {
            constexpr std::size_t FITTING_LENGTH = 50;
            std::size_t longest = 0;
            for (const std::string& text : texts) {
                longest = std::max(longest, text.size());
            }
            return longest <= FITTING_LENGTH
                       ? 0.55
                       : 0.55 * static_cast<double>(FITTING_LENGTH) / static_cast<double>(longest);
        }

        std::vector<PLINT> options;
        std::vector<std::string> texts;
        std::vector<PLINT> lineColours;
        std::vector<PLINT> styles;
        std::vector<PLFLT> widths;
        std::vector<PLINT> boxColours;
        std::vector<PLINT> symbolColours;
    };

    // A reference line's colour and line style: its family's colour, the family's first line solid
    // and each further one in the next style; without a family, by its position.
    struct ReferenceInk {
        PLINT colour;
        PLINT style;
    };
    static ReferenceInk referenceInk(const std::vector<ReferenceLine>& references, std::size_t i);

    // Whether this PLplot has the device.
    static bool deviceCompiledIn(const char* name);
    static void setPalette(plstream& pls);
    // A step of 1, 2 or 5 times a power of ten that cuts span into at most ticks intervals.
    static double tickStep(double span, int ticks);
    // The decimals that labels a step apart need to read differently.
    static int decimalsFor(double step);
    // The grid and both axes over first to last and bottom to top; the score labels on the left
    // when scoreLabels.
    static void drawAxes(plstream& pls, double first, double last, double bottom, double top,
                         bool scoreLabels, double widthShare);
    // Lines for the references inside the axis; those outside it get a short bar of their colour on
    // the edge they lie beyond, at the panel's right end, and say so in the legend.
    // A reference line's colour and line style: its family's colour, the family's first line solid
    // and each further one in the next style; without a family, by its position.
    static void drawReferences(plstream& pls, const std::vector<ReferenceLine>& references,
                               double bottom, double top, double first, double last);
    // The drawn series' names as the legend shows them, at most NAME_LIMIT (100) characters each. A
    // longer name keeps its head, unless the cut would hide where it parts from another series'
    // name: then it shows the setting (", "-separated) where they part, after "... ". Names that
    // still read alike get their series' number, which is the configuration's number in the printed
    // tables.
    static std::vector<std::string> legendNames(const std::vector<std::string>& names);

    // Checks the name and the device, renders into a private file and publishes it.
    template <typename Render>
    static std::optional<std::string> renderInto(const std::string& file, int width, int height,
                                                 Render render) {
        if (!CurvePlot::namesPicture(file)) {
            return "the picture's name must end in .svg or .png: " + printableText(file);
        }
        const bool png = CurvePlot::wantsPng(file);
        const char* device = png ? "pngcairo" : "svg";
        if (!deviceCompiledIn(device)) {
            return std::string("the PLplot device ") + device + " is not installed";
        }
        const PictureFile picture(png ? PictureFile::Kind::png : PictureFile::Kind::svg);
        if (!picture.ready()) {
            return picture.publish(file);
        }
        {
            plstream pls;
            pls.sdev(device);
            pls.sfnam(picture.renderPath().c_str());
            const std::string geometry = std::to_string(width) + "x" + std::to_string(height);
            pls.setopt("geometry", geometry.c_str());
            setPalette(pls);
            pls.init();
            render(pls);
        }  // the stream's end closes the file
        return picture.publish(file);
    }
};

}  // namespace stakka
