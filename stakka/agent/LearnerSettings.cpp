// The exploring schedule and the checks of the learners' settings.
#include "stakka/agent/LearnerSettings.h"

#include <algorithm>

namespace stakka {

// With the defaults and 1000 exploring games the span is 750: game 375 gives 0.3, game 750 and
// later give 0.
double LearnerSettings::exploreChance(int game, int exploreGames) const {
    const double span = exploreFraction * static_cast<double>(exploreGames);
    // A span of 0 leaves here, before the division by it.
    if (span <= 0.0 || static_cast<double>(game) >= span) return exploreEnd;
    const double done = static_cast<double>(game) / span;
    return std::clamp(exploreStart + (exploreEnd - exploreStart) * done, 0.0, 1.0);
}

std::optional<std::string> LearnerSettings::problem() const {
    // The default decay is 30, so setting the step alone to 0 is refused too.
    if (step == 0.0 && stepDecay != 0.0)
        return "a step of 0 learns nothing, so it takes no step decay: give --step-decay 0 with "
               "--step 0";
    return std::nullopt;
}

std::string_view LearnerSettings::learnerName(Learner learner) {
    // The enum value is the index, so LEARNER_NAMES must keep the order of Learner;
    // learnerFromName relies on it too.
    return LEARNER_NAMES[static_cast<std::size_t>(learner)];
}

std::optional<LearnerSettings::Learner> LearnerSettings::learnerFromName(std::string_view name) {
    for (std::size_t i = 0; i < LEARNER_NAMES.size(); ++i) {
        if (name == LEARNER_NAMES[i]) return static_cast<Learner>(i);
    }
    return std::nullopt;
}

}  // namespace stakka
