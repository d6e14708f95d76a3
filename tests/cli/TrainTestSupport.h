// What the tests of `stakka train` share: a scratch folder per test, the program run with an
// argument list (no shell between), and readers for the files a training run leaves behind.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "stakka/experiment/RunRecord.h"
#include "support/ScratchDirectory.h"

namespace stakka::testing {

namespace fs = std::filesystem;

// One line of scores.csv.
struct ScoreLine {
    std::string seed;
    int game = 0;
    std::string phase;
    int score = 0;
    friend bool operator==(const ScoreLine&, const ScoreLine&) = default;
};

class TrainTest : public ::testing::Test {
  protected:
    // Starts the program with the arguments, standard output and error going to out.txt and
    // err.txt in the scratch folder and standard input from /dev/null.
    pid_t start(const std::vector<std::string>& arguments) const {
        const std::string outPath = (directory / "out.txt").string();
        const std::string errPath = (directory / "err.txt").string();
        std::vector<std::string> words{STAKKA_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            if (fileSizeLimit) {
                // A write past the limit then fails as on a full disk.
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{*fileSizeLimit, *fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return child;
    }
    // The exit status, or 128 + the signal that ended the process.
    static int wait(pid_t child) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int run(const std::vector<std::string>& arguments) const { return wait(start(arguments)); }

    static std::string read(const fs::path& path) { return fileText(path); }
    // The run record of a seed's folder, as the readers of training folders see it.
    static std::optional<RunRecord> record(const fs::path& seedFolder) {
        std::string problem;
        auto parsed = RunRecord::parse(fileText(seedFolder / "run.json"), problem);
        EXPECT_TRUE(parsed) << seedFolder << ": " << problem;
        return parsed;
    }
    std::string err() const { return read(directory / "err.txt"); }
    std::string out() const { return read(directory / "out.txt"); }

    // The lines of scores.csv after its header, which must be "seed,game,phase,score". Every
    // line must be complete: four fields and a newline.
    static std::vector<ScoreLine> scores(const fs::path& file) {
        std::istringstream text(read(file));
        std::string line;
        std::getline(text, line);
        EXPECT_EQ(line, "seed,game,phase,score") << file;
        std::vector<ScoreLine> lines;
        while (std::getline(text, line)) {
            EXPECT_FALSE(text.eof()) << "unfinished last line: " << line;
            std::istringstream fields(line);
            ScoreLine score;
            std::string game;
            std::string points;
            std::getline(fields, score.seed, ',');
            std::getline(fields, game, ',');
            std::getline(fields, score.phase, ',');
            std::getline(fields, points);
            score.game = std::atoi(game.c_str());
            score.score = std::atoi(points.c_str());
            EXPECT_EQ(line, score.seed + "," + std::to_string(score.game) + "," + score.phase +
                                "," + std::to_string(score.score));
            lines.push_back(score);
        }
        return lines;
    }
    static std::vector<ScoreLine> ofSeed(const std::vector<ScoreLine>& lines,
                                         const std::string& seed) {
        std::vector<ScoreLine> picked;
        for (const ScoreLine& line : lines) {
            if (line.seed == seed) picked.push_back(line);
        }
        return picked;
    }

    // The largest file the programs started from now on may write; none: no limit.
    std::optional<rlim_t> fileSizeLimit;
    ScratchDirectory scratch;
    const fs::path directory = scratch.path;
};

}  // namespace stakka::testing
