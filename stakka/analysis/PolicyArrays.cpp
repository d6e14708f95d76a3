/*
 * Translates between a Policy, whose choices are positions in candidate lists, and flat arrays
 * indexed by action. Reading starts from an undecided policy and sets pair by pair, so whatever
 * the array leaves open stays NONE; the first bad entry throws and no policy is returned. Writing
 * starts from an array filled with OPEN or zeros and fills in what the policy gives. Both
 * directions match placements to actions through a BoardGeometry built from width, which therefore
 * has to be the width the table was made for.
 */
#include "stakka/analysis/PolicyArrays.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "stakka/game/BoardGeometry.h"

namespace stakka {
namespace {

// The index in a candidate list of the placement an action names, -1 when none does.
int candidateOf(std::span<const Placement> list, std::int64_t action, const BoardGeometry& well) {
    // A linear scan, where the first match wins. The -1 for no match has the same value as OPEN,
    // so fromActions tests for OPEN before it calls this.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (well.action(list[i].rot, list[i].mov) == action) return static_cast<int>(i);
    }
    return -1;
}

std::string pairName(int code, int type) {
    return "policy[" + std::to_string(code) + ", " + std::to_string(type) + "]";
}

void requireLength(std::size_t length, std::size_t wanted, const char* what) {
    if (length != wanted)
        throw std::invalid_argument(std::string(what) + " hold " + std::to_string(length) +
                                    " entries, not the " + std::to_string(wanted) +
                                    " of the table");
}

std::size_t slots(const TransitionTable& table) {
    return static_cast<std::size_t>(table.codes()) * static_cast<std::size_t>(table.types());
}

// The place of (code, type) in an array over the pairs, code-major.
std::size_t slotOf(const TransitionTable& table, int code, int type) {
    return static_cast<std::size_t>(code) * static_cast<std::size_t>(table.types()) +
           static_cast<std::size_t>(type);
}

// Sets the choice of one pair from its row of probabilities over the actions.
void setRow(Policy& policy, const TransitionTable& table, const BoardGeometry& well, int code,
            int type, std::span<const double> row, double entryRoundoff) {
    const std::span<const Placement> list = table.candidates(code, type);
    double total = 0.0;
    int positive = 0;
    for (int action = 0; action < well.actions(); ++action) {
        const double p = row[static_cast<std::size_t>(action)];
        // Written as a negation so that NaN, which fails every comparison, is refused as well;
        // isfinite then catches positive infinity.
        if (!(p >= 0.0) || !std::isfinite(p))
            throw std::invalid_argument(pairName(code, type) + " holds " + std::to_string(p) +
                                        "; probabilities are finite and at least 0");
        // Only positive entries need a candidate. Zeros at illegal actions are normal, because a
        // row covers all actions of the well.
        if (p > 0.0 && candidateOf(list, action, well) < 0)
            throw std::invalid_argument(pairName(code, type) + " gives the illegal action " +
                                        std::to_string(action) + " a probability");
        total += p;
        if (p > 0.0) ++positive;
    }
    // No entry is negative by now, so the sum is exactly zero only when each entry is. Returning
    // leaves the pair as the caller initialised it, which is NONE.
    if (total == 0.0) return;  // left open
    // The allowance grows with the entries that can carry rounding. Ten entries of 0.1 given as
    // float32 sum to about 1.000000015, which misses 1 by more than SUMTOLERANCE alone but lies
    // well within ten times float's epsilon.
    if (std::abs(total - 1.0) > PolicyArrays::SUMTOLERANCE + positive * entryRoundoff) {
        char sum[32];
        // Ten significant digits, because the six decimals of std::to_string would print a near
        // miss as 1.000000.
        std::snprintf(sum, sizeof sum, "%.10g", total);
        throw std::invalid_argument(pairName(code, type) + " sums to " + sum +
                                    ", not 1 (a row of zeros leaves a pair open)");
    }
    std::vector<double> probabilities;
    probabilities.reserve(list.size());
    // Reorders the row from action order to candidate order, the order Policy indexes by. No
    // positive entry is lost, since each was matched to a candidate above. Dividing by total
    // removes the small miss that the tolerance let through.
    for (const Placement& placement : list)
        probabilities.push_back(
            row[static_cast<std::size_t>(well.action(placement.rot, placement.mov))] / total);
    // With candidate probabilities 0, 0, 1 this sets choice 2 and stores no list, so mixes() stays
    // false for a deterministic policy. The search always finds an entry, as the one positive
    // action has a candidate.
    if (positive == 1) {
        const auto only = std::find_if(probabilities.begin(), probabilities.end(),
                                       [](double p) { return p > 0.0; });
        policy.setChoice(code, type, static_cast<int>(only - probabilities.begin()));
    } else {
        policy.setProbabilities(code, type, std::move(probabilities));
    }
}

}  // namespace

