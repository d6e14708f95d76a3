// The twin's decision and update, in the player's order of draws.
#include "stakka/learn/PlayerTwin.h"

#include <algorithm>
#include <stdexcept>

#include "stakka/agent/SarsaRule.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/learn/TwinChoice.h"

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
    constexpr std::uint32_t MANY = NONE - 1;
    // The boards a game reaches from the empty well first, then the others.
    std::vector<int> order = transitions.reachableFrom(0);
    std::vector<bool> reached(codes);
    for (const int code : order) reached[static_cast<std::size_t>(code)] = true;
    for (std::size_t code = 0; code < codes; ++code)
        if (!reached[code]) order.push_back(static_cast<int>(code));
    // Each entry's one reading decision, or MANY; the longest list.
    std::vector<std::uint32_t> placeOf(table.size(), NONE);
    std::size_t longest = 0;
    for (std::size_t decision = 0; decision < codes * pieces; ++decision) {
        const int piece = static_cast<int>(decision % pieces);
        const std::span<const Placement> list =
            transitions.candidates(static_cast<int>(decision / pieces), piece);
        longest = std::max(longest, list.size());
        for (const Placement& placement : list) {
            std::uint32_t& reader = placeOf[indexOf(piece, placement)];
            reader = reader == NONE ? static_cast<std::uint32_t>(decision) : MANY;
        }
    }
    const auto eachDecision = [&](const auto& visit) {
        for (const int code : order)
            for (int piece = 0; piece < static_cast<int>(pieces); ++piece)
                visit(static_cast<std::size_t>(code) * pieces + static_cast<std::size_t>(piece),
                      piece, transitions.candidates(code, piece));
    };
    // The shared entries first, in the order the decisions first read them.
    eachDecision([&](std::size_t, int piece, std::span<const Placement> list) {
        for (const Placement& placement : list) {
            const std::size_t entry = indexOf(piece, placement);
            if (placeOf[entry] == MANY) {
                placeOf[entry] = static_cast<std::uint32_t>(entryOf.size()) | SHARED;
                entryOf.push_back(static_cast<std::uint32_t>(entry));
            }
        }
    });
    // Each decision's places from a line of its own, a fixed stride of whole lines apart.
    constexpr std::size_t perLine = LINE / sizeof(std::uint32_t);
    stride = (longest + perLine - 1) / perLine * perLine;
    // Room for a line's worth more, so that the first decision's places start a line.
    places.assign(codes * pieces * stride + perLine, 0);
    const auto misaligned = reinterpret_cast<std::uintptr_t>(places.data()) % LINE;
    firstPlace = misaligned == 0 ? 0 : (LINE - misaligned) / sizeof(std::uint32_t);
    eachDecision([&](std::size_t decision, int piece, std::span<const Placement> list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::size_t entry = indexOf(piece, list[i]);
            std::uint32_t place = placeOf[entry] & ~SHARED;
            if (!(placeOf[entry] & SHARED)) {
                place = static_cast<std::uint32_t>(entryOf.size());
                entryOf.push_back(static_cast<std::uint32_t>(entry));
            }
            places[firstPlace + decision * stride + i] = place;
        }
    });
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
    const std::uint32_t* const list =
        places.data() + firstPlace + (code * pieces + static_cast<std::size_t>(piece)) * stride;
    const std::size_t count = candidates.size();
    // The run reads the chosen candidate next: its list comes in beside the values, every line.
    const auto* const bytes = reinterpret_cast<const char*>(candidates.data());
    for (std::size_t at = 0; at < candidates.size_bytes(); at += LINE)
        __builtin_prefetch(bytes + at);
    __builtin_prefetch(bytes + candidates.size_bytes() - 1);
    if (ties.size() < count) {
        ties.resize(count);
        gathered.resize(count);
    }
    const double* const values = near.data();
    const int choice = TwinChoice::choose(
        count, [&](std::size_t i) { return values[list[i]]; }, gathered.data(), ties.data(),
        exploring, exploreOdds,
        [this](std::size_t bound) {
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

void PlayerTwin::learn(int rows, std::uint32_t next, int nextPiece) {
    // The next choice reads the next decision's places first.
    const std::uint32_t* const line =
        places.data() + firstPlace + (next * pieces + static_cast<std::size_t>(nextPiece)) * stride;
    __builtin_prefetch(line);
    if (stride > LINE / sizeof(std::uint32_t))
        __builtin_prefetch(line + LINE / sizeof(std::uint32_t));
    settle(rows, false);
}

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
