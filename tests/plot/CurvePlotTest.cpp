// The picture files: SVG parsed as XML, PNG checked by its signature, names that must reach the
// disk exactly as given, and the failures that come back as messages instead of ending the
// process or leaving a cut-off file: a full device, a file-size limit, an unwritable folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    std::optional<std::string> write(const fs::path& file) const {
        return CurvePlot::write(file.string(), series, references, CurvePlot::Settings{});
    }
    static std::string contents(const fs::path& file) { return testing::fileText(file); }

    testing::ScratchDirectory scratch;
    const fs::path directory = scratch.path;
    std::vector<CurveSeries> series;
    // The first reference lies within reach of the curves, the last far above them.
    const std::vector<ReferenceLine> references{
        {"optimum 380.0", 380.0}, {"fewest rows now 900.0", 900.0}, {"random 9000.0", 9000.0}};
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
         {"exploring ends", "gamma 0.95: mean of 3 seeds", "gamma 0.8: single games",
          "evaluation game", "training game", "optimum 380.0", "random 9000.0: above the axis",
          "moving mean of 10"}) {
        EXPECT_NE(text.find(label), std::string::npos) << label;
    }
    // The reference within reach is drawn as a line, so it is not marked off the axis.
    EXPECT_EQ(text.find("optimum 380.0: "), std::string::npos);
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
