// Never part of a build of its own: the layering-guard test builds it and expects it to fail. The
// game layer sees its own headers and those of what it links, and nothing above it, so the include
// of a header of the player's layer names no file it can find.
#include "stakka/agent/PlayerSettings.h"
#include "stakka/game/BoardGeometry.h"

namespace stakka {

int upwardIncludeProbe() { return BoardGeometry().WIDTH; }

}  // namespace stakka
