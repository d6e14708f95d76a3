// The picture files: SVG parsed as XML, PNG checked by its signature, names that must reach the
// disk exactly as given, and the failures that come back as messages instead of ending the
// process or leaving a cut-off file: a full device, a file-size limit, an unwritable folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stakka/plot/CurvePlot.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

namespace fs = std::filesystem;
using Phase = GameRecord::Phase;

class CurvePlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two configurations: 150 exploring, 50 greedy and 20 evaluation games.
        for (int s = 0; s < 2; ++s) {
            CurveSeries one;
            one.name = s == 0 ? "gamma 0.8" : "gamma 0.95";
            one.seeds = 3;
            for (int g = 1; g <= 220; ++g) {
                const Phase phase = g <= 150   ? Phase::explore
                                    : g <= 200 ? Phase::greedy
                                               : Phase::eval;
                const double mean = 3000.0 / (g + 2) + 400 + 40 * s;
                one.curve.push_back({.game = g,
                                     .phase = phase,
                                     .seeds = 3,
                                     .mean = mean,
                                     .band = Interval{mean - 20, mean + 20}});
                one.dots.push_back({g, phase, static_cast<int>(mean) + g % 7});
            }
            series.push_back(one);
        }
    }
    std::optional<std::string> write(const fs::path& file,
                                     const CurvePlot::Settings& settings = {}) const {
        return CurvePlot::write(file.string(), series, references, settings);
    }
    static std::string contents(const fs::path& file) { return testing::fileText(file); }

    testing::ScratchDirectory scratch;
    const fs::path directory = scratch.path;
    std::vector<CurveSeries> series;
    // The first reference lies within reach of the curves, the last far above them.
    const std::vector<ReferenceLine> references{{"optimum 380.0", 380.0, true},
                                                {"fewest rows now 900.0", 900.0},
                                                {"random 9000.0", 9000.0}};
};

int countElements(const tinyxml2::XMLElement* element, const char* name) {
    int n = 0;
    for (const auto* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        n += std::string(child->Name()) == name ? 1 : 0;
        n += countElements(child, name);
    }
    return n;
}

// The characters of every text node below element, each text element on a line of its own.
std::string allText(const tinyxml2::XMLElement* element) {
    std::string out;
    for (const auto* node = element->FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (const auto* text = node->ToText()) {
            out += text->Value();
        } else if (const auto* child = node->ToElement()) {
            out += allText(child);
            out += std::string(child->Name()) == "text" ? "\n" : "";
        }
    }
    return out;
}

// One text element of the picture: what it says and where it is, in the picture's coordinates.
struct PlacedText {
    std::string text;
    double x = 0.0;  // the anchor point
    double y = 0.0;
    double size = 0.0;
    std::string anchor;
    bool rotated = false;
};

// PLplot's SVG flips the page once (matrix(1 0 0 -1 0 H)) and places each text by a matrix of
// its own around (x, y).
void collectTexts(const tinyxml2::XMLElement* element, double height,
                  std::vector<PlacedText>& out) {
    for (const auto* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (std::string(child->Name()) == "text") {
            PlacedText placed;
            placed.text = allText(child);
            if (!placed.text.empty() && placed.text.back() == '\n') placed.text.pop_back();
            double m[6] = {1, 0, 0, 1, 0, 0};
            if (const char* transform = child->Attribute("transform")) {
                std::sscanf(transform, "matrix(%lf %lf %lf %lf %lf %lf)", &m[0], &m[1], &m[2],
                            &m[3], &m[4], &m[5]);
            }
            placed.rotated = std::abs(m[1]) > 0.5;
            placed.x = m[4] + child->DoubleAttribute("x");
            placed.y = height - m[5] + child->DoubleAttribute("y");
            placed.size = child->DoubleAttribute("font-size");
            placed.anchor = child->Attribute("text-anchor") ? child->Attribute("text-anchor") : "";
            out.push_back(placed);
        }
        collectTexts(child, height, out);
    }
}

