// The width of the well whose optimum a configuration of training runs is compared with: that of
// its evaluation games (the recorded eval_width, 0 standing for the run's own width) when it has
// evaluation games, otherwise its recorded width, otherwise the built game's 6 columns.
#pragma once

#include <optional>

#include "stakka/analysis/ExperimentReader.h"

namespace stakka {

class ComparedWidth {
  public:
    // None when a recorded width is no width of the engine (a hand-edited record).
    static std::optional<int> of(const Configuration& configuration);
};

}  // namespace stakka
