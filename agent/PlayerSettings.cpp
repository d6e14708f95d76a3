// Range checks and names of the player's settings.
#include "stakka/agent/PlayerSettings.h"

#include <cmath>

namespace stakka {

std::optional<std::string> PlayerSettings::problem() const {
    // Written so that NaN fails the test as well.
    if (!(alpha >= 0.0 && alpha <= 1.0)) return "alpha must be a number from 0 to 1";
    if (!(gamma >= 0.0 && gamma <= 1.0)) return "gamma must be a number from 0 to 1";
    if (exploreOdds < 1) return "explore odds must be a whole number of at least 1";
    return std::nullopt;
}

std::string_view PlayerSettings::selectionName(Selection selection) {
    return selection == Selection::softMax ? "softmax" : "greedy";
}

std::optional<PlayerSettings::Selection> PlayerSettings::selectionFromName(std::string_view name) {
    if (name == "greedy") return Selection::greedy;
    if (name == "softmax") return Selection::softMax;
    return std::nullopt;
}

}  // namespace stakka