// Every point of every polyline and polygon, in the flipped page's coordinates.
void collectPoints(const tinyxml2::XMLElement* element,
                   std::vector<std::pair<double, double>>& out) {
    for (const auto* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (const char* points = child->Attribute("points")) {
            std::istringstream in(points);
            double x = 0.0;
            double y = 0.0;
            char comma = 0;
            while (in >> x >> comma >> y) out.emplace_back(x, y);
        }
        collectPoints(child, out);
    }
}

struct Picture {
    double width = 0.0;
    double height = 0.0;
    std::vector<PlacedText> texts;
    std::vector<std::pair<double, double>> points;
    std::string allText;
};

Picture parsed(const fs::path& file) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.LoadFile(file.string().c_str()), tinyxml2::XML_SUCCESS)
        << document.ErrorStr();
    Picture picture;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) return picture;
    double x0 = 0.0;
    double y0 = 0.0;
    std::sscanf(root->Attribute("viewBox"), "%lf %lf %lf %lf", &x0, &y0, &picture.width,
                &picture.height);
    collectTexts(root, picture.height, picture.texts);
    collectPoints(root, picture.points);
    picture.allText = allText(root);
    return picture;
}

// Nothing lies outside the view box: no point of a line or area, and no text as wide as a
// generous 0.62 em per character would make it (wider than any sans-serif face a viewer picks).
void expectInsideTheViewBox(const Picture& picture) {
    ASSERT_GT(picture.width, 0.0);
    for (const auto& [x, y] : picture.points) {
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, picture.width);
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, picture.height);
    }
    for (const PlacedText& text : picture.texts) {
        const double extent = 0.62 * text.size * static_cast<double>(text.text.size());
        const double from = text.anchor == "middle" ? text.x - extent / 2
                            : text.anchor == "end"  ? text.x - extent
                                                    : text.x;
        if (text.rotated) {
            EXPECT_GE(text.y - extent / 2, 0.0) << text.text;
            EXPECT_LE(text.y + extent / 2, picture.height) << text.text;
            continue;
        }
        EXPECT_GE(from, 0.0) << text.text;
        EXPECT_LE(from + extent, picture.width) << text.text;
        EXPECT_GE(text.y, 0.0) << text.text;
        EXPECT_LE(text.y, picture.height) << text.text;
    }
}

TEST_F(CurvePlotTest, SvgIsWellFormedAndCarriesTheCurvesPanelsAndLabels) {
    const fs::path file = directory / "curve.svg";
    const auto error = write(file);
    ASSERT_FALSE(error.has_value()) << *error;

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(file.string().c_str()), tinyxml2::XML_SUCCESS)
        << document.ErrorStr();
    const tinyxml2::XMLElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "svg");
    EXPECT_GT(countElements(root, "polyline") + countElements(root, "path"), 0);

    const std::string text = allText(root);
    for (const char* label :
         {"gamma 0.95: mean of 3 seeds, 95% t band", "gamma 0.8: single games", "evaluation game",
          "training game", "optimum 380.0", "random 9000.0: above the axis", "end of exploring",
          "trailing moving mean of 10"}) {
        EXPECT_NE(text.find(label), std::string::npos) << label;
    }
    // The optimum is drawn as a line, so it is not marked off the axis; the end of exploring is
    // named in the legend only, not over the curves.
    EXPECT_EQ(text.find("optimum 380.0: "), std::string::npos);
    EXPECT_EQ(text.find("exploring ends"), std::string::npos);
    expectInsideTheViewBox(parsed(file));
}

// The figure's choices: the x axis in landings, a centred mean, no dots, a given score range
// (which puts the optimum off the axis), a band method named as given, long legend entries.
TEST_F(CurvePlotTest, ChoicesOfTheFigureShowInItsText) {
    CurvePlot::Settings settings;
    settings.landings = true;
    settings.centred = true;
    settings.points = false;
    settings.scoreRange = std::pair{500.0, 2000.0};
    settings.bandName = "90% BCa bootstrap band";
    series[0].name = "a configuration named at length, " + std::string(60, 'x');
    const fs::path file = directory / "choices.svg";
    ASSERT_FALSE(write(file, settings).has_value());
    const Picture picture = parsed(file);
    for (const char* label : {"training landings (millions)", "centred moving mean of 10",
                              "90% BCa bootstrap band", "optimum 380.0: below the axis"}) {
        EXPECT_NE(picture.allText.find(label), std::string::npos) << label;
    }
    EXPECT_EQ(picture.allText.find("single games"), std::string::npos);
    EXPECT_EQ(picture.allText.find("trailing"), std::string::npos);
    expectInsideTheViewBox(picture);
}

