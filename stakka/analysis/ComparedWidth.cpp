// The recorded settings are read as the run record wrote them: whole numbers as text.
#include "stakka/analysis/ComparedWidth.h"

#include <algorithm>
#include <string>

#include "stakka/game/ContourStakka.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// The recorded value of a width setting: none for a missing key, 0 for "0", -1 for a value that
// is neither 0 nor a width of the engine.
std::optional<int> recorded(const Configuration& configuration, const std::string& key) {
    const auto found = configuration.settings.find(key);
    if (found == configuration.settings.end()) return std::nullopt;
    const std::optional<int> number = parseNumber<int>(found->second);
    if (!number) return -1;
    const int width = *number;
    if (width == 0) return 0;
    return width >= ContourStakka::MINFULLWIDTH && width <= ContourStakka::MAXFULLWIDTH ? width
                                                                                        : -1;
}

bool hasEvaluationGames(const Configuration& configuration) {
    return std::any_of(
        configuration.seeds.begin(), configuration.seeds.end(), [](const auto& seed) {
            return std::any_of(seed.games.begin(), seed.games.end(), [](const GameRecord& game) {
                return game.phase == GameRecord::Phase::eval;
            });
        });
}

}  // namespace

std::optional<int> ComparedWidth::of(const Configuration& configuration) {
    const int width = recorded(configuration, "width").value_or(ContourStakka::FULLWIDTH);
    if (width <= 0) return std::nullopt;
    if (hasEvaluationGames(configuration)) {
        const int evaluated = recorded(configuration, "eval_width").value_or(0);
        if (evaluated < 0) return std::nullopt;
        if (evaluated > 0) return evaluated;
    }
    return width;
}

}  // namespace stakka
