// The transition tables of wells by width, each played through the engine the first time it is
// asked for and kept as long as the store lives: for a program that evaluates many policies of
// the same wells (the Python module keeps one store for the life of the process; the widest
// well's table takes about 1.6 GB). Safe to use from several threads at once; the tables
// themselves are only read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class TransitionTables {
  public:
    // A store whose tables are built on the given threads (0: the machine's processors).
    explicit TransitionTables(int threads = 0) : buildThreads(threads) {}
    TransitionTables(const TransitionTables&) = delete;
    TransitionTables& operator=(const TransitionTables&) = delete;

    // The table of a well width columns wide, built (by build) on the first call for that width.
    // Throws std::invalid_argument for a width outside ContourStakka::MINFULLWIDTH to
    // MAXFULLWIDTH, and what build throws.
    const TransitionTable& of(int width);

    // The most bytes the table of a well width columns wide and its exact solution hold at once:
    // the table as it is built (room for every candidate of every board code and piece) and the
    // solver's arrays over every candidate. An upper bound: the table keeps fewer candidates and
    // the solver walks only the codes it reaches. 0 for a width outside the engine's range.
    static std::uint64_t bytesNeeded(int width);
    // Why the exact analysis of a well width columns wide, with the table of a narrower
    // codedWidth when one is given (what rates a value table of that coded width by sub-wells),
    // cannot be held in the memory this process may still take (availableMemoryBytes, as the
    // value tables are checked): one line naming the width and both figures. None when it fits.
    static std::optional<std::string> memoryProblem(int width,
                                                    std::optional<int> codedWidth = std::nullopt);
    // The same against the given bytes of memory still free (none: not known, no limit).
    static std::optional<std::string> memoryProblem(int width, std::optional<int> codedWidth,
                                                    std::optional<std::uint64_t> memoryFree);
    // The table of a well width columns wide, played through the engine on threads threads (0:
    // the machine's processors) once memoryProblem has passed. Throws std::runtime_error with
    // memoryProblem's line when it has not, or a similar line when an allocation fails all the
    // same, and std::invalid_argument for a width outside the engine's range.
    static TransitionTable build(int width, int threads);

    // The store of the process, for the faces that evaluate on request; never destroyed.
    static TransitionTables& shared();

  private:
    const int buildThreads;
    std::mutex lock;
    // By width, each built once; guarded by lock.
    std::map<int, std::unique_ptr<const TransitionTable>> tables;
};

}  // namespace stakka
