// Damerau-Levenshtein distance over three rows of the table (optimal string alignment).
#include "stakka/cli/NameSuggestion.h"

#include <algorithm>

namespace stakka {

int NameSuggestion::distance(std::string_view a, std::string_view b) {
    const std::size_t columns = b.size() + 1;
    std::vector<int> twoBack(columns), previous(columns), current(columns);
    // Row 0 turns an empty prefix of a into j letters of b by j insertions, so an empty a yields
    // b.size().
    for (std::size_t j = 0; j < columns; ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j < columns; ++j) {
            const int change = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            // A swap costs one edit where two substitutions would cost two: "trian" against
            // "train" gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], twoBack[j - 2] + 1);
        }
        // The order matters: afterwards previous holds row i, twoBack row i - 1, and current the
        // oldest row, overwritten next pass.
        twoBack.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::optional<std::string> NameSuggestion::closest(std::string_view word,
                                                   const std::vector<std::string>& names) {
    // Integer division: five letters allow 1 edit, six allow 2; words under three letters are
    // raised to 1.
    const int allowed = std::min(2, std::max(1, static_cast<int>(word.size()) / 3));
    std::optional<std::string> best;
    // Starting one past the limit lets the strict comparison below both enforce it and keep the
    // earliest of equals.
    int bestDistance = allowed + 1;
    for (const std::string& name : names) {
        if (name == word) return std::nullopt;
        const int d = distance(word, name);
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    return best;
}

}  // namespace stakka
