// The iteration runs on flat arrays over the reached codes only: per (code, type) a range of
// (rows, next) entries, all candidates for the optimum and the uniform choice, the chosen one for
// a fixed choice. The optimum takes the minimum over a range, an evaluation the mean.
#include "stakka/analysis/AverageCostSolver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace stakka {

namespace {

// The choices of the reached codes as flat arrays. Range r = s * types + type, for the reached
// code of index s, holds the entries begin[r] to begin[r + 1] - 1 of rows and next; next is the
// index of the reached code that the choice leads to.
struct FlatChoices {
    std::size_t types = 0;
    std::vector<std::uint32_t> begin{0};
    std::vector<double> rows;
    std::vector<std::uint32_t> next;
};

// The index of every reached code among states, -1 for the codes not reached.
std::vector<int> denseIndex(const std::vector<int>& states, int codes) {
    std::vector<int> dense(static_cast<std::size_t>(codes), -1);
    for (std::size_t i = 0; i < states.size(); ++i) {
        dense[static_cast<std::size_t>(states[i])] = static_cast<int>(i);
    }
    return dense;
}

// Every candidate of a (code, type) that the policy leaves open: all of them for the uniform
// choice, or the chosen one.
FlatChoices flatten(const TransitionTable& table, const std::vector<int>& states,
                    const std::vector<int>& dense, const Policy& policy) {
    FlatChoices choices;
    choices.types = static_cast<std::size_t>(table.types());
    for (const int code : states) {
        for (int type = 0; type < table.types(); ++type) {
            const auto list = table.candidates(code, type);
            if (list.empty()) {
                throw std::invalid_argument(
                    "a reachable board code has a piece without candidates");
            }
            const int chosen = policy.choice(code, type);
            const bool all = chosen == Policy::UNIFORM || chosen >= static_cast<int>(list.size());
            const std::size_t first = all ? 0 : static_cast<std::size_t>(chosen);
            const std::size_t last = all ? list.size() : first + 1;
            for (std::size_t i = first; i < last; ++i) {
                choices.rows.push_back(list[i].rows);
                choices.next.push_back(static_cast<std::uint32_t>(dense[list[i].next]));
            }
            choices.begin.push_back(static_cast<std::uint32_t>(choices.rows.size()));
        }
    }
    return choices;
}

// The value of one range under the values h: its best choice (the optimum), or the mean of its
// choices (a policy evaluated).
struct BestChoice {
    double operator()(const FlatChoices& c, std::uint32_t from, std::uint32_t to,
                      const std::vector<double>& h) const {
        double best = std::numeric_limits<double>::infinity();
        for (std::uint32_t e = from; e < to; ++e) {
            best = std::min(best, c.rows[e] + h[c.next[e]]);
        }
        return best;
    }
};
struct MeanChoice {
    double operator()(const FlatChoices& c, std::uint32_t from, std::uint32_t to,
                      const std::vector<double>& h) const {
        double total = 0.0;
        for (std::uint32_t e = from; e < to; ++e) {
            total += c.rows[e] + h[c.next[e]];
        }
        return total / static_cast<double>(to - from);
    }
};

// One backup of every reached code: w[s] is the mean over the piece types of its range's value.
template <typename RangeValue>
void backUp(const FlatChoices& choices, const std::vector<double>& h, std::vector<double>& w,
            RangeValue rangeValue) {
    for (std::size_t s = 0; s < w.size(); ++s) {
        double sum = 0.0;
        for (std::size_t type = 0; type < choices.types; ++type) {
            const std::size_t range = s * choices.types + type;
            sum += rangeValue(choices, choices.begin[range], choices.begin[range + 1], h);
        }
        w[s] = sum / static_cast<double>(choices.types);
    }
}

// The least and the greatest increment w[s] - h[s] of one backup.
struct Spread {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
};
Spread incrementSpread(const std::vector<double>& h, const std::vector<double>& w) {
    Spread spread;
    for (std::size_t s = 0; s < h.size(); ++s) {
        spread.low = std::min(spread.low, w[s] - h[s]);
        spread.high = std::max(spread.high, w[s] - h[s]);
    }
    return spread;
}

// The expected score of a game longer than the iteration ran, from the iteration's last values
// (offset) and its increment bounds: every later increment lies in [gainLow, gainHigh], so the
// game's value does too, landing by landing.
void boundTheHorizon(AverageCostSolver::Result& result, int remainingLandings, double offset) {
    const double remaining = std::max(remainingLandings, 0);
    result.horizonScore = offset + remaining * 0.5 * (result.gainLow + result.gainHigh);
    result.horizonError = remaining * 0.5 * (result.gainHigh - result.gainLow);
}

// The relative values by board code: h of the reached codes, 0 for the others.
std::vector<double> spreadOverEveryCode(const std::vector<int>& states,
                                        const std::vector<double>& h, int codes) {
    std::vector<double> values(static_cast<std::size_t>(codes), 0.0);
    for (std::size_t s = 0; s < states.size(); ++s) {
        values[static_cast<std::size_t>(states[s])] = h[s];
    }
    return values;
}

}  // namespace

