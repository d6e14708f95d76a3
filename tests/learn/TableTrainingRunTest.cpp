// The training script on the table: a learner that cannot learn keeps its first policy, whose
// exact score the run's final table keeps; the saved table's bytes read back.
#include <gtest/gtest.h>

#include <cstring>

#include "stakka/analysis/GameAnalysis.h"
#include "stakka/learn/LearnerCatalog.h"
#include "stakka/learn/NpyFile.h"
#include "stakka/learn/TableTrainingRun.h"

namespace stakka {
namespace {

// Trains table learners through LearnerCatalog and checks what the run leaves behind: its values,
// its greedy policy and its encoded table. The analysis is built on first use and then shared,
// since both training tests take their transition table from it and the first also scores policies
// on it. The path runs from settings to a run, through play, to the values, which are turned back
// into a policy or into .npy bytes and decoded again. The last test needs no learner and checks
// the file format alone.
const GameAnalysis& analysis() {
    static const GameAnalysis built(GameAnalysis::settingsFor(6), 6);
    return built;
}

TEST(TableTrainingRunTest, AStepOfZeroKeepsTheFirstPolicyAndItsExactScore) {
    for (const auto learner :
         {LearnerSettings::Learner::differentialTd, LearnerSettings::Learner::afterstateTd,
          LearnerSettings::Learner::qLearning, LearnerSettings::Learner::expectedSarsa}) {
        TrainingRun::Settings settings;
        settings.seed = 12;
        settings.learner.learner = learner;
        // With no step and no decay an update adds nothing, so the random start values must still
        // stand after the last game.
        settings.learner.step = 0.0;
        settings.learner.stepDecay = 0.0;
        settings.learner.initial = LearnerSettings::Initial::random;
        settings.exploreGames = 2;
        settings.greedyGames = 1;
        const auto name = LearnerSettings::learnerName(learner);
        // This learner is separate from the one inside the run. Both start from the same table
        // only because they share the settings, seed included.
        const Policy first = LearnerCatalog::make(settings, analysis().table())->greedyPolicy();
        const auto run = LearnerCatalog::makeRun(settings, analysis().table());
        // One entry for each game, exploring and greedy together: 2 + 1 = 3.
        ASSERT_EQ(run->play({}).size(), 3u) << name;
        const Policy last =
            LearnerCatalog::greedyPolicy(settings, analysis().table(), run->values());
        for (int code = 0; code < analysis().table().codes(); ++code) {
            for (int piece = 0; piece < analysis().table().types(); ++piece)
                ASSERT_EQ(last.choice(code, piece), first.choice(code, piece)) << name;
        }
        // Equal choices go through the same calculation, so the scores are compared without a
        // tolerance.
        EXPECT_EQ(analysis().evaluate(last).horizonScore, analysis().evaluate(first).horizonScore)
            << name;
    }
}

TEST(TableTrainingRunTest, TheSavedTableReadsBackAsItsLearnersShapeAndValues) {
    TrainingRun::Settings settings;
    settings.seed = 3;
    settings.learner.learner = LearnerSettings::Learner::qLearning;
    settings.exploreGames = 1;
    settings.greedyGames = 0;
    const auto run = LearnerCatalog::makeRun(settings, analysis().table());
    (void)run->play({});
    EXPECT_EQ(run->tableName(), "table.npy");
    const std::string bytes = run->encodedTable();
    std::string problem;
    const auto read = NpyFile::decode(bytes, problem);
    ASSERT_TRUE(read) << problem;
    // 4096 * 5 * 4 * 6 gives 491520 values in the table.
    const std::vector<std::int64_t> shape{4096, 5, 4, 6};
    EXPECT_EQ(read->shape, shape);
    // The sizes must agree first, or the byte comparison below could read past the shorter buffer.
    ASSERT_EQ(read->values.size(), run->values().size());
    // Comparing bytes is stricter than comparing doubles: it tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(read->values.data(), run->values().data(),
                          read->values.size() * sizeof(double)),
              0);
    EXPECT_FALSE(LearnerCatalog::tableProblem(settings, read->shape, read->values));
    // Another learner's shape is refused with a line that names both.
    settings.learner.learner = LearnerSettings::Learner::afterstateTd;
    const auto refused = LearnerCatalog::tableProblem(settings, read->shape, read->values);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("afterstate-td's (4096,)"), std::string::npos) << *refused;
}

TEST(TableTrainingRunTest, TheNpyHeaderIsNumpysOwnAndBadFilesAreRefused) {
    const std::vector<std::int64_t> shape{3};
    const std::vector<double> values{1.0, -2.5, 0.125};
    const std::string bytes = NpyFile::encode(shape, values);
    // Three doubles take 24 bytes, so what remains is the header with its padding.
    ASSERT_EQ((bytes.size() - 24) % 64, 0u) << "the data starts at a multiple of 64 bytes";
    // The length 8 is given because the literal holds a zero byte, at which the string would
    // otherwise end.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    const std::string dictionary = "{'descr': '<f8', 'fortran_order': False, 'shape': (3,), }";
    // The dictionary starts at byte 10, after 8 bytes of magic and version and 2 bytes of header
    // length.
    EXPECT_EQ(bytes.substr(10, dictionary.size()), dictionary);
    EXPECT_EQ(bytes[bytes.size() - 25], '\n');
    std::string problem;
    // Each bad file is paired with a part of the message it must give. The second lacks its last
    // double, so two values stand against a shape of three.
    for (const auto& [bad, why] : std::vector<std::pair<std::string, std::string>>{
             {"not numpy", "not a .npy file"},
             {bytes.substr(0, bytes.size() - 8), "is not its shape's"},
             {[&] {
                  std::string other = bytes;
                  other.replace(other.find("<f8"), 3, "<f4");
                  return other;
              }(),
              "float64"},
             {[&] {
                  // The space after True keeps the header's length, so the order flag is the only
                  // thing that differs.
                  std::string other = bytes;
                  other.replace(other.find("False"), 5, "True ");
                  return other;
              }(),
              "Fortran"}}) {
        EXPECT_FALSE(NpyFile::decode(bad, problem)) << why;
        EXPECT_NE(problem.find(why), std::string::npos) << problem;
    }
}

}  // namespace
}  // namespace stakka
