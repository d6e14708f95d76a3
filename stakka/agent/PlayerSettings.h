// The learning player's fixed settings, chosen once when the player is built. The defaults are the
// built player's own: learning rate 0.2, discount 0.8, a random choice one time in 16 while
// exploring, the greedy rule, default seeding and the score log under its fixed name in the
// working directory.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace stakka {

struct PlayerSettings {
    enum class Selection { greedy, softMax };
    // The rules' names, in the order of Selection.
    static constexpr std::array<const char*, 2> SELECTION_NAMES{"greedy", "softmax"};

    double alpha = 0.2;  // learning rate of the update, in [0, 1]
    double gamma = 0.8;  // discount of the update, in [0, 1]
    // While exploring, the greedy rule takes a uniformly random candidate one time in exploreOdds;
    // at least 1 (1: every choice is random).
    int exploreOdds = 16;
    Selection selection = Selection::greedy;
    // Columns of the region the value table codes, from 6 (the built player, whose table codes the
    // bottom two rows of six columns and which views a wider well as overlapping sub-wells of six)
    // up to the real well's width, 10 at most. With the well's own width the table codes the whole
    // well's bottom two rows and learning applies as on the built game; with less, the player
    // rates placements in sub-wells of this width and learns nothing. The table holds 4^C x 5 x 4
    // x C entries of 8 bytes: 3.9 MB at 6, 84 MB at 8, 1.7 GB at 10.
    int codedWidth = 6;
    // Seeds the player's generator before the value table is filled, so the fill and every choice
    // follow from it; none: default seeding, different in every run.
    std::optional<std::uint64_t> seed;
    // Where finished games are appended; empty: typeGame + typePlayer + "scores.log" in the working
    // directory, as the trainer writes it.
    std::filesystem::path scoreLog;

    // The first setting outside its range (the ranges of SettingDescriptor), as one line naming
    // the setting and the accepted range; none when every setting is valid.
    std::optional<std::string> problem() const;

    // "greedy" or "softmax"; fromName answers none for any other text.
    static std::string_view selectionName(Selection selection);
    static std::optional<Selection> selectionFromName(std::string_view name);
};

}  // namespace stakka
