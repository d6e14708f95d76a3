// The results folder held by its descriptor: a run whose folder is renamed under it (mv x y;
// mkdir x) keeps writing into the folder it claimed, removes only its own lock, and can tell that
// the name no longer leads to its results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "stakka/experiment/ResultsFolder.h"
#include "stakka/experiment/ResultsLayout.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

namespace fs = std::filesystem;

TEST(ResultsFolderTest, AFolderRenamedDuringTheRunKeepsItsResultsAndOnlyItsLockGoes) {
    const testing::ScratchDirectory scratch;
    const fs::path x = scratch.path / "x";
    const fs::path y = scratch.path / "y";
    auto first = std::make_unique<ResultsFolder>(x);
    ASSERT_EQ(first->claim(false), std::nullopt);
    EXPECT_EQ(first->moved(), std::nullopt);
    EXPECT_EQ(first->named(first->held() / "seed-1" / "run.json"),
              (x / "seed-1" / "run.json").string());

    fs::rename(x, y);
    fs::create_directory(x);
    EXPECT_NE(first->moved(), std::nullopt);
    // Written through the folder held: into the folder it claimed, now named y.
    std::ofstream(first->held() / "scores.csv") << "first\n";
    EXPECT_TRUE(fs::exists(y / "scores.csv"));
    EXPECT_FALSE(fs::exists(x / "scores.csv"));

    // A second run takes the new folder of the old name; the first one's end leaves its lock.
    ResultsFolder second(x);
    ASSERT_EQ(second.claim(false), std::nullopt);
    first.reset();
    EXPECT_TRUE(fs::exists(x / ResultsLayout::LOCK));
    EXPECT_FALSE(fs::exists(y / ResultsLayout::LOCK));
    ResultsFolder third(x);
    const auto refused = third.claim(true);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("another stakka train is writing into this folder"), std::string::npos)
        << *refused;
}

}  // namespace
}  // namespace stakka
