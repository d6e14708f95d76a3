// The twin's decision and update, in the player's order of draws.
#include "stakka/learn/PlayerTwin.h"

#include <stdexcept>

#include "stakka/agent/SarsaRule.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {

PlayerTwin::PlayerTwin(const TransitionTable& transitionTable, int wellWidth,
                       const PlayerSettings& settings, std::uint64_t generatorSeed)
    : transitions(transitionTable),
      width(wellWidth),
      codes(static_cast<std::size_t>(transitionTable.codes())),
      pieces(static_cast<std::size_t>(transitionTable.types())),
      columns(static_cast<std::size_t>(wellWidth)),
      alpha(settings.alpha),
      gamma(settings.gamma),
      exploreOdds(settings.exploreOdds),
      generator(generatorSeed),
      ties(static_cast<std::size_t>(4 * wellWidth)) {
    if (codes != std::size_t{1} << (2 * wellWidth))
        throw std::invalid_argument("the transition table is not of a well " +
                                    std::to_string(wellWidth) + " columns wide");
    // The player's fill: one draw per entry, in index order.
    table.resize(codes * pieces * 4 * columns);
    for (double& value : table) value = generator.unitDouble();
}

void PlayerTwin::startGame(bool exploringGame, double, bool learningGame) {
    exploring = exploringGame;
    learning = learningGame;
    started = false;
}

int PlayerTwin::choose(std::uint32_t, int piece, std::span<const Placement> candidates) {
    const Placement* const list = candidates.data();
    const double* const values = table.data();
    if (ties.size() < candidates.size()) ties.resize(candidates.size());
    const int choice = SarsaRule::choose(
        candidates.size(), [&](std::size_t i) { return values[indexOf(piece, list[i])]; },
        ties.data(), exploring, exploreOdds,
        [this](std::size_t bound) {
            return static_cast<int>(generator.below(static_cast<std::uint32_t>(bound)));
        });
    current = indexOf(piece, list[choice]);
    return choice;
}

void PlayerTwin::settle(int rows, bool gameOver) {
    if (started && learning) {
        const double next = gameOver ? 0.0 : table[current];
        SarsaRule::update(table[previous], next, previousReward, alpha, gamma);
    }
    started = !gameOver;
    previous = current;
    previousReward = -static_cast<double>(ContourStakka::ROWPENALTY) * rows;
}

void PlayerTwin::learn(int rows, std::uint32_t, int) { settle(rows, false); }

void PlayerTwin::endGame(int rows, std::uint32_t) { settle(rows, true); }

Policy PlayerTwin::greedyPolicy() const {
    return ValueTablePolicy(width, transitions, table).policy(transitions);
}

std::vector<std::int64_t> PlayerTwin::tableShape() const {
    return {static_cast<std::int64_t>(table.size())};
}

bool PlayerTwin::setValues(std::span<const double> values) {
    if (values.size() != table.size()) return false;
    table.assign(values.begin(), values.end());
    return true;
}

}  // namespace stakka
