// The action-value learners' table, choice and update.
#include "stakka/learn/ActionValueLearner.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace stakka {

// The generator serves both the initial fill of the table and the exploring draws in choose, so
// the seed fixes both together.
ActionValueLearner::ActionValueLearner(const TransitionTable& transitionTable, int width,
                                       const LearnerSettings& settings, std::uint64_t generatorSeed)
    : transitions(transitionTable),
      pieces(static_cast<std::size_t>(transitionTable.types())),
      columns(static_cast<std::size_t>(width)),
      discount(settings.discount),
      stepSize(settings),
      generator(generatorSeed) {
    // Each column takes two bits of the code, so a well 3 columns wide needs 1 << 6 = 64 codes.
    // The check comes before the table is sized, because every index from entryOf relies on this
    // width.
    if (static_cast<std::size_t>(transitionTable.codes()) != std::size_t{1} << (2 * width))
        throw std::invalid_argument("the transition table is not of a well " +
                                    std::to_string(width) + " columns wide");
    // Every piece gets four rotation slots of full width, so an entry is found by arithmetic
    // alone. With 7 pieces and 3 columns, (code 5, piece 2) starts at (5 * 7 + 2) * 4 * 3 = 444,
    // and rot 1, mov 2 is entry 444 + 3 + 2 = 449.
    table.resize(static_cast<std::size_t>(transitionTable.codes()) * pieces * 4 * columns);
    visits.assign(table.size(), 0);
    // The last argument is the discounted sum of -1 per landing, -10 at a discount of 0.9, and is
    // finite only for a discount other than 1. The fill precedes the marking below, which must
    // have the last word on entries that are no candidate.
    StepSize::fill(table, settings.initial, generator, -1.0 / (1.0 - discount));
    // Entries that are no candidate hold NaN, so that a saved table shows which are.
    std::vector<bool> candidate(table.size(), false);
    for (int code = 0; code < transitionTable.codes(); ++code) {
        for (int piece = 0; piece < transitionTable.types(); ++piece) {
            for (const Placement& placement : transitionTable.candidates(code, piece))
                candidate[entryOf(static_cast<std::uint32_t>(code), piece, placement)] = true;
        }
    }
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!candidate[i]) table[i] = std::numeric_limits<double>::quiet_NaN();
}

void ActionValueLearner::startGame(bool exploringGame, double exploreChance, bool learningGame) {
    // With a chance of zero the flag stays false, so choose draws nothing from the generator.
    exploring = exploringGame && exploreChance > 0.0;
    // learn and endGame hand this chance to nextValue, so a game that does not explore is also
    // valued without exploring.
    chance = exploringGame ? exploreChance : 0.0;
    learning = learningGame;
}

// Remembers the entry it picked for the following learn or endGame, so it must run before them.
// The candidates must be those of (code, piece) and not empty, since one is indexed in any case.
int ActionValueLearner::choose(std::uint32_t code, int piece,
                               std::span<const Placement> candidates) {
    const double* const values = table.data() + entryOf(code, piece);
    const std::size_t count = candidates.size();
    int choice = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        const double value = values[static_cast<std::size_t>(candidates[i].rot) * columns +
                                    static_cast<std::size_t>(candidates[i].mov)];
        if (value < best) {
            best = value;
            choice = static_cast<int>(i);
        }
    }
    // The draw covers the greedy candidate too: at a chance of 0.1 with 10 candidates, it is still
    // played with probability 0.9 + 0.01 = 0.91.
    if (exploring && generator.unitDouble() < chance)
        choice = static_cast<int>(generator.below(static_cast<std::uint32_t>(count)));
    chosen = entryOf(code, piece, candidates[static_cast<std::size_t>(choice)]);
    return choice;
}

void ActionValueLearner::update(int rows, double next) {
    double& entry = table[chosen];
    // The entry's own earlier updates set its step, counted from 0. With entry 2, rows 1, discount
    // 0.9, next 3 and a step of 0.1, the target is 3.7 and the entry becomes 2.17.
    entry += stepSize.after(visits[chosen]++) * (rows + discount * next - entry);
}

void ActionValueLearner::learn(int rows, std::uint32_t next, int nextPiece) {
    if (learning) update(rows, nextValue(next, nextPiece, chance));
}

void ActionValueLearner::endGame(int rows, std::uint32_t next) {
    if (!learning) return;
    double sum = 0.0;
    // The piece that would follow is not known here, so each type counts equally: next values of 2
    // and 4 give 3.
    for (int piece = 0; piece < transitions.types(); ++piece) sum += nextValue(next, piece, chance);
    update(rows, sum / transitions.types());
}

Policy ActionValueLearner::greedyPolicy() const {
    Policy policy = Policy::undecided(transitions);
    for (int code = 0; code < transitions.codes(); ++code) {
        for (int piece = 0; piece < transitions.types(); ++piece) {
            const auto candidates = transitions.candidates(code, piece);
            const double* const values =
                table.data() + entryOf(static_cast<std::uint32_t>(code), piece);
            int choice = Policy::UNIFORM;
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                const double value = values[static_cast<std::size_t>(candidates[i].rot) * columns +
                                            static_cast<std::size_t>(candidates[i].mov)];
                // The first candidate is taken whatever its value; UNIFORM remains only where a
                // pair has no candidates. The stored choice is a position in the candidate list,
                // not a rotation or column.
                if (choice == Policy::UNIFORM || value < best) {
                    best = value;
                    choice = static_cast<int>(i);
                }
            }
            policy.setChoice(code, piece, choice);
        }
    }
    return policy;
}

std::vector<std::int64_t> ActionValueLearner::tableShape() const {
    return {transitions.codes(), static_cast<std::int64_t>(pieces), 4,
            static_cast<std::int64_t>(columns)};
}

bool ActionValueLearner::setValues(std::span<const double> values) {
    if (values.size() != table.size()) return false;
    // All values are checked before any is written, so a refused call leaves the table as it was.
    // The table's own NaN entries, not the input's, tell which are candidates.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!std::isnan(table[i]) && !std::isfinite(values[i])) return false;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!std::isnan(table[i])) table[i] = values[i];
    return true;
}

}  // namespace stakka
