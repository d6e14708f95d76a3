// The command line as a provenance records it: a line a shell reads back as the same words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stakka/experiment/Provenance.h"

namespace stakka {
namespace {

// Checks the joining and quoting of words against exact strings, then the state that two static
// calls share: recordCommandLine stores the quoted line for the process, and a later
// Provenance::current() carries it.
TEST(ProvenanceTest, WordsAreQuotedWhereAShellWouldReadThemOtherwise) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        const char* line;
    };
    // The literal for it's spells the text 'it'\''s': the quotes close, an escaped quote follows,
    // and they open again. An empty word needs '' or it would vanish from the line.
    const std::vector<Case> cases{
        {"plain words",
         {"stakka", "train", "--seeds", "1-20", "--out", "runs/a=b,c"},
         "stakka train --seeds 1-20 --out runs/a=b,c"},
        {"a space and a dollar",
         {"stakka", "--out", "my runs", "$HOME"},
         "stakka --out 'my runs' '$HOME'"},
        {"a quote inside", {"it's"}, "'it'\\''s'"},
        {"an empty word", {"stakka", ""}, "stakka ''"},
        {"a glob", {"sweep/task-*"}, "'sweep/task-*'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Provenance::commandLineOf(c.words), c.line) << c.name;
}

TEST(ProvenanceTest, TheBuildFiguresAreFilledIn) {
    const Provenance provenance = Provenance::current();
    EXPECT_FALSE(provenance.version.empty());
    EXPECT_FALSE(provenance.commit.empty());
    EXPECT_FALSE(provenance.compiler.empty());
    EXPECT_FALSE(provenance.buildType.empty());
    const char* argv[] = {"stakka", "curve", "a b"};
    // argv has no closing null pointer here, so the count of 3 is what bounds it.
    Provenance::recordCommandLine(3, argv);
    EXPECT_EQ(Provenance::current().commandLine, "stakka curve 'a b'");
}

}  // namespace
}  // namespace stakka
