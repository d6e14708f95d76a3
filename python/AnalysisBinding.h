// The exact analysis of the game as Python asks for it: the optimum and its tables, the exact
// figures of a policy or of a value table's frozen policy, and the player's own candidates.
#pragma once

#include "NumpyHelpers.h"

namespace stakka::binding {

// Adds _piece_cells, _optimum, _evaluate, _evaluate_table and _player_candidates.
void initAnalysis(py::module_& m);

}  // namespace stakka::binding
