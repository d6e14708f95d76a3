// Names are compared after '-' and ' ' become '_'; numbers are compared as doubles.
#include "stakka/analysis/ConfigurationFilter.h"

#include <algorithm>

#include "stakka/analysis/TextFormat.h"
#include "stakka/experiment/RunRecord.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// Equality of the two doubles is exact, with no tolerance. If just one side reads as a number the
// texts are compared.
bool sameValue(std::string_view recorded, std::string_view wanted) {
    const auto a = parseReal(recorded);
    const auto b = parseReal(wanted);
    if (a && b) return *a == *b;
    return recorded == wanted;
}

// Strips spaces only, not tabs. The result is a view into the caller's text and must not outlive
// it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> ConfigurationFilter::numberIn(std::string_view text) {
    return parseReal(text);
}

std::optional<std::string> ConfigurationFilter::settingNamed(std::string_view name) {
    // Trimming comes before the replacements, since an outer space would otherwise turn into '_':
    // " explore games " has to become "explore_games", not "_explore_games_".
    std::string canonical(trimmed(name));
    std::replace(canonical.begin(), canonical.end(), '-', '_');
    std::replace(canonical.begin(), canonical.end(), ' ', '_');
    for (const char* const* known = RunRecord::settingNames(); *known != nullptr; ++known) {
        if (canonical == *known) return canonical;
    }
    return std::nullopt;
}

std::string ConfigurationFilter::knownSettings() {
    std::string names;
    for (const char* const* known = RunRecord::settingNames(); *known != nullptr; ++known) {
        if (!names.empty()) names += ", ";
        names += *known;
    }
    return names;
}

std::optional<ConfigurationFilter> ConfigurationFilter::parse(std::string_view text,
                                                              std::string& problem) {
    ConfigurationFilter filter;
    std::size_t start = 0;
    // The test is <= so that an empty text or a trailing comma still gives one empty part, which
    // is refused for lack of '='. "gamma=0.95," has 11 characters: its comma is at 10, start
    // becomes 11, and the empty part is reported.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view part = text.substr(start, comma - start);
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) {
            problem = printableText(part);
            problem.insert(problem.begin(), '"');
            problem += "\" is not SETTING=VALUE";
            return std::nullopt;
        }
        const auto name = settingNamed(part.substr(0, equals));
        if (!name) {
            problem = "no setting \"";
            problem += printableText(trimmed(part.substr(0, equals)));
            problem += "\"; the settings are ";
            problem += knownSettings();
            return std::nullopt;
        }
        filter.wanted.emplace_back(*name, std::string(trimmed(part.substr(equals + 1))));
        start = comma + 1;
    }
    return filter;
}

bool ConfigurationFilter::matches(const Configuration& configuration) const {
    for (const auto& [name, value] : wanted) {
        const auto recorded = configuration.settings.find(name);
        // A setting that the configuration did not record counts as a mismatch.
        if (recorded == configuration.settings.end() || !sameValue(recorded->second, value)) {
            return false;
        }
    }
    // Decides only for a filter without pairs; parse never returns one, because even an empty text
    // is refused there.
    return !configuration.settings.empty();
}

}  // namespace stakka
