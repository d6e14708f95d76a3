// Range checks and names of the player's settings; the ranges are the setting descriptors'.
#include "stakka/agent/PlayerSettings.h"

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/agent/TrainingRun.h"

namespace stakka {

std::optional<std::string> PlayerSettings::problem() const {
    // The script's settings around these are the defaults, which are valid.
    TrainingRun::Settings run;
    run.player = *this;
    return run.rangeProblem();
}

std::string_view PlayerSettings::selectionName(Selection selection) {
    return SELECTION_NAMES[static_cast<std::size_t>(selection)];
}

std::optional<PlayerSettings::Selection> PlayerSettings::selectionFromName(std::string_view name) {
    for (std::size_t i = 0; i < SELECTION_NAMES.size(); ++i) {
        if (name == SELECTION_NAMES[i]) return static_cast<Selection>(i);
    }
    return std::nullopt;
}

}  // namespace stakka
