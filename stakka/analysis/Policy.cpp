// Construction of the three reference policies, and reachability under a policy.
#include "stakka/analysis/Policy.h"

#include <limits>

namespace stakka {

Policy::Policy(int codes, int types, int initial)
    : noCodes(codes),
      noTypes(types),
      choices(static_cast<std::size_t>(codes) * static_cast<std::size_t>(types), initial) {}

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

Policy Policy::myopic(const TransitionTable& table) {
    Policy policy(table.codes(), table.types(), UNIFORM);
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const auto list = table.candidates(code, type);
            int best = UNIFORM;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (best == UNIFORM || list[i].rows < list[static_cast<std::size_t>(best)].rows) {
                    best = static_cast<int>(i);
                }
            }
            policy.setChoice(code, type, best);
        }
    }
    return policy;
}

Policy Policy::greedy(const TransitionTable& table, const std::vector<double>& values) {
    Policy policy(table.codes(), table.types(), UNIFORM);
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            const auto list = table.candidates(code, type);
            int best = UNIFORM;
            double bestCost = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < list.size(); ++i) {
                const double cost = list[i].rows + values.at(list[i].next);
                if (best == UNIFORM || cost < bestCost) {
                    best = static_cast<int>(i);
                    bestCost = cost;
                }
            }
            policy.setChoice(code, type, best);
        }
    }
    return policy;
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
    if (chosen == MIXED) mixtures.erase(slot(code, type));  // only mixed choices have a list
    chosen = index == MIXED ? UNIFORM : index;
}

void Policy::setProbabilities(int code, int type, std::vector<double> probabilities) {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) {
        return;
    }
    choices[slot(code, type)] = MIXED;
    mixtures[slot(code, type)] = std::move(probabilities);
}

std::span<const double> Policy::probabilities(int code, int type) const {
    if (choice(code, type) != MIXED) return {};
    return mixtures.at(slot(code, type));
}

std::vector<double> Policy::candidateProbabilities(int code, int type, std::size_t n) const {
    std::vector<double> out(n, 0.0);
    const int chosen = choice(code, type);
    if (chosen == NONE || n == 0) return out;
    if (chosen == MIXED) {
        const auto given = probabilities(code, type);
        if (given.size() == n) return {given.begin(), given.end()};
    } else if (chosen >= 0 && chosen < static_cast<int>(n)) {
        out[static_cast<std::size_t>(chosen)] = 1.0;
        return out;
    }
    out.assign(n, 1.0 / static_cast<double>(n));
    return out;
}

std::vector<int> Policy::reachableFrom(const TransitionTable& table, int start) const {
    // Reachability needs the candidates of positive probability; they are gathered per pair into
    // one scratch list, which the span handed back points into until the next pair is asked.
    std::vector<Placement> open;
    return table.reachableFrom(
        start, [this, &open](int code, int type, std::span<const Placement> candidates) {
            const int chosen = choice(code, type);
            if (chosen == NONE) return std::span<const Placement>();
            if (chosen == MIXED) {
                const auto weights = candidateProbabilities(code, type, candidates.size());
                open.clear();
                for (std::size_t i = 0; i < candidates.size(); ++i) {
                    if (weights[i] > 0.0) open.push_back(candidates[i]);
                }
                return std::span<const Placement>(open);
            }
            if (chosen == UNIFORM || chosen >= static_cast<int>(candidates.size())) {
                return candidates;
            }
            return candidates.subspan(static_cast<std::size_t>(chosen), 1);
        });
}

}  // namespace stakka
