// Which learner a training run trains, and the settings of the learners that play on the game's
// transition table (stakka/learn/). The built player is the default; its twin on the table uses
// the player's own settings (PlayerSettings); the other learners use the fields below. Values are
// costs: every learner's table holds expected rows to come, so lower is better. The defaults are
// those a sweep of the average-cost learner chose (README, "the ladder table").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stakka {

struct LearnerSettings {
    enum class Learner {
        player,          // the built player on the engine (ContourRLGuru)
        playerTable,     // its twin on the transition table: the same games, the same table
        qLearning,       // Q-learning over (code, piece, placement)
        expectedSarsa,   // expected SARSA over (code, piece, placement)
        afterstateTd,    // discounted TD(lambda) over the board code after a landing
        differentialTd,  // average-cost TD(lambda) over the same codes, tracking the gain
    };
    static constexpr std::array<const char*, 6> LEARNER_NAMES{"player",        "player-table",
                                                              "q-learning",    "expected-sarsa",
                                                              "afterstate-td", "differential-td"};
    // A learner's bit in the masks of SettingDescriptor::learners.
    static constexpr unsigned bit(Learner learner) { return 1u << static_cast<unsigned>(learner); }

    enum class Initial {
        zero,        // every value 0
        random,      // every value uniform in [0, 1), drawn in index order as the player fills
        optimistic,  // every value -1 / (1 - discount): better than any play can be
    };
    static constexpr std::array<const char*, 3> INITIAL_NAMES{"zero", "random", "optimistic"};

    enum class Backup {
        greedy,  // the afterstate learners back up the best candidate, whatever they play
        played,  // they back up the candidate played (on-policy)
    };
    static constexpr std::array<const char*, 2> BACKUP_NAMES{"greedy", "played"};

    Learner learner = Learner::player;
    // The step of entry e after n visits: step / (1 + n / stepDecay)^stepPower; a stepDecay of 0
    // keeps the step constant.
    double step = 0.2;
    double stepDecay = 30.0;
    double stepPower = 1.0;
    double discount = 0.95;  // of the discounted learners
    double lambda = 0.0;     // trace decay of the afterstate learners, 0 to 1
    // Step of the differential learner's gain (rows per landing): gain += gainStep x each TD
    // error.
    double gainStep = 0.001;
    // Chance that an exploring choice is uniformly random: exploreStart in the first exploring
    // game, falling in a straight line to exploreEnd over exploreFraction of the exploring games
    // and staying there; the greedy games explore nothing.
    double exploreStart = 0.6;
    double exploreEnd = 0.0;
    double exploreFraction = 0.75;
    Initial initial = Initial::zero;
    Backup backup = Backup::greedy;

    // Whether the learner plays on the transition table (every learner but the built player).
    bool onTable() const { return learner != Learner::player; }
    // Whether its table is its own (every learner on the table but the player's twin, whose
    // table is the player's).
    bool ownTable() const { return onTable() && learner != Learner::playerTable; }
    // The chance that a choice of exploring game `game` (from 0) of `exploreGames` is random.
    double exploreChance(int game, int exploreGames) const;
    // Settings that cannot go together, as one line: a step of 0 with a decay, say. None when
    // they fit.
    std::optional<std::string> problem() const;

    static std::string_view learnerName(Learner learner);
    static std::optional<Learner> learnerFromName(std::string_view name);
};

}  // namespace stakka