Policy PolicyArrays::fromActions(const TransitionTable& table, int width,
                                 std::span<const std::int64_t> actions) {
    requireLength(actions.size(), slots(table), "the actions");
    const BoardGeometry well(width);
    Policy policy = Policy::undecided(table);
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const std::int64_t action = actions[slotOf(table, code, type)];
            // Has to come before the lookup, which would find no candidate for OPEN and report the
            // pair as illegal.
            if (action == OPEN) continue;
            const int index = candidateOf(table.candidates(code, type), action, well);
            if (index < 0)
                throw std::invalid_argument(pairName(code, type) + " = " + std::to_string(action) +
                                            " is not a legal action there (-1 leaves a pair open)");
            policy.setChoice(code, type, index);
        }
    }
    return policy;
}

Policy PolicyArrays::fromProbabilities(const TransitionTable& table, int width,
                                       std::span<const double> probabilities,
                                       double entryRoundoff) {
    // Built before the length check, unlike in fromActions, because the expected length depends on
    // the number of actions.
    const BoardGeometry well(width);
    const auto actions = static_cast<std::size_t>(well.actions());
    requireLength(probabilities.size(), slots(table) * actions, "the probabilities");
    Policy policy = Policy::undecided(table);
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            // Start of the pair's row. With 7 types and 40 actions, code 2 and type 3 are slot 17,
            // and the row covers entries 680 to 719.
            const std::size_t row = slotOf(table, code, type) * actions;
            setRow(policy, table, well, code, type, probabilities.subspan(row, actions),
                   entryRoundoff);
        }
    }
    return policy;
}

std::vector<std::int64_t> PolicyArrays::actions(const Policy& policy, const TransitionTable& table,
                                                int width, std::span<const int> codes) {
    const BoardGeometry well(width);
    std::vector<std::int64_t> chosen(slots(table), OPEN);
    for (const int code : codes) {
        // Codes outside the table are skipped without an error, and repeated codes just write the
        // same actions again.
        if (code < 0 || code >= table.codes()) continue;
        for (int type = 0; type < table.types(); ++type) {
            const std::span<const Placement> list = table.candidates(code, type);
            const int choice = policy.choice(code, type);
            // UNIFORM, MIXED and NONE are all negative, so one test leaves them OPEN. An index
            // past the end counts as uniform elsewhere and so fixes no action either.
            if (choice < 0 || choice >= static_cast<int>(list.size())) continue;
            const Placement& placement = list[static_cast<std::size_t>(choice)];
            chosen[slotOf(table, code, type)] = well.action(placement.rot, placement.mov);
        }
    }
    return chosen;
}

std::vector<std::int64_t> PolicyArrays::actions(const Policy& policy, const TransitionTable& table,
                                                int width) {
    std::vector<int> every(static_cast<std::size_t>(table.codes()));
    for (int code = 0; code < table.codes(); ++code) every[static_cast<std::size_t>(code)] = code;
    return actions(policy, table, width, every);
}

std::vector<double> PolicyArrays::probabilities(const Policy& policy, const TransitionTable& table,
                                                int width) {
    const BoardGeometry well(width);
    const auto actions = static_cast<std::size_t>(well.actions());
    std::vector<double> weights(slots(table) * actions, 0.0);
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const std::span<const Placement> list = table.candidates(code, type);
            // Asking with the list's own size gives one weight per candidate, so both can be
            // walked with the same index. A uniform choice is written out as equal shares: two
            // candidates give 0.5 and 0.5, which fromProbabilities reads back as MIXED, not
            // UNIFORM.
            const std::vector<double> each = policy.candidateProbabilities(code, type, list.size());
            const std::size_t row = slotOf(table, code, type) * actions;
            for (std::size_t i = 0; i < list.size(); ++i)
                weights[row + static_cast<std::size_t>(well.action(list[i].rot, list[i].mov))] +=
                    each[i];
        }
    }
    return weights;
}

}  // namespace stakka
