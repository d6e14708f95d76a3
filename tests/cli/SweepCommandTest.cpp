// `stakka sweep` as a user runs it: a grid's folders are the same files whether the grid runs at
// once, is killed in the middle and resumed, or runs as the Slurm job array it prints (each task
// one point), but for the fields that say when and by which command line a file was written.
#include <signal.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "cli/TrainTestSupport.h"
#include "stakka/experiment/Provenance.h"

namespace stakka::testing {
namespace {

class SweepCommandTest : public TrainTest {
  protected:
    // The games of every seed of grid(): exploring and greedy.
    static constexpr std::size_t GAMES = 40;
    std::vector<std::string> grid(const fs::path& out) const {
        return {"sweep",
                "--grid",
                "gamma=0.5,0.8",
                "--grid",
                "alpha=0.1,0.3",
                "--seeds",
                "1-3",
                "--jobs",
                "4",
                "--explore-games",
                "30",
                "--greedy-games",
                "10",
                "--out",
                out.string()};
    }

    // Every file under root, by its path from root, as text with what differs between runs of
    // the same grid taken out: the folder's own name, the start and wall time and the command
    // line of each record and summary, and the date line of each score-log header.
    static std::string folderText(const fs::path& root) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        const Provenance build = Provenance::current();
        const std::string provenanceTail = "," + build.compiler + "," + build.buildType + ",";
        const std::regex date("^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} .*$");
        std::string text;
        for (const fs::path& file : files) {
            text += "== " + fs::relative(file, root).string() + "\n";
            std::istringstream lines(read(file));
            for (std::string line; std::getline(lines, line);) {
                for (std::size_t at; (at = line.find(root.string())) != std::string::npos;) {
                    line.replace(at, root.string().size(), "OUT");
                }
                if (line.find("\"start_time\"") != std::string::npos ||
                    line.find("\"wall_seconds\"") != std::string::npos ||
                    line.find("\"command_line\"") != std::string::npos ||
                    std::regex_match(line, date)) {
                    continue;
                }
                if (file.filename() == "summary.csv") {
                    const std::size_t tail = line.rfind(provenanceTail);
                    if (tail != std::string::npos) line.resize(tail + provenanceTail.size());
                }
                text += line + "\n";
            }
        }
        return text;
    }

    // Seeds finished under out, over all points.
    static std::size_t finishedGames(const fs::path& out) {
        std::size_t lines = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out, error)) {
            const std::string scores = read(entry.path() / "scores.csv");
            lines += static_cast<std::size_t>(std::count(scores.begin(), scores.end(), '\n'));
        }
        return lines;
    }
    // Whether a run still holds a point's folder (a lock file a killed run left is held by none).
    static bool anyHeld(const fs::path& out) {
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (entry.path().filename() != ".stakka-train.lock") continue;
            const int lock = ::open(entry.path().c_str(), O_RDONLY);
            const bool held = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0;
            if (lock >= 0) ::close(lock);
            if (held) return true;
        }
        return false;
    }
};

