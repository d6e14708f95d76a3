// Construction of the three reference policies, and reachability under a policy.
#include "stakka/analysis/Policy.h"

#include <limits>
#include <memory>
#include <stdexcept>

#include "stakka/platform/ThreadTeam.h"

namespace stakka {

Policy::Policy(int codes, int types, int initial)
    : noCodes(codes),
      noTypes(types),
      choices(static_cast<std::size_t>(codes) * static_cast<std::size_t>(types), initial) {}

// Code-major index shared by choices and the keys of mixtures. With 7 types, code 2 and type 3
// give 2 * 7 + 3 = 17. The factors are widened before multiplying so that the product is not
// formed in int. Nothing is checked here, so callers must have ruled out pairs outside the table
// first.
std::size_t Policy::slot(int code, int type) const {
    return static_cast<std::size_t>(code) * static_cast<std::size_t>(noTypes) +
           static_cast<std::size_t>(type);
}

Policy Policy::uniform(const TransitionTable& table) {
    return Policy(table.codes(), table.types(), UNIFORM);
}

Policy Policy::undecided(const TransitionTable& table) {
    return Policy(table.codes(), table.types(), NONE);
}

// Calls choose once per pair with its candidate list and stores the index or marker it returns.
// Several threads may call choose at once, so it may only read what it shares with them.
template <class Choose>
Policy Policy::chosen(const TransitionTable& table, int threads, Choose choose) {
    constexpr std::size_t CODES_PER_THREAD = 1 << 12;
    Policy policy(table.codes(), table.types(), UNIFORM);
    const auto codes = static_cast<std::size_t>(table.codes());
    const std::unique_ptr<ThreadTeam> team = ThreadTeam::forWork(threads, codes, CODES_PER_THREAD);
    // Each part writes the choices of its own block of codes only.
    ThreadTeam::share(team.get(), [&](int part, int parts) {
        // A block ends where the next part's begins, so both bounds come from the same function
        // and neighbouring blocks meet without overlap.
        const std::size_t end = ThreadTeam::blockBegin(part + 1, parts, codes);
        for (auto code = static_cast<int>(ThreadTeam::blockBegin(part, parts, codes));
             code < static_cast<int>(end); ++code) {
            for (int type = 0; type < table.types(); ++type) {
                // Threads write distinct ints of a vector that was sized beforehand, so no lock is
                // needed. The mixtures map is not touched here; changing it from several threads
                // would be a data race.
                policy.choices[policy.slot(code, type)] = choose(table.candidates(code, type));
            }
        }
    });
    return policy;
}

Policy Policy::myopic(const TransitionTable& table, int threads) {
    return chosen(table, threads, [](std::span<const Placement> list) {
        int best = UNIFORM;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The strict comparison keeps the first of equal candidates: rows 2, 0, 1, 0 give
            // index 1. An empty list never enters the loop and stays UNIFORM.
            if (best == UNIFORM || list[i].rows < list[static_cast<std::size_t>(best)].rows) {
                best = static_cast<int>(i);
            }
        }
        return best;
    });
}

Policy Policy::greedy(const TransitionTable& table, const std::vector<double>& values,
                      int threads) {
    // Tested once before the work is shared out, because the lookup by next below is unchecked.
    // Extra entries are accepted.
    if (values.size() < static_cast<std::size_t>(table.codes())) {
        throw std::out_of_range("fewer values than the table has board codes");
    }
    return chosen(table, threads, [&values](std::span<const Placement> list) {
        int best = UNIFORM;
        double bestCost = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Rows removed now plus the value of the board that follows: 1 row and value 5.0 cost
            // 6.0, which beats 0 rows and value 6.5.
            const double cost = list[i].rows + values[list[i].next];
            // The test for UNIFORM takes the first candidate whatever it costs, so a list whose
            // costs are all infinite still yields index 0.
            if (best == UNIFORM || cost < bestCost) {
                best = static_cast<int>(i);
                bestCost = cost;
            }
        }
        return best;
    });
}

int Policy::choice(int code, int type) const {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) {
        return UNIFORM;
    }
    return choices[slot(code, type)];
}

void Policy::setChoice(int code, int type, int index) {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) {
        return;
    }
    int& chosen = choices[slot(code, type)];
    // Must run before the old choice is overwritten below, since that is what tells whether a list
    // exists. A list left behind would keep mixes() true.
    if (chosen == MIXED) mixtures.erase(slot(code, type));  // only mixed choices have a list
    // MIXED without a list would make probabilities() throw from at(), so it is stored as UNIFORM;
    // setProbabilities is the way to a mixed choice.
    chosen = index == MIXED ? UNIFORM : index;
}

void Policy::setProbabilities(int code, int type, std::vector<double> probabilities) {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) {
        return;
    }
    // Marker and list are set together, which keeps the rule that a slot is MIXED exactly when
    // mixtures has an entry for it. The list's length is not compared with anything here;
    // candidateProbabilities does that when it is given n.
    choices[slot(code, type)] = MIXED;
    mixtures[slot(code, type)] = std::move(probabilities);
}

std::span<const double> Policy::probabilities(int code, int type) const {
    // choice() answers UNIFORM outside the table, so slot() below only sees valid pairs. The span
    // returned views the stored list and ends its life when that pair is set again or the policy
    // is destroyed.
    if (choice(code, type) != MIXED) return {};
    return mixtures.at(slot(code, type));
}

std::vector<double> Policy::candidateProbabilities(int code, int type, std::size_t n) const {
    std::vector<double> out(n, 0.0);
    const int chosen = choice(code, type);
    if (chosen == NONE || n == 0) return out;
    if (chosen == MIXED) {
        const auto given = probabilities(code, type);
        // A list of another length falls through to the equal shares at the end.
        if (given.size() == n) return {given.begin(), given.end()};
    } else if (chosen >= 0 && chosen < static_cast<int>(n)) {
        out[static_cast<std::size_t>(chosen)] = 1.0;
        return out;
    }
    // Reached by UNIFORM, by an index past the end and by a mixed list of the wrong length. Four
    // candidates get 0.25 each.
    out.assign(n, 1.0 / static_cast<double>(n));
    return out;
}

std::vector<int> Policy::reachableFrom(const TransitionTable& table, int start, int threads) const {
    // Reachability needs the candidates of positive probability; they are gathered per pair into
    // a scratch list of the calling thread, which the span handed back points into until that
    // thread asks for the next pair.
    return table.reachableFrom(
        start,
        [this](int code, int type, std::span<const Placement> candidates) {
            thread_local std::vector<Placement> open;
            const int chosen = choice(code, type);
            if (chosen == NONE) return std::span<const Placement>();
            if (chosen == MIXED) {
                // Going through candidateProbabilities gives one weight per candidate even when
                // the stored list has another length; all are then positive and every candidate
                // stays open.
                const auto weights = candidateProbabilities(code, type, candidates.size());
                open.clear();
                for (std::size_t i = 0; i < candidates.size(); ++i) {
                    if (weights[i] > 0.0) open.push_back(candidates[i]);
                }
                return std::span<const Placement>(open);
            }
            // An empty list is caught here too, as index 0 is not below size 0, so the subspan
            // below always has an element to view.
            if (chosen == UNIFORM || chosen >= static_cast<int>(candidates.size())) {
                return candidates;
            }
            return candidates.subspan(static_cast<std::size_t>(chosen), 1);
        },
        threads);
}

}  // namespace stakka
