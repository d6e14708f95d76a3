// The name a mistyped one was probably meant to be: "--gama" for "--gamma", "trian" for "train".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stakka {

class NameSuggestion {
  public:
    // The closest of names to word by edit distance (insertions, deletions, substitutions and
    // swaps of neighbouring letters), when it is close enough to have been meant: at most two
    // edits and at most a third of the word's letters, one edit for a word of up to five. On a
    // tie the first of names wins; none when word is itself one of them.
    static std::optional<std::string> closest(std::string_view word,
                                              const std::vector<std::string>& names);

    // The edit distance of two texts, as closest counts it.
    static int distance(std::string_view a, std::string_view b);
};

}  // namespace stakka
