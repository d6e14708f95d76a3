// Every run.json and summary of a test build says truly where it came from: this build's version,
// compiler and build type, the commit of the checkout it was built from, and the command line.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/TrainTestSupport.h"

namespace stakka::testing {
namespace {

// The output of a git command in the checkout the test was built from; none when it fails
// (outside a checkout, or without git).
std::optional<std::string> gitSays(const std::string& arguments) {
    const std::string command =
        std::string("git -C '") + STAKKA_SOURCE_DIR + "' " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    if (pclose(pipe.release()) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class TrainProvenanceTest : public TrainTest {};

TEST_F(TrainProvenanceTest, RecordsAndSummariesNameTheBuildAndTheCommandLine) {
    const fs::path out = directory / "my runs";
    const std::vector<std::string> arguments{
        "train",          "--seeds", "1-2",   "--explore-games", "2",
        "--greedy-games", "1",       "--out", out.string()};
    ASSERT_EQ(run(arguments), 0) << err();
    const std::string expectedLine = std::string(STAKKA_PROGRAM) +
                                     " train --seeds 1-2 --explore-games 2 --greedy-games 1 " +
                                     "--out '" + out.string() + "'";
    const auto check = [&](const nlohmann::json& provenance, const std::string& where) {
        EXPECT_EQ(provenance.at("version"), STAKKA_VERSION) << where;
        EXPECT_EQ(provenance.at("compiler"), STAKKA_EXPECTED_COMPILER) << where;
        EXPECT_EQ(provenance.at("build_type"), STAKKA_EXPECTED_BUILD_TYPE) << where;
        EXPECT_EQ(provenance.at("command_line"), expectedLine) << where;
        const std::string commit = provenance.at("commit");
        // Built from a checkout: a commit of it (HEAD when nothing was committed since the build),
        // marked when files differed from it at build time.
        if (!gitSays("rev-parse --verify HEAD")) {
            EXPECT_EQ(commit, "unknown") << where;
        } else {
            std::string hash = commit;
            if (hash.size() > 6 && hash.substr(hash.size() - 6) == "-dirty")
                hash.resize(hash.size() - 6);
            EXPECT_EQ(hash.size(), 40u) << where << ": " << commit;
            EXPECT_TRUE(gitSays("cat-file -e " + hash + "^{commit}")) << where << ": " << commit;
        }
    };
    for (const char* seed : {"seed-1", "seed-2"}) {
        check(nlohmann::json::parse(read(out / seed / "run.json")).at("provenance"), seed);
    }
    // summary.csv: the provenance closes the header and every row (the line holds no comma, so
    // it stands unquoted).
    std::istringstream csv(read(out / "summary.csv"));
    std::string header;
    std::string row;
    std::getline(csv, header);
    std::getline(csv, row);
    const std::string columns = ",stakka_version,commit,compiler,build_type,command_line";
    EXPECT_EQ(header.substr(header.size() - columns.size()), columns);
    EXPECT_NE(row.find(std::string(",") + STAKKA_EXPECTED_COMPILER + "," +
                       STAKKA_EXPECTED_BUILD_TYPE + "," + expectedLine),
              std::string::npos)
        << row;
    // A summary written by curve names curve's command line.
    const fs::path summary = directory / "summary.json";
    ASSERT_EQ(run({"curve", out.string(), "--summary", summary.string(), "-o",
                   (directory / "c.svg").string()}),
              0)
        << err();
    const auto json = nlohmann::json::parse(read(summary));
    EXPECT_EQ(json.at("provenance").at("command_line"),
              std::string(STAKKA_PROGRAM) + " curve '" + out.string() + "' --summary " +
                  summary.string() + " -o " + (directory / "c.svg").string());
    EXPECT_EQ(json.at("provenance").at("compiler"), STAKKA_EXPECTED_COMPILER);
}

}  // namespace
}  // namespace stakka::testing
