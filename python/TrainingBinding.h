// The project's learning player as Python runs it: one seeded training run with its settings as
// keywords, and the settings' keywords with the library's defaults.
#pragma once

#include "NumpyHelpers.h"

namespace stakka::binding {

// Adds SETTINGS and _train.
void initTraining(py::module_& m);

}  // namespace stakka::binding