// The dots a picture draws: PLplot writes each as a text of one glyph.
std::vector<PlacedText> dotsOf(const Picture& picture) {
    std::vector<PlacedText> dots;
    std::copy_if(picture.texts.begin(), picture.texts.end(), std::back_inserter(dots),
                 [](const PlacedText& text) { return text.text == "\u2217"; });
    return dots;
}

// A given score range leaves out the dots beyond it, in the learning curve and the sensitivity
// picture alike: drawn and clipped, they would still fill the file, outside the view box.
TEST_F(CurvePlotTest, AScoreRangeLeavesOutTheDotsBeyondIt) {
    CurvePlot::Settings settings;
    settings.scoreRange = std::pair{600.0, 900.0};
    const fs::path file = directory / "range.svg";
    ASSERT_FALSE(write(file, settings).has_value());
    std::size_t inRange = 0;
    for (const CurveSeries& one : series) {
        inRange += static_cast<std::size_t>(std::count_if(
            one.dots.begin(), one.dots.end(),
            [](const GameRecord& dot) { return dot.score >= 600 && dot.score <= 900; }));
    }
    ASSERT_GT(inRange, 0u);
    const Picture picture = parsed(file);
    // Two more dots per series stand in the legend, for its single games.
    EXPECT_EQ(dotsOf(picture).size(), inRange + 2 * series.size());
    expectInsideTheViewBox(picture);

    std::vector<SensitivitySeries> lines(1);
    lines[0].name = "explore games 150";
    for (const double gamma : {0.5, 0.8, 0.9, 0.95}) {
        lines[0].points.push_back(
            {gamma, 10, 1000 + 2000 * gamma, Interval{950 + 2000 * gamma, 1050 + 2000 * gamma}});
    }
    CurvePlot::SensitivitySettings sensitivity;
    sensitivity.setting = "gamma";
    sensitivity.measured = "evaluation games";
    sensitivity.scoreRange = std::pair{2500.0, 2700.0};  // only gamma 0.8's mean, 2600, inside
    const fs::path picked = directory / "sensitivity-range.svg";
    ASSERT_FALSE(CurvePlot::writeSensitivity(picked.string(), lines, references, sensitivity));
    const Picture drawn = parsed(picked);
    EXPECT_EQ(dotsOf(drawn).size(), 1u + 2u);  // that mean and the legend's two
    expectInsideTheViewBox(drawn);
}

// Long names that part only past the legend's cut still read apart: the legend shows the setting
// where they part; names alike in full get their configuration's number.
TEST_F(CurvePlotTest, LegendKeepsLongNamesApart) {
    const std::string head =
        "coded width 6, eval games 100, eval width 0, explore games 0, explore odds 16, gamma 0.8, "
        "greedy games 0, ";
    series[0].name = head + "load table /runs/first/seed-1/table.bin";
    series[1].name = head + "load table /runs/first/seed-2/table.bin";
    series.push_back(series[0]);
    series[2].name = "a short name";
    series.push_back(series[2]);
    const fs::path file = directory / "names.svg";
    ASSERT_FALSE(write(file).has_value());
    const Picture picture = parsed(file);
    for (const char* label :
         {"... load table /runs/first/seed-1/table.bin: mean of 3 seeds",
          "... load table /runs/first/seed-2/table.bin: mean of 3 seeds",
          "a short name (3): mean of 3 seeds", "a short name (4): single games"}) {
        EXPECT_NE(picture.allText.find(label), std::string::npos) << label << "\n"
                                                                  << picture.allText;
    }
    expectInsideTheViewBox(picture);
}

