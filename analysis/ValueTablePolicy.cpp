// The tie rule is the player's own (ContourRLGuru::greedy), step for step, on the values in the
// candidates' order; its constants are the player's.
#include "stakka/analysis/ValueTablePolicy.h"

#include <stdexcept>

#include "stakka/agent/ContourRLGuru.h"

namespace stakka {

namespace {

// Both the length check and the column count in of() divide by this. With 4096 codes, 5 types and
// 4 orientations it is 81920, so a table of 6 columns has 491520 entries.
std::size_t entriesPerColumn(const TransitionTable& table) {
    return static_cast<std::size_t>(table.codes()) * static_cast<std::size_t>(table.types()) *
           static_cast<std::size_t>(ContourRLGuru::ORIENTATIONS);
}

}  // namespace

// Returns nothing when the table fits. The length must divide evenly before the column count means
// anything; after that, each candidate's column and rotation must lie inside the table, so that
// of() can index the values unchecked.
std::optional<std::string> ValueTablePolicy::problem(const TransitionTable& table,
                                                     std::size_t length) {
    const std::size_t perColumn = entriesPerColumn(table);
    if (length == 0 || length % perColumn != 0) {
        return "a value table of " + std::to_string(length) +
               " entries, not a multiple of the game's " + std::to_string(perColumn) +
               " (board codes x pieces x rotations)";
    }
    const std::size_t columns = length / perColumn;
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            for (const Placement& placement : table.candidates(code, type)) {
                if (placement.mov < 0 || static_cast<std::size_t>(placement.mov) >= columns ||
                    placement.rot < 0 || placement.rot >= ContourRLGuru::ORIENTATIONS) {
                    return "a value table of " + std::to_string(columns) +
                           " columns, narrower than the game's well";
                }
            }
        }
    }
    return std::nullopt;
}

// One pass with a running best, so the order of the values matters. With the second value half of
// FLOATERR above the first, it clears the set and wins alone; in the reverse order the lower one
// joins as a tie and each gets 0.5.
std::vector<double> ValueTablePolicy::choiceProbabilities(std::span<const double> values) {
    std::vector<double> probabilities(values.size(), 0.0);
    if (values.empty()) return probabilities;
    double best = -static_cast<double>(ContourRLGuru::MASSIVE);
    std::vector<std::size_t> ties;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (v > best) {
            best = v;
            ties.assign(1, i);
        } else if (v > best - ContourRLGuru::FLOATERR && v < best + ContourRLGuru::FLOATERR) {
            ties.push_back(i);
        }
    }
    // No value rose above the starting best or came within FLOATERR of it, so the first candidate
    // gets all the probability.
    if (ties.empty()) {
        probabilities[0] = 1.0;
        return probabilities;
    }
    for (const std::size_t i : ties) probabilities[i] = 1.0 / static_cast<double>(ties.size());
    return probabilities;
}

// Starts from a uniform policy, so lists without candidates keep that choice, and overwrites each
// other list with the rule of choiceProbabilities().
Policy ValueTablePolicy::of(const TransitionTable& table, std::span<const double> values) {
    if (const auto refused = problem(table, values.size())) throw std::invalid_argument(*refused);
    const std::size_t columns = values.size() / entriesPerColumn(table);
    const auto codes = static_cast<std::size_t>(table.codes());
    const auto types = static_cast<std::size_t>(table.types());
    Policy policy = Policy::uniform(table);
    std::vector<double> rated;
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const auto list = table.candidates(code, type);
            if (list.empty()) continue;
            rated.clear();
            for (const Placement& placement : list) {
                // The column runs fastest within an action: with 6 columns, column 2 at rotation 1
                // is action 8. For 4096 codes, 5 types, type 3 and next code 10, the entry is 10 +
                // 4096 * (3 + 5 * 8) = 176138.
                const std::size_t action = static_cast<std::size_t>(placement.mov) +
                                           columns * static_cast<std::size_t>(placement.rot);
                rated.push_back(values[placement.next +
                                       codes * (static_cast<std::size_t>(type) + types * action)]);
            }
            std::vector<double> probabilities = choiceProbabilities(rated);
            // chosen ends as the last candidate with a positive probability, so it is meaningful
            // only when open is 1. That case is stored as a fixed choice; several open candidates
            // hand over the whole distribution.
            std::size_t chosen = 0;
            std::size_t open = 0;
            for (std::size_t i = 0; i < probabilities.size(); ++i) {
                if (probabilities[i] > 0.0) {
                    chosen = i;
                    ++open;
                }
            }
            if (open == 1) {
                policy.setChoice(code, type, static_cast<int>(chosen));
            } else {
                policy.setProbabilities(code, type, std::move(probabilities));
            }
        }
    }
    return policy;
}

}  // namespace stakka