AverageCostSolver::AverageCostSolver(const TransitionTable& transitions, Settings chosen)
    : table(transitions), settings(chosen) {
    if (settings.start < 0 || settings.start >= table.codes()) {
        throw std::invalid_argument("start code outside the transition table");
    }
}

AverageCostSolver::Result AverageCostSolver::optimal() const {
    Result result =
        iterate(table.reachableFrom(settings.start), Policy::uniform(table), Backup::Minimum);
    result.policy = Policy::greedy(table, result.relativeValues);
    return result;
}

AverageCostSolver::Result AverageCostSolver::evaluate(const Policy& policy) const {
    return iterate(policy.reachableFrom(table, settings.start), policy, Backup::Mean);
}

AverageCostSolver::Result AverageCostSolver::iterate(const std::vector<int>& states,
                                                     const Policy& policy, Backup backup) const {
    const std::vector<int> dense = denseIndex(states, table.codes());
    const FlatChoices choices = flatten(table, states, dense, policy);
    const std::size_t n = states.size();
    const std::size_t startIndex =
        static_cast<std::size_t>(dense[static_cast<std::size_t>(settings.start)]);

    // V_n = h + offset with h[start] = 0: the values of the game with n pieces to go, kept
    // relative to the start code so that they stay small.
    std::vector<double> h(n, 0.0);
    std::vector<double> w(n, 0.0);
    double offset = 0.0;
    Result result{.reachable = {}, .relativeValues = {}, .policy = policy};
    bool exactHorizon = false;
    Spread spread;
    int iteration = 0;
    while (true) {
        ++iteration;
        if (backup == Backup::Minimum) {
            backUp(choices, h, w, BestChoice{});
        } else {
            backUp(choices, h, w, MeanChoice{});
        }
        spread = incrementSpread(h, w);
        const double reference = w[startIndex];
        if (iteration == settings.horizon) {
            result.horizonScore = reference + offset;
            exactHorizon = true;
        }
        for (std::size_t s = 0; s < n; ++s) {
            h[s] = w[s] - reference;
        }
        offset += reference;
        result.converged = spread.high - spread.low <= settings.tolerance;
        if (result.converged || iteration >= settings.maxIterations) {
            break;
        }
    }

    result.gainLow = spread.low;
    result.gainHigh = spread.high;
    result.iterations = iteration;
    if (settings.horizon <= 0) {
        result.horizonScore = 0.0;
    } else if (!exactHorizon) {
        boundTheHorizon(result, settings.horizon - iteration, offset);
    }
    result.reachable = states;
    result.relativeValues = spreadOverEveryCode(states, h, table.codes());
    return result;
}

}  // namespace stakka
