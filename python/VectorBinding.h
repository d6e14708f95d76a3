// Many games stepped at once: the class VectorEnvCore behind stakka.VectorEnv, with Gymnasium's
// vector outputs built straight into numpy arrays.
#pragma once

#include "NumpyHelpers.h"

namespace stakka::binding {

// Adds GAMES_PER_THREAD and the class VectorEnvCore.
void initVectorEnv(py::module_& m);

}  // namespace stakka::binding
