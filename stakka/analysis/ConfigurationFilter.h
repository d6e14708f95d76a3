// A choice of configurations by their recorded settings, as the command line writes it:
// "gamma=0.95" or "gamma=0.95,explore_games=1500" (every named setting must match). A name may be
// written with '-', '_' or ' ' between its words; values match as numbers when both read as
// numbers (0.80 matches 0.8), otherwise as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stakka/analysis/ExperimentReader.h"

namespace stakka {

class ConfigurationFilter {
  public:
    // The filter the text describes; none and a one-line problem (naming the known settings
    // when a name is unknown) for text of another shape.
    static std::optional<ConfigurationFilter> parse(std::string_view text, std::string& problem);

    // True when the configuration records every named setting with a matching value. A bare file
    // (no recorded settings) matches nothing.
    bool matches(const Configuration& configuration) const;

    // A setting's name as recorded ("explore_games" for "explore-games"); none when unknown.
    static std::optional<std::string> settingNamed(std::string_view name);
    // The number a recorded value spells exactly; none for other text.
    static std::optional<double> numberIn(std::string_view text);
    // The recorded settings' names, comma-separated, for messages.
    static std::string knownSettings();

  private:
    std::vector<std::pair<std::string, std::string>> wanted;
};

}  // namespace stakka
