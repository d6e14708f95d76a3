// A trained seed's folder copied under names that only start like a seed's (seed-003, seed-3x,
// seed-+3): every reader of a results folder, curve, evaluate and a resumed train, sees the one
// seed that train wrote, once, and leaves the copies alone.
#include <algorithm>

#include "cli/TrainTestSupport.h"

namespace stakka::testing {
namespace {

class SeedFolderNamesTest : public TrainTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(run({"train", "--seed", "3", "--explore-games", "3", "--greedy-games", "1",
                       "--eval-games", "1", "--save-tables", "--out", folder.string()}),
                  0)
            << err();
        for (const std::string& copy : COPIES) fs::copy(folder / "seed-3", folder / copy);
    }
    static std::vector<std::vector<std::string>> csvRows(const std::string& text) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            rows.emplace_back();
            for (std::string field; std::getline(fields, field, ',');) rows.back().push_back(field);
        }
        return rows;
    }
    static std::size_t column(const std::vector<std::string>& heading, const std::string& name) {
        return static_cast<std::size_t>(std::find(heading.begin(), heading.end(), name) -
                                        heading.begin());
    }
    static const std::vector<std::string> COPIES;
    const fs::path folder = directory / "run";
};
const std::vector<std::string> SeedFolderNamesTest::COPIES{"seed-003", "seed-3x", "seed-+3"};

TEST_F(SeedFolderNamesTest, EveryReaderSeesTheOneSeedTrainWrote) {
    const std::string picture = (directory / "curve.svg").string();
    const std::string summary = (directory / "summary.csv").string();
    // The training folder, and its seed folders alone (as a folder of seed folders is read).
    for (const bool withScores : {true, false}) {
        if (!withScores) fs::rename(folder / "scores.csv", directory / "scores.csv");
        ASSERT_EQ(run({"curve", folder.string(), "-o", picture, "--summary", summary}), 0)
            << withScores << err();
        EXPECT_EQ(err(), "") << withScores;
        // Every phase row: one seed, from the file train wrote.
        const fs::path source = withScores ? folder / "scores.csv" : folder / "seed-3";
        const auto rows = csvRows(read(summary));
        ASSERT_EQ(rows.size(), 4u) << read(summary);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].at(column(rows[0], "source")), source.string());
            EXPECT_EQ(rows[i].at(column(rows[0], "seeds")), "1");
        }
    }
    fs::rename(directory / "scores.csv", folder / "scores.csv");

    ASSERT_EQ(run({"evaluate", folder.string()}), 0) << err();
    EXPECT_EQ(err(), "");
    EXPECT_NE(out().find((folder / "seed-3" / "table.bin").string()), std::string::npos) << out();
    for (const std::string& copy : COPIES) {
        EXPECT_EQ(out().find(copy), std::string::npos) << copy << "\n" << out();
    }

    const std::string scores = read(folder / "scores.csv");
    ASSERT_EQ(run({"train", "--seed", "3", "--explore-games", "3", "--greedy-games", "1",
                   "--eval-games", "1", "--save-tables", "--out", folder.string(), "--resume"}),
              0)
        << err();
    EXPECT_NE(out().find("All 1 seed is finished already"), std::string::npos) << out();
    EXPECT_EQ(read(folder / "scores.csv"), scores);
    for (const std::string& copy : COPIES) {
        EXPECT_EQ(read(folder / copy / "run.json"), read(folder / "seed-3" / "run.json")) << copy;
    }
}

}  // namespace
}  // namespace stakka::testing
