// The record `stakka train` leaves in every seed's folder (seed-N/run.json): one JSON object with
// the program and its version, the seed, the player's and the script's settings, the start time,
// the wall time, the games finished and whether the script ran to its end. Two seeds belong to the
// same configuration when their settings (every recorded field but the seed, the program, the
// times and the outcome) are equal.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace stakka {

struct RunRecord {
    std::uint64_t seed = 0;
    int exploreGames = 150;
    int greedyGames = 50;
    int evalGames = 0;
    int games = 0;
    bool complete = false;
    // The settings by their field names (alpha, gamma, explore_odds, selection, explore_games,
    // greedy_games, eval_games, load_table), each value as JSON text (strings without quotes,
    // null as "none"), in name order.
    std::map<std::string, std::string> settings;

    // Reads a record from its JSON text; on failure returns none and sets problem to one line.
    static std::optional<RunRecord> parse(const std::string& text, std::string& problem);
    // The names of the settings fields, in name order.
    static const char* const* settingNames();
};

}  // namespace stakka
