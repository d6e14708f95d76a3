// One finished game as data: its number within the player's run, the phase it was played in and
// its score (rows removed by the height limit; lower is better).
#pragma once

#include <string_view>

namespace stakka {

struct GameRecord {
    // explore: exploring and learning; greedy: learning without exploring; eval: neither, a frozen
    // policy.
    enum class Phase { explore, greedy, eval };

    int number = 0;  // the player's count of finished games, from 1, through every phase
    Phase phase = Phase::explore;
    int score = 0;
    bool logged = true;  // its line reached the score log (false: a write failed, it is missing)

    // "explore", "greedy" or "eval".
    static std::string_view phaseName(Phase phase);

    friend bool operator==(const GameRecord&, const GameRecord&) = default;
};

}  // namespace stakka
