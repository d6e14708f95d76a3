/*
 * Keeps one process-wide set of object addresses and refuses well widths out of range.
 */
#include "BoundObjects.h"

#include "stakka/game/ContourStakka.h"

namespace stakka::binding {

// Returns a reference, so callers share and change the same set, built at the first call.
std::unordered_set<const void*>& liveObjects() {
    static std::unordered_set<const void*> objects;  // guarded by the GIL
    return objects;
}

// Both bounds are themselves accepted; anything outside raises ValueError in Python.
void checkWidth(int width) {
    if (width < ContourStakka::MINFULLWIDTH || width > ContourStakka::MAXFULLWIDTH)
        throw py::value_error("width must be in " + std::to_string(ContourStakka::MINFULLWIDTH) +
                              ".." + std::to_string(ContourStakka::MAXFULLWIDTH) + ", got " +
                              std::to_string(width));
}

}  // namespace stakka::binding
