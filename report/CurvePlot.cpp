// PLplot ends the process on errors it cannot handle and asks on the terminal for an unknown
// device, so write() settles both questions first: the device must be compiled in and the file
// must open for writing. Colour map 0 is replaced by the picture's own palette.
#include "stakka/report/CurvePlot.h"

#include <plplot/plplot.h>
#include <plplot/plstream.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>

namespace stakka {

namespace {

// Draws the games as dots with a moving mean per run, over horizontal reference lines and a marker
// for the end of exploring. The colour constants are positions in PALETTE, which write() loads
// into colour map 0, so both must change together. write() checks the device, the data and the
// file, fixes the axes and then draws, noting a legend entry for what it draws and handing them
// all over in one call at the end. It returns an error text, or nothing on success.
constexpr int BACKGROUND = 0;
constexpr int INK = 1;
constexpr int EXPLORING = 2;
constexpr int FIRSTREFERENCE = 3;  // three reference colours
constexpr int FIRSTRUN = 6;        // run colours from here on
constexpr std::array<std::array<int, 3>, 12> PALETTE{{
    {255, 255, 255},  // background
    {0, 0, 0},        // axes and text
    {120, 120, 120},  // end of exploring
    {0, 140, 60},     // first reference: the optimum
    {230, 130, 0},    // second: the myopic rule
    {200, 30, 30},    // third: random choice
    {30, 90, 200},    // runs
    {140, 60, 170},
    {0, 150, 160},
    {130, 90, 40},
    {90, 90, 90},
    {200, 60, 140},
}};
// Twelve entries less the six before FIRSTRUN leave 6 colours, so a seventh run looks like the
// first.
constexpr int RUNCOLOURS = static_cast<int>(PALETTE.size()) - FIRSTRUN;
constexpr const char* DOT = "#(728)";  // Hershey filled circle

bool deviceCompiledIn(const char* name) {
    // plgDevs fills arrays the caller provides, at most count entries.
    constexpr int MAXDEVICES = 128;
    std::vector<const char*> menuStorage(MAXDEVICES, nullptr);
    std::vector<const char*> deviceStorage(MAXDEVICES, nullptr);
    const char** menu = menuStorage.data();
    const char** devices = deviceStorage.data();
    // Goes in as the capacity of the arrays and comes back as the number of devices, hence both
    // bounds in the loop.
    int count = MAXDEVICES;
    plgDevs(&menu, &devices, &count);
    for (int i = 0; i < count && i < MAXDEVICES; ++i) {
        if (devices[i] != nullptr && std::strcmp(devices[i], name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool CurvePlot::wantsPng(const std::string& file) {
    // Keeps the start position of substr() from wrapping below zero.
    if (file.size() < 4) {
        return false;
    }
    std::string ending = file.substr(file.size() - 4);
    // Lower case lets a name ending in .PNG count too. The parameter is unsigned because tolower()
    // is undefined for negative characters.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending == ".png";
}

std::vector<double> CurvePlot::movingAverage(const std::vector<double>& scores, int window) {
    // A window below 1 counts as 1, which keeps the divisor above zero.
    const std::size_t span = static_cast<std::size_t>(std::max(window, 1));
    std::vector<double> average(scores.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        sum += scores[i];
        // Dropping the score that has left the window saves summing it anew for each game. Until
        // the window is full the mean covers the games so far: scores 2, 4, 9 with a window of 2
        // give 2, 3 and 6.5.
        if (i >= span) {
            sum -= scores[i - span];
        }
        average[i] = sum / static_cast<double>(std::min(i + 1, span));
    }
    return average;
}

std::optional<std::string> CurvePlot::write(const std::string& file,
                                            const std::vector<ScoreRun>& runs,
                                            const std::vector<ReferenceLine>& references,
                                            const Settings& settings) {
    const bool png = wantsPng(file);
    const char* device = png ? "pngcairo" : "svg";
    if (!deviceCompiledIn(device)) {
        return std::string("the PLplot device ") + device + " is not installed";
    }
    double lastGame = 1.0;
    double top = 0.0;
    bool anyGame = false;
    for (const ScoreRun& run : runs) {
        for (const GameScore& game : run.games) {
            lastGame = std::max(lastGame, static_cast<double>(game.game));
            top = std::max(top, static_cast<double>(game.score));
            anyGame = true;
        }
    }
    if (!anyGame) {
        return std::string("the score log holds no game to draw");
    }
    {
        // Opening with trunc empties an existing file, so this waits until the device and the data
        // have passed. The block closes the file again before PLplot opens it.
        std::ofstream probe(file, std::ios::trunc);
        if (!probe) {
            return "cannot write " + file;
        }
    }
    for (const ReferenceLine& reference : references) {
        top = std::max(top, reference.score);
    }
    // Leaves at least ten games of room to the right of the end of exploring, however short the
    // runs are.
    lastGame = std::max(lastGame, static_cast<double>(settings.exploringGames) + 10.0);
    // A highest value of 500 gives an axis up to 530. If everything is zero the axis ends at 1,
    // since a window without height cannot be scaled.
    top = top > 0.0 ? top * 1.06 : 1.0;

    plstream pls;
    // Device, file name and geometry have to be set before init(), which starts the device with
    // them.
    pls.sdev(device);
    pls.sfnam(file.c_str());
    const std::string geometry =
        std::to_string(settings.widthPixels) + "x" + std::to_string(settings.heightPixels);
    pls.setopt("geometry", geometry.c_str());
    pls.scmap0n(static_cast<PLINT>(PALETTE.size()));
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
        pls.scol0(static_cast<PLINT>(i), PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]);
    }
    pls.init();
    pls.adv(0);
    pls.schr(0.0, 0.9);
    pls.vpor(0.08, 0.97, 0.10, 0.92);
    pls.wind(0.0, lastGame + 1.0, 0.0, top);
    // The grid comes first, so that the axes and curves lie on top of it.
    pls.col0(EXPLORING);
    pls.width(0.5);
    pls.box("g", 0.0, 0, "g", 0.0, 0);
    pls.col0(INK);
    pls.width(1.0);
    pls.box("bcnst", 0.0, 0, "bcnstv", 0.0, 0);
    pls.lab("game", "score: rows removed in the game's 10000 landings", "Learning curve");

    // These arrays run in parallel, one element per legend entry. entry() appends to all of them,
    // which keeps the positions aligned for the legend call.
    std::vector<PLINT> options;
    std::vector<std::string> texts;
    std::vector<PLINT> colours;
    std::vector<PLINT> styles;
    std::vector<PLFLT> widths;
    std::vector<PLFLT> scales;
    std::vector<PLINT> symbolCounts;
    auto entry = [&](PLINT option, std::string text, PLINT colour, PLINT style, PLFLT lineWidth) {
        options.push_back(option);
        texts.push_back(std::move(text));
        colours.push_back(colour);
        styles.push_back(style);
        widths.push_back(lineWidth);
        scales.push_back(0.6);
        symbolCounts.push_back(1);
    };

    // Half a game further on, the line falls between two dots: after 100 exploring games it stands
    // at 100.5.
    const double exploringEnd = settings.exploringGames + 0.5;
    pls.col0(EXPLORING);
    pls.lsty(2);
    pls.join(exploringEnd, 0.0, exploringEnd, top);
    // The last number before the text aligns its right end with the point, so the label stays to
    // the left of the line.
    pls.ptex(exploringEnd - 1.0, top * 0.97, 1.0, 0.0, 1.0, "exploring ends");
    entry(PL_LEGEND_LINE, "end of exploring", EXPLORING, 2, 1.0);

    for (std::size_t i = 0; i < references.size(); ++i) {
        const PLINT colour = FIRSTREFERENCE + static_cast<PLINT>(i % 3);
        // Colours repeat after three references, so later ones get another line style: the fourth
        // shares the first one's colour but not its style.
        const PLINT style = i < 3 ? 1 : 3;
        pls.col0(colour);
        pls.lsty(style);
        pls.width(2.0);
        pls.join(0.0, references[i].score, lastGame + 1.0, references[i].score);
        entry(PL_LEGEND_LINE, references[i].label, colour, style, 2.0);
    }

    const std::string windowText = "moving mean of " + std::to_string(std::max(settings.window, 1));
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const ScoreRun& run = runs[r];
        // An empty run still uses up its number and colour, so the third run keeps both when the
        // second has no games.
        if (run.games.empty()) {
            continue;
        }
        std::vector<PLFLT> x;
        std::vector<double> y;
        for (const GameScore& game : run.games) {
            x.push_back(game.game);
            y.push_back(game.score);
        }
        const std::vector<double> average = movingAverage(y, settings.window);
        const PLINT colour = FIRSTRUN + static_cast<PLINT>(r % RUNCOLOURS);
        const PLINT n = static_cast<PLINT>(x.size());
        pls.col0(colour);
        pls.lsty(1);
        // The smaller size is for the dots alone; it is set back before the text of the legend is
        // drawn.
        pls.schr(0.0, 0.5);
        pls.string(n, x.data(), y.data(), DOT);
        pls.schr(0.0, 0.9);
        pls.width(2.0);
        pls.line(n, x.data(), average.data());
        const std::string name =
            runs.size() > 1 ? "run " + std::to_string(r + 1) + ": " : std::string();
        entry(PL_LEGEND_SYMBOL, name + "score of each game", colour, 1, 1.0);
        entry(PL_LEGEND_LINE, name + windowText, colour, 1, 2.0);
    }
    pls.width(1.0);
    pls.lsty(1);

    std::vector<const char*> textPointers;
    std::vector<const char*> symbols;
    // The pointers lead into texts, so they are collected only after the last entry; growing the
    // vector later could leave them dangling.
    for (const std::string& text : texts) {
        textPointers.push_back(text.c_str());
        symbols.push_back(DOT);
    }
    std::vector<PLINT> inks(texts.size(), INK);
    PLFLT legendWidth = 0.0;
    PLFLT legendHeight = 0.0;
    // Drawn last and with a background, so the box covers the curves beneath it instead of mixing
    // with them.
    pls.legend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
               PL_POSITION_RIGHT | PL_POSITION_INSIDE, 0.02, 0.0, 0.05, BACKGROUND, INK, 1, 0, 0,
               static_cast<PLINT>(texts.size()), options.data(), 0.8, 0.7, 2.0, 0.0, inks.data(),
               textPointers.data(), nullptr, nullptr, nullptr, nullptr, colours.data(),
               styles.data(), widths.data(), colours.data(), scales.data(), symbolCounts.data(),
               symbols.data());
    return std::nullopt;
}

}  // namespace stakka
