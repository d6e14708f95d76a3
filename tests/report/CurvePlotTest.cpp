// The picture files: SVG parsed as XML, PNG checked by its signature, and the failures that must
// come back as messages instead of ending the process.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "stakka/report/CurvePlot.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

namespace fs = std::filesystem;

// Checks CurvePlot from the outside: most tests hand write() two synthetic runs and then inspect
// the file it left or the message it returned. The fixture supplies the runs, the reference lines
// and a scratch directory for each test. An SVG is loaded back with tinyxml2 and walked by the two
// recursive helpers, a PNG is judged by its first bytes. In write()'s result an empty optional
// means success and a string is the reason for failure. The averaging and file-name helpers are
// tested without the fixture.
class CurvePlotTest : public ::testing::Test {
  protected:
    // Builds falling curves by integer division: game 1 scores 3000 / 3 + 0 + 1 = 1001 in the
    // first run and game 200 scores 14 + 0 + 4 = 18. The second run lies 40 higher throughout, so
    // the two curves differ.
    void SetUp() override {
        for (int r = 0; r < 2; ++r) {
            ScoreRun run;
            for (int g = 1; g <= 200; ++g) {
                run.games.push_back(
                    {.game = g, .score = 3000 / (g + 2) + 40 * r + g % 7, .line = g});
            }
            runs.push_back(run);
        }
    }
    testing::ScratchDirectory scratch;
    // Initialised from scratch, so it has to stay declared after it: members are constructed in
    // declaration order.
    const fs::path directory = scratch.path;
    std::vector<ScoreRun> runs;
    const std::vector<ReferenceLine> references{
        {"optimum", 20.0}, {"fewest rows now", 400.0}, {"random", 900.0}};
};

// Counts descendants at any depth by recursion; the element passed in is not counted itself.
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
            // Text nested inside a text element joins its parent's line, since the line end
            // follows only an element named "text". The breaks also keep a label from being
            // matched across two neighbouring text elements.
            out += allText(child);
            out += std::string(child->Name()) == "text" ? "\n" : "";
        }
    }
    return out;
}

TEST_F(CurvePlotTest, SvgIsWellFormedAndCarriesTheCurveAndItsLabels) {
    const fs::path file = directory / "curve.svg";
    const auto error = CurvePlot::write(file.string(), runs, references, CurvePlot::Settings{});
    // The message is streamed only when the assertion fails, that is when error holds a value, so
    // the dereference is valid.
    ASSERT_FALSE(error.has_value()) << *error;

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(file.string().c_str()), tinyxml2::XML_SUCCESS)
        << document.ErrorStr();
    const tinyxml2::XMLElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "svg");
    // Either element may carry the curve, so the sum is tested and not one of the two.
    EXPECT_GT(countElements(root, "polyline") + countElements(root, "path"), 0);

    const std::string text = allText(root);
    // "run 2" appears only if the second run is labelled too, and "moving mean of 10" ties the
    // test to the window that default Settings give.
    for (const char* label : {"exploring ends", "fewest rows now", "run 2", "moving mean of 10"}) {
        EXPECT_NE(text.find(label), std::string::npos) << label;
    }
}

TEST_F(CurvePlotTest, NameEndingInPngGivesAPngFile) {
    // The upper-case ending checks that the format is chosen without regard to case.
    const fs::path file = directory / "curve.PNG";
    const auto error = CurvePlot::write(file.string(), runs, references, CurvePlot::Settings{});
    ASSERT_FALSE(error.has_value()) << *error;
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // The array has no terminating zero, so the length is given. A file shorter than 8 bytes
    // leaves zeros at the end and fails the comparison.
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(CurvePlotTest, UnwritableFileAndEmptyLogComeBackAsMessages) {
    // The folder "missing" is not created, so the file cannot be opened for writing.
    const auto unwritable = CurvePlot::write((directory / "missing" / "curve.svg").string(), runs,
                                             references, CurvePlot::Settings{});
    ASSERT_TRUE(unwritable.has_value());
    EXPECT_NE(unwritable->find("cannot write"), std::string::npos);

    // The list holds one run without games, which is a different input from a list without runs.
    const auto empty =
        CurvePlot::write((directory / "empty.svg").string(), {ScoreRun{}}, references, {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_NE(empty->find("no game"), std::string::npos);
    EXPECT_FALSE(fs::exists(directory / "empty.svg"));
}

TEST(CurvePlotHelpersTest, MovingAverageAndPngNames) {
    // The window trails: the third value is (8 + 0) / 2 = 4. At the start it covers only the
    // values there are, so a window of 10 over {4, 8} gives 4 and then (4 + 8) / 2 = 6. A window
    // of 0 returns the input unchanged.
    EXPECT_EQ(CurvePlot::movingAverage({4, 8, 0, 4}, 2), (std::vector<double>{4, 6, 4, 2}));
    EXPECT_EQ(CurvePlot::movingAverage({4, 8}, 10), (std::vector<double>{4, 6}));
    EXPECT_EQ(CurvePlot::movingAverage({3, 5}, 0), (std::vector<double>{3, 5}));
    EXPECT_TRUE(CurvePlot::wantsPng("a.png"));
    EXPECT_TRUE(CurvePlot::wantsPng("A.Png"));
    // A bare "png" has no dot and so is a name, not an ending.
    EXPECT_FALSE(CurvePlot::wantsPng("png"));
    EXPECT_FALSE(CurvePlot::wantsPng("curve.svg"));
}

}  // namespace
}  // namespace stakka
