// `stakka sweep`: a grid of training configurations (SweepGrid), each point trained as `stakka
// train` trains it into a folder of its own under --out, the points run as child processes on the
// machine's processors with one progress display for the whole grid; --resume continues a stopped
// or killed grid, and --print-slurm prints the same grid as a Slurm job array whose task K runs
// point K (--point K) exactly as the local run does.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stakka/cli/Command.h"
#include "stakka/experiment/GridRun.h"
#include "stakka/experiment/SweepGrid.h"

namespace stakka {

class SweepCommand : public Command {
  public:
    explicit SweepCommand(CLI::App& program);
    int run() override;

  private:
    // The grid and the base settings, checked; a refusal line otherwise.
    std::optional<SweepGrid> readGrid(std::string& problem) const;
    // The flags every point gets: the base settings given, --exact-eval, --save-tables.
    std::vector<std::string> commonArguments() const;
    // The Slurm job script of this grid.
    std::string slurmScript(const SweepGrid& grid) const;
    // A refusal of --out when it holds files and the grid does not resume.
    std::optional<std::string> outProblem() const;
    // One `stakka train` task per point run (every point, or --point's), in the grid's order.
    struct PointTask {
        GridRun::Task task;
        std::size_t point = 0;  // 0-based, in the grid
    };
    std::vector<PointTask> tasksOf(const SweepGrid& grid) const;
    // Runs the tasks with the progress line and a line per finished point; the exit status.
    int play(const std::filesystem::path& program, int processors, const SweepGrid& grid,
             const std::vector<PointTask>& tasks) const;

    std::vector<std::string> axes;
    std::string gridFile;
    std::string seeds;
    std::string jobs;
    std::string out;
    bool resume = false;
    bool printSlurm = false;
    std::size_t point = 0;  // 1-based; 0: every point
    bool exactEval = false;
    bool saveTables = false;
    // The text of each setting's flag, in the order of SettingDescriptor::all(); empty: not given.
    std::vector<std::string> settingTexts;
};

}  // namespace stakka
