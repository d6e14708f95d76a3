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
      ties(static_cast<std::size_t>(4 * wellWidth)),
      gathered(ties.size()) {
    if (codes != std::size_t{1} << (2 * wellWidth))
        throw std::invalid_argument("the transition table is not of a well " +
                                    std::to_string(wellWidth) + " columns wide");
    // The player's fill: one draw per entry, in index order.
    table.resize(codes * pieces * 4 * columns);
    for (double& value : table) value = generator.unitDouble();
    layOut();
    copyIn();
}

void PlayerTwin::layOut() {
    constexpr std::uint32_t NONE = 0xFFFFFFFFu;
    std::vector<std::uint32_t> placeOf(table.size(), NONE);
    listOf.reserve(codes * pieces + 1);
    places.reserve(transitions.size());
    // The boards a game reaches from the empty well first, then the others.
    std::vector<int> order = transitions.reachableFrom(0);
    std::vector<bool> reached(codes);
    for (const int code : order) reached[static_cast<std::size_t>(code)] = true;
    for (std::size_t code = 0; code < codes; ++code)
        if (!reached[code]) order.push_back(static_cast<int>(code));
    listOf.resize(codes * pieces);
    for (const int code : order) {
        for (int piece = 0; piece < static_cast<int>(pieces); ++piece) {
            listOf[static_cast<std::size_t>(code) * pieces + static_cast<std::size_t>(piece)] =
                static_cast<std::uint32_t>(places.size());
            for (const Placement& placement : transitions.candidates(code, piece)) {
                const std::size_t entry = indexOf(piece, placement);
                if (placeOf[entry] == NONE) {
                    placeOf[entry] = static_cast<std::uint32_t>(entryOf.size());
                    entryOf.push_back(static_cast<std::uint32_t>(entry));
                }
                places.push_back(placeOf[entry]);
            }
        }
    }
    near.resize(entryOf.size());
}

void PlayerTwin::copyIn() {
    for (std::size_t place = 0; place < near.size(); ++place) near[place] = table[entryOf[place]];
}

void PlayerTwin::startGame(bool exploringGame, double, bool learningGame) {
    exploring = exploringGame;
    learning = learningGame;
    started = false;
}

int PlayerTwin::choose(std::uint32_t code, int piece, std::span<const Placement> candidates) {
    const std::size_t decision = code * pieces + static_cast<std::size_t>(piece);
    const std::uint32_t* const list = places.data() + listOf[decision];
    const std::size_t count = candidates.size();
    // The run reads the chosen candidate next: its list comes in beside the values.
    for (std::size_t i = 0; i < count; i += 8) __builtin_prefetch(candidates.data() + i);
    if (ties.size() < count) {
        ties.resize(count);
        gathered.resize(count);
    }
    double* const values = gathered.data();
    for (std::size_t i = 0; i < count; ++i) values[i] = near[list[i]];
    const int choice = SarsaRule::chooseAmong(
        count, values, ties.data(), exploring, exploreOdds, [this](std::size_t bound) {
            return static_cast<int>(generator.below(static_cast<std::uint32_t>(bound)));
        });
    current = list[choice];
    return choice;
}

void PlayerTwin::settle(int rows, bool gameOver) {
    if (started && learning) {
        const double next = gameOver ? 0.0 : near[current];
        SarsaRule::update(near[previous], next, previousReward, alpha, gamma);
        stale = true;
    }
    started = !gameOver;
    previous = current;
    previousReward = -static_cast<double>(ContourStakka::ROWPENALTY) * rows;
}

void PlayerTwin::learn(int rows, std::uint32_t, int) { settle(rows, false); }

void PlayerTwin::endGame(int rows, std::uint32_t) { settle(rows, true); }

std::span<const double> PlayerTwin::values() const {
    if (stale) {
        for (std::size_t place = 0; place < near.size(); ++place)
            table[entryOf[place]] = near[place];
        stale = false;
    }
    return table;
}

Policy PlayerTwin::greedyPolicy() const {
    (void)values();
    return ValueTablePolicy(width, transitions, table).policy(transitions);
}

std::vector<std::int64_t> PlayerTwin::tableShape() const {
    return {static_cast<std::int64_t>(table.size())};
}

bool PlayerTwin::setValues(std::span<const double> values) {
    if (values.size() != table.size()) return false;
    table.assign(values.begin(), values.end());
    copyIn();
    stale = false;
    return true;
}

}  // namespace stakka