// The sensitivity picture: error bars per configuration against the setting, the optimum as a
// line, everything inside the view box, the interval named.
TEST_F(CurvePlotTest, SensitivityPictureKeepsInsideItsViewBox) {
    std::vector<SensitivitySeries> lines(2);
    lines[0].name = "explore games 150";
    lines[1].name = "explore games 1500";
    for (const double gamma : {0.95, 0.5, 0.8, 0.9}) {
        lines[0].points.push_back(
            {gamma, 10, 1800 + 1000 * gamma, Interval{1750 + 1000 * gamma, 1850 + 1000 * gamma}});
        lines[1].points.push_back({gamma, 1, 1700 + 900 * gamma, std::nullopt});
    }
    CurvePlot::SensitivitySettings settings;
    settings.setting = "gamma";
    settings.measured = "evaluation games";
    const fs::path file = directory / "sensitivity.svg";
    ASSERT_FALSE(CurvePlot::writeSensitivity(file.string(), lines, references, settings));
    const Picture picture = parsed(file);
    for (const char* label : {"Sensitivity to gamma", "explore games 1500", "95% t interval",
                              "optimum 380.0", "random 9000.0: above the axis"}) {
        EXPECT_NE(picture.allText.find(label), std::string::npos) << label;
    }
    EXPECT_EQ(picture.allText.find("optimum 380.0: "), std::string::npos);
    expectInsideTheViewBox(picture);
    EXPECT_TRUE(
        CurvePlot::writeSensitivity((directory / "none.svg").string(), {}, references, settings));
}

// A curve that hardly moves still gets score labels that differ from one another.
TEST_F(CurvePlotTest, AFlatCurveHasDistinctScoreLabels) {
    CurveSeries flat;
    flat.seeds = 2;
    for (int g = 1; g <= 50; ++g) {
        const double mean = 1800.0 + 0.004 * g;
        flat.curve.push_back({.game = g,
                              .phase = Phase::greedy,
                              .seeds = 2,
                              .mean = mean,
                              .band = Interval{mean - 0.01, mean + 0.01}});
    }
    const fs::path file = directory / "flat.svg";
    CurvePlot::Settings settings;
    settings.points = false;
    ASSERT_FALSE(CurvePlot::write(file.string(), {flat}, {}, settings).has_value());
    std::vector<std::string> scoreLabels;
    for (const PlacedText& text : parsed(file).texts) {
        if (!text.rotated && text.anchor == "end" &&
            text.text.find_first_not_of("0123456789.-") == std::string::npos) {
            scoreLabels.push_back(text.text);
        }
    }
    ASSERT_GE(scoreLabels.size(), 3u);
    std::vector<std::string> distinct = scoreLabels;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), scoreLabels.size()) << ::testing::PrintToString(scoreLabels);
}

// Phases of a single game each (a short run): every panel still gets its band and mean, and the
// plotting library has nothing to complain about.
TEST_F(CurvePlotTest, PhasesOfOneGameAreDrawnWithoutComplaint) {
    CurveSeries one;
    one.name = "short run";
    one.seeds = 2;
    const Phase phases[] = {Phase::explore, Phase::greedy, Phase::eval};
    for (int g = 1; g <= 3; ++g) {
        one.curve.push_back({.game = g,
                             .phase = phases[g - 1],
                             .seeds = 2,
                             .mean = 2500.0 + g,
                             .band = Interval{2400.0, 2600.0}});
        one.dots.push_back({g, phases[g - 1], 2500 + g});
    }
    const fs::path file = directory / "short.svg";
    ::testing::internal::CaptureStderr();
    const auto error = CurvePlot::write(file.string(), {one}, references, CurvePlot::Settings{});
    const std::string complaints = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(complaints, "");
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.LoadFile(file.string().c_str()), tinyxml2::XML_SUCCESS);
}

TEST_F(CurvePlotTest, NameEndingInPngGivesAPngFile) {
    const fs::path file = directory / "curve.PNG";
    const auto error = write(file);
    ASSERT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(contents(file).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(CurvePlotTest, NamesReachTheDiskExactlyAndNothingElseIsLeftThere) {
    // A '%n' is a family-file pattern to the plotting library, and a long folder name is cut by
    // it: neither name may be handed to it.
    const fs::path folder = directory / std::string(180, 'd') / std::string(180, 'e');
    fs::create_directories(folder);
    for (const fs::path& file : {folder / "curve-%n.svg", folder / "%s%d.png"}) {
        const auto error = write(file);
        ASSERT_FALSE(error.has_value()) << *error;
        EXPECT_GT(fs::file_size(file), 0u) << file;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"%s%d.png", "curve-%n.svg"}));
}

