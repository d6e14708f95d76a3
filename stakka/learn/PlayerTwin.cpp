// The twin's decision and update, in the player's order of draws.
#include "stakka/learn/PlayerTwin.h"

#include <algorithm>
#include <stdexcept>

#include "stakka/agent/SarsaRule.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/learn/TwinChoice.h"
#include "stakka/pieces/TwoSource.h"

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

namespace {
// A decision's record in 32-bit words: its candidates' places, then their moves, in whole lines.
std::size_t recordWords(std::size_t longest, std::size_t perLine) {
    const std::size_t movesAt = (longest + 7) / 8 * 8;
    return (2 * movesAt + perLine - 1) / perLine * perLine;
}
}  // namespace

std::uint64_t PlayerTwin::bytesNeeded(int width) {
    const std::uint64_t codes = std::uint64_t{1} << (2 * width);
    const std::uint64_t decisions = codes * static_cast<std::uint64_t>(TwoSource::PIECETYPES);
    // Every entry of the player's table (4 rotations of width columns a decision): the table,
    // its copy and the copy's way back, and each entry's reader while the copy is laid out.
    const std::uint64_t entries = decisions * 4 * static_cast<std::uint64_t>(width);
    const std::uint64_t perEntry = 2 * sizeof(double) + 2 * sizeof(std::uint32_t);
    // A decision has at most an entry a rotation and column.
    const std::uint64_t record =
        recordWords(4 * static_cast<std::size_t>(width), LINE / sizeof(std::uint32_t)) *
            sizeof(std::uint32_t) +
        sizeof(std::uint8_t);
    return entries * perEntry + decisions * record;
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
    std::size_t entries = 0;  // entries some candidate reaches: the size of the copy
    for (std::size_t decision = 0; decision < codes * pieces; ++decision) {
        const int piece = static_cast<int>(decision % pieces);
        const std::span<const Placement> list =
            transitions.candidates(static_cast<int>(decision / pieces), piece);
        longest = std::max(longest, list.size());
        for (const Placement& placement : list) {
            std::uint32_t& reader = placeOf[indexOf(piece, placement)];
            if (reader == NONE) ++entries;
            reader = reader == NONE ? static_cast<std::uint32_t>(decision) : MANY;
        }
    }
    entryOf.reserve(entries);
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
    // Each decision's record from a line of its own, a fixed stride of whole lines apart: its
    // candidates' places, then from movesAt their moves.
    constexpr std::size_t perLine = LINE / sizeof(std::uint32_t);
    movesAt = (longest + 7) / 8 * 8;
    stride = recordWords(longest, perLine);
    sizes.assign(codes * pieces, 0);
    // Room for a line's worth more, so that the first decision's record starts a line.
    records.assign(codes * pieces * stride + perLine, 0);
    const auto misaligned = reinterpret_cast<std::uintptr_t>(records.data()) % LINE;
    firstRecord = misaligned == 0 ? 0 : (LINE - misaligned) / sizeof(std::uint32_t);
    eachDecision([&](std::size_t decision, int piece, std::span<const Placement> list) {
        sizes[decision] = static_cast<std::uint8_t>(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::size_t entry = indexOf(piece, list[i]);
            std::uint32_t place = placeOf[entry] & ~SHARED;
            if (!(placeOf[entry] & SHARED)) {
                place = static_cast<std::uint32_t>(entryOf.size());
                entryOf.push_back(static_cast<std::uint32_t>(entry));
            }
            records[firstRecord + decision * stride + i] = place;
            records[firstRecord + decision * stride + movesAt + i] =
                list[i].next << ROWBITS | static_cast<std::uint32_t>(list[i].rows);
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
    return chooseFrom(
        records.data() + firstRecord + (code * pieces + static_cast<std::size_t>(piece)) * stride,
        candidates.size());
}

int PlayerTwin::chooseFrom(const std::uint32_t* record, std::size_t count) {
    if (ties.size() < count) {
        ties.resize(count);
        gathered.resize(count);
    }
    const double* const values = near.data();
    const int choice = TwinChoice::choose(
        count, [&](std::size_t i) { return values[record[i]]; }, gathered.data(), ties.data(),
        exploring, exploreOdds,
        [this](std::size_t bound) {
            return static_cast<int>(generator.below(static_cast<std::uint32_t>(bound)));
        });
    current = record[choice];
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
    askFor(next * pieces + static_cast<std::size_t>(nextPiece));
    settle(rows, false);
}

void PlayerTwin::endGame(int rows, std::uint32_t) { settle(rows, true); }

void PlayerTwin::askFor(std::size_t decision) const {
    const std::uint32_t* const line = records.data() + firstRecord + decision * stride;
    for (std::size_t at = 0; at < stride; at += LINE / sizeof(std::uint32_t))
        __builtin_prefetch(line + at);
}

// The game on the records: each landing's move comes from the record that gave its choice, and
// the next decision's record is asked for as soon as the move is known.
int PlayerTwin::playGame(const TransitionTable&, Pieces& coming, int landings) {
    std::size_t decision = static_cast<std::size_t>(coming.current);
    int score = 0;
    for (int landing = 1; landing <= landings; ++landing) {
        const std::uint32_t* const record = records.data() + firstRecord + decision * stride;
        const int choice = chooseFrom(record, sizes[decision]);
        const std::uint32_t move = record[movesAt + static_cast<std::size_t>(choice)];
        const int rows = static_cast<int>(move & ((1u << ROWBITS) - 1));
        score += rows;
        coming.advance();
        if (landing == landings) {
            settle(rows, true);
        } else {
            decision = (move >> ROWBITS) * pieces + static_cast<std::size_t>(coming.current);
            askFor(decision);
            settle(rows, false);
        }
    }
    return score;
}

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
