// The extension module _stakka behind the Python package stakka: the game as an environment, many
// games stepped at once, and the helpers the package wraps. Everything that runs per step is built
// in C++ with numpy's own C interface, so a step from Python costs little more than the call. Each
// topic has its own source: the numpy helpers, the environment, the batch, the analysis and the
// training run.
#include "AnalysisBinding.h"
#include "EnvBinding.h"
#include "NumpyHelpers.h"
#include "TrainingBinding.h"
#include "VectorBinding.h"

PYBIND11_MODULE(_stakka, m) {
    using namespace stakka::binding;
    m.doc() = "The engine behind the stakka package.";
    m.attr("__version__") = STAKKA_VERSION;
    initNumpy(m);
    initEnv(m);
    initVectorEnv(m);
    initAnalysis(m);
    initTraining(m);
}