TEST_F(CurvePlotTest, ReplacedPictureKeepsItsPermissions) {
    // 0200: a file that opens for writing but not for reading, which once made the plotting
    // library end the process.
    for (const mode_t mode : {mode_t{0640}, mode_t{0200}}) {
        const fs::path file = directory / ("curve-" + std::to_string(mode) + ".svg");
        std::ofstream(file) << "old";
        ::chmod(file.c_str(), mode);
        ASSERT_FALSE(write(file).has_value()) << mode;
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, mode);
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(contents(file).find("old"), std::string::npos) << mode;
        EXPECT_NE(contents(file).find("</svg>"), std::string::npos) << mode;
    }
}

TEST_F(CurvePlotTest, NewPictureTakesTheModeTheUmaskGives) {
    const fs::path file = directory / "new.svg";
    const mode_t previous = ::umask(027);
    const auto error = write(file);
    ::umask(previous);
    ASSERT_FALSE(error.has_value()) << *error;
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(CurvePlotTest, RefusalsComeBackAsMessagesAndWriteNothing) {
    struct Case {
        const char* name;
        fs::path file;
        std::vector<CurveSeries> series;
        const char* says;
    };
    const std::vector<Case> cases{
        {"missing folder", directory / "missing" / "curve.svg", series, "cannot write"},
        {"not a picture name", directory / "curve.pdf", series, "must end in .svg or .png"},
        {"no ending at all", directory / "svg", series, "must end in .svg or .png"},
        {"nothing to draw", directory / "empty.svg", {CurveSeries{}}, "no game"},
    };
    for (const Case& c : cases) {
        const auto error =
            CurvePlot::write(c.file.string(), c.series, references, CurvePlot::Settings{});
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_NE(error->find(c.says), std::string::npos) << c.name << ": " << *error;
        EXPECT_FALSE(fs::exists(c.file)) << c.name;
    }
}

TEST_F(CurvePlotTest, FullDeviceIsAnError) {
    // /dev/full has no picture ending; it is reached through a link that has one.
    const fs::path link = directory / "full.svg";
    fs::create_symlink("/dev/full", link);
    const auto full = write(link);
    ASSERT_TRUE(full.has_value());
    EXPECT_NE(full->find("No space left"), std::string::npos) << *full;
}

TEST_F(CurvePlotTest, FileSizeLimitIsAnErrorAndLeavesTheOldPicture) {
    const fs::path file = directory / "curve.svg";
    std::ofstream(file) << "old";
    const auto error = [&] {
        const testing::FileSizeLimit limit(4096);
        return write(file);
    }();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(contents(file), "old");
    for (const auto& entry : fs::directory_iterator(directory)) {
        EXPECT_EQ(entry.path().filename(), "curve.svg") << "left behind: " << entry.path();
    }
}

TEST(CurvePlotHelpersTest, MovingAverageAndPictureNames) {
    EXPECT_EQ(CurvePlot::movingAverage({4, 8, 0, 4}, 2), (std::vector<double>{4, 6, 4, 2}));
    EXPECT_EQ(CurvePlot::movingAverage({4, 8}, 10), (std::vector<double>{4, 6}));
    EXPECT_EQ(CurvePlot::movingAverage({3, 5}, 0), (std::vector<double>{3, 5}));
    EXPECT_TRUE(CurvePlot::wantsPng("a.png"));
    EXPECT_TRUE(CurvePlot::wantsPng("A.Png"));
    EXPECT_FALSE(CurvePlot::wantsPng("png"));
    EXPECT_FALSE(CurvePlot::wantsPng("curve.svg"));
    EXPECT_TRUE(CurvePlot::namesPicture("curve.SVG"));
    EXPECT_FALSE(CurvePlot::namesPicture("-"));
    EXPECT_FALSE(CurvePlot::namesPicture("curve.svg.gz"));
}

}  // namespace
}  // namespace stakka