TEST_F(SweepCommandTest, LocalKilledAndResumedAndSlurmRunsGiveTheSameFolders) {
    const fs::path local = directory / "local";
    ASSERT_EQ(run(grid(local)), 0) << err();
    EXPECT_NE(out().find("Swept 4 grid points"), std::string::npos) << out();
    for (const char* name : {"gamma=0.5,alpha=0.1", "gamma=0.5,alpha=0.3", "gamma=0.8,alpha=0.1",
                             "gamma=0.8,alpha=0.3"}) {
        EXPECT_EQ(scores(local / name / "scores.csv").size(), 3u * GAMES) << name;
        const auto recorded = record(local / name / "seed-2");
        ASSERT_TRUE(recorded);
        EXPECT_TRUE(recorded->complete);
        EXPECT_EQ(recorded->settings.at("gamma"), name[8] == '5' ? "0.5" : "0.8") << name;
    }
    const std::string expected = folderText(local);

    // Killed (the whole process, at once) once a seed has finished somewhere, then resumed.
    const fs::path killed = directory / "killed";
    const pid_t sweep = start(grid(killed));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finishedGames(killed) < GAMES + 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(sweep, SIGKILL);
    EXPECT_EQ(wait(sweep), 128 + SIGKILL);
    // The points under way stop when the sweep is gone, and let go of their folders.
    while (anyHeld(killed) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(finishedGames(killed), 4u * (3u * GAMES + 1u)) << "killed after the end";
    std::vector<std::string> again = grid(killed);
    again.emplace_back("--resume");
    ASSERT_EQ(run(again), 0) << err();
    EXPECT_EQ(folderText(killed), expected);

    // The Slurm path: the printed job script, its array's tasks one after another.
    const fs::path slurm = directory / "slurm";
    std::vector<std::string> print = grid(slurm);
    print.emplace_back("--print-slurm");
    ASSERT_EQ(run(print), 0) << err();
    const std::string script = out();
    EXPECT_NE(script.find("#SBATCH --array=1-4\n"), std::string::npos) << script;
    EXPECT_NE(script.find("#SBATCH --cpus-per-task=3\n"), std::string::npos) << script;
    EXPECT_FALSE(fs::exists(slurm));
    std::ofstream(directory / "job.sh") << script;
    for (int task = 1; task <= 4; ++task) {
        const std::string command = "cd '" + directory.string() +
                                    "' && SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                                    " SLURM_CPUS_PER_TASK=2 bash job.sh > task.txt 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << read(directory / "task.txt");
    }
    EXPECT_EQ(folderText(slurm), expected);
}

TEST_F(SweepCommandTest, BadGridsAndFoldersAreRefusedBeforeAnythingRuns) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::string out = (directory / "grid").string();
    fs::create_directories(directory / "full");
    std::ofstream(directory / "full" / "note.txt") << "mine\n";
    const std::vector<Case> cases{
        {"no grid", {"sweep", "--seeds", "2", "--out", out}, "--grid axes or as one --grid-file"},
        {"a bad axis",
         {"sweep", "--grid", "gamma=2", "--seeds", "2", "--out", out},
         "--grid \"gamma=2\": \"2\": gamma must be"},
        {"no seeds", {"sweep", "--grid", "gamma=0.5", "--out", out}, "--seeds:"},
        {"bad seeds",
         {"sweep", "--grid", "gamma=0.5", "--seeds", "3-1", "--out", out},
         "--seeds 3-1:"},
        {"a setting twice",
         {"sweep", "--grid", "gamma=0.5", "--gamma", "0.8", "--seeds", "2", "--out", out},
         "--gamma: the grid sets gamma already"},
        {"a bad base setting",
         {"sweep", "--grid", "gamma=0.5", "--alpha", "7", "--seeds", "2", "--out", out},
         "--alpha 7: alpha must be"},
        {"a point past the grid",
         {"sweep", "--grid", "gamma=0.5", "--seeds", "2", "--point", "2", "--out", out},
         "--point 2: the grid has 1 point"},
        {"a folder with files",
         {"sweep", "--grid", "gamma=0.5", "--seeds", "2", "--out", (directory / "full").string()},
         "already holds files"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.arguments), 2) << c.name;
        EXPECT_NE(err().find(c.message), std::string::npos) << c.name << ": " << err();
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
}

TEST_F(SweepCommandTest, APointThatFailsIsNamedAndTheOthersFinish) {
    // A coded width above the well's is refused by train for that point alone.
    const fs::path out = directory / "grid";
    ASSERT_EQ(run({"sweep", "--grid", "coded-width=6,7", "--seeds", "1", "--explore-games", "2",
                   "--greedy-games", "1", "--out", out.string()}),
              2);
    EXPECT_NE(err().find("point 2/2 (coded_width=7) ended with status 2"), std::string::npos)
        << err();
    EXPECT_NE(err().find("--coded-width"), std::string::npos) << err();
    EXPECT_EQ(scores(out / "coded_width=6" / "scores.csv").size(), 3u);
}

}  // namespace
}  // namespace stakka::testing
