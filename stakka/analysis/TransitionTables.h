// The transition tables of wells by width, each played through the engine the first time it is
// asked for and kept as long as the store lives: for a program that evaluates many policies of
// the same wells (the Python module keeps one store for the life of the process; the widest
// well's table takes about 1.6 GB). Safe to use from several threads at once; the tables
// themselves are only read.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class TransitionTables {
  public:
    // A store whose tables are built on the given threads (0: the machine's processors).
    explicit TransitionTables(int threads = 0) : buildThreads(threads) {}
    TransitionTables(const TransitionTables&) = delete;
    TransitionTables& operator=(const TransitionTables&) = delete;

    // The table of a well width columns wide, built on the first call for that width. Throws
    // std::invalid_argument for a width outside ContourStakka::MINFULLWIDTH to MAXFULLWIDTH.
    const TransitionTable& of(int width);

    // The store of the process, for the faces that evaluate on request; never destroyed.
    static TransitionTables& shared();

  private:
    const int buildThreads;
    std::mutex lock;
    // By width, each built once; guarded by lock.
    std::map<int, std::unique_ptr<const TransitionTable>> tables;
};

}  // namespace stakka
