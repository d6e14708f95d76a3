// The iteration runs on flat arrays over the reached codes only: per (code, type) a range of
// (rows, next) entries, all candidates for the optimum and the uniform choice, those of positive
// probability for a mixed choice, the chosen one for a fixed choice. The optimum takes the
// minimum over a range, an evaluation the mean, weighted by the choices' probabilities when the
// policy mixes (only then is a weight stored per entry). On a large
// table each backup is shared by threads over disjoint blocks of codes: every value is computed
// by the same operations in the same order whichever thread computes it, so the result does not
// depend on the thread count.
#include "stakka/analysis/AverageCostSolver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "stakka/platform/JoiningThread.h"

namespace stakka {

namespace {

// The choices of the reached codes as flat arrays. Range r = s * types + type, for the reached
// code of index s, holds the entries begin[r] to begin[r + 1] - 1 of rows and next; next is the
// index of the reached code that the choice leads to.
struct FlatChoices {
    std::size_t types = 0;
    std::vector<std::uint32_t> begin{0};
    std::vector<std::uint8_t> rows;
    std::vector<std::uint32_t> next;
    std::vector<double> weight;  // per entry, its probability; empty unless the policy mixes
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
// choice, those of positive probability for a mixed one, or the chosen one.
FlatChoices flatten(const TransitionTable& table, const std::vector<int>& states,
                    const std::vector<int>& dense, const Policy& policy) {
    FlatChoices choices;
    choices.types = static_cast<std::size_t>(table.types());
    const bool mixes = policy.mixes();
    std::size_t entries = 0;
    for (const int code : states) {
        for (int type = 0; type < table.types(); ++type) {
            const std::size_t listed = table.candidates(code, type).size();
            const int chosen = policy.choice(code, type);
            entries += chosen < 0 || chosen >= static_cast<int>(listed) ? listed : 1;
        }
    }
    choices.begin.reserve(states.size() * choices.types + 1);
    choices.rows.reserve(entries);
    choices.next.reserve(entries);
    if (mixes) choices.weight.reserve(entries);
    for (const int code : states) {
        for (int type = 0; type < table.types(); ++type) {
            const auto list = table.candidates(code, type);
            if (list.empty()) {
                throw std::invalid_argument(
                    "a reachable board code has a piece without candidates");
            }
            const int chosen = policy.choice(code, type);
            if (chosen == Policy::NONE) {
                throw std::invalid_argument("the policy has no choice for board code " +
                                            std::to_string(code) + " and piece " +
                                            std::to_string(type) + ", which it reaches");
            }
            if (chosen == Policy::MIXED) {
                const std::vector<double> weights =
                    policy.candidateProbabilities(code, type, list.size());
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (weights[i] <= 0.0) continue;
                    choices.rows.push_back(static_cast<std::uint8_t>(list[i].rows));
                    choices.next.push_back(static_cast<std::uint32_t>(dense[list[i].next]));
                    choices.weight.push_back(weights[i]);
                }
                if (choices.rows.size() == choices.begin.back()) {
                    throw std::invalid_argument("the policy gives no candidate of board code " +
                                                std::to_string(code) + " and piece " +
                                                std::to_string(type) + " a positive probability");
                }
            } else {
                const bool all =
                    chosen == Policy::UNIFORM || chosen >= static_cast<int>(list.size());
                const std::size_t first = all ? 0 : static_cast<std::size_t>(chosen);
                const std::size_t last = all ? list.size() : first + 1;
                for (std::size_t i = first; i < last; ++i) {
                    choices.rows.push_back(static_cast<std::uint8_t>(list[i].rows));
                    choices.next.push_back(static_cast<std::uint32_t>(dense[list[i].next]));
                    if (mixes) choices.weight.push_back(1.0 / static_cast<double>(last - first));
                }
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
struct WeightedChoice {
    double operator()(const FlatChoices& c, std::uint32_t from, std::uint32_t to,
                      const std::vector<double>& h) const {
        double total = 0.0;
        for (std::uint32_t e = from; e < to; ++e) {
            total += c.weight[e] * (c.rows[e] + h[c.next[e]]);
        }
        return total;
    }
};

// The least and the greatest increment w[s] - h[s] of one backup.
struct Spread {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
};

// One backup of the reached codes from to to - 1: w[s] is the mean over the piece types of its
// range's value. Returns the spread of their increments.
template <typename RangeValue>
Spread backUp(const FlatChoices& choices, const std::vector<double>& h, std::vector<double>& w,
              std::size_t from, std::size_t to, RangeValue rangeValue) {
    Spread spread;
    for (std::size_t s = from; s < to; ++s) {
        double sum = 0.0;
        for (std::size_t type = 0; type < choices.types; ++type) {
            const std::size_t range = s * choices.types + type;
            sum += rangeValue(choices, choices.begin[range], choices.begin[range + 1], h);
        }
        w[s] = sum / static_cast<double>(choices.types);
        spread.low = std::min(spread.low, w[s] - h[s]);
        spread.high = std::max(spread.high, w[s] - h[s]);
    }
    return spread;
}

// One backup of every reached code, on `threads` threads over disjoint blocks when the table is
// large enough to repay starting them. Each thread writes only its own block of w and its own
// spread; all are joined before the spreads are combined.
template <typename RangeValue>
Spread backUpAll(const FlatChoices& choices, const std::vector<double>& h, std::vector<double>& w,
                 int threads, RangeValue rangeValue) {
    constexpr std::size_t ENTRIES_PER_THREAD = 1 << 18;  // below this, one thread does it all
    const std::size_t n = w.size();
    const std::size_t useful = std::max<std::size_t>(1, choices.rows.size() / ENTRIES_PER_THREAD);
    const std::size_t parts = std::min({static_cast<std::size_t>(threads), useful, n});
    if (parts <= 1) return backUp(choices, h, w, 0, n, rangeValue);
    std::vector<Spread> spreads(parts);
    {
        std::vector<JoiningThread> running;
        for (std::size_t p = 1; p < parts; ++p) {
            running.emplace_back([&, p] {
                spreads[p] = backUp(choices, h, w, n * p / parts, n * (p + 1) / parts, rangeValue);
            });
        }
        spreads[0] = backUp(choices, h, w, 0, n / parts, rangeValue);
    }
    Spread spread;
    for (const Spread& part : spreads) {
        spread.low = std::min(spread.low, part.low);
        spread.high = std::max(spread.high, part.high);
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
    const int threads = settings.threads > 0
                            ? settings.threads
                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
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
        spread = backup == Backup::Minimum ? backUpAll(choices, h, w, threads, BestChoice{})
                 : choices.weight.empty()  ? backUpAll(choices, h, w, threads, MeanChoice{})
                                           : backUpAll(choices, h, w, threads, WeightedChoice{});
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
