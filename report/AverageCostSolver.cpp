// The iteration runs on flat arrays over the reached codes only: per (code, type) a range of
// (rows, next) entries, all candidates for the optimum and the uniform choice, the chosen one for
// a fixed choice. The optimum takes the minimum over a range, an evaluation the mean.
#include "stakka/report/AverageCostSolver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace stakka {

// Finds the average rows per step of a given policy, or of the best one, by relative value
// iteration, and from it the expected total over the horizon. optimal() and evaluate() differ in
// the states and the backup they hand to iterate(); optimal() then derives its greedy policy from
// the relative values. iterate() flattens the candidates once and sweeps over them until the
// increments agree within the tolerance or the iteration limit is reached.
AverageCostSolver::AverageCostSolver(const TransitionTable& transitions, Settings chosen)
    : table(transitions), settings(chosen) {
    if (settings.start < 0 || settings.start >= table.codes()) {
        throw std::invalid_argument("start code outside the transition table");
    }
}

AverageCostSolver::Result AverageCostSolver::optimal() const {
    // The uniform policy makes iterate() keep every candidate, so the minimum has all of them to
    // choose from.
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
    const int types = table.types();
    // Maps a code to its position in states, -1 if it is not among them. The kept candidates must
    // lead to codes in states, because the position becomes an unsigned index into h.
    std::vector<int> dense(static_cast<std::size_t>(table.codes()), -1);
    for (std::size_t i = 0; i < states.size(); ++i) {
        dense[static_cast<std::size_t>(states[i])] = static_cast<int>(i);
    }

    // Entry s * types + type and the one after it bound the candidates of one state and type; the
    // leading 0 starts the first range. With 7 types, state 2 and type 3 use begin[17] and
    // begin[18].
    std::vector<std::uint32_t> begin{0};
    std::vector<double> rows;
    std::vector<std::uint32_t> next;
    for (const int code : states) {
        for (int type = 0; type < types; ++type) {
            const auto list = table.candidates(code, type);
            if (list.empty()) {
                throw std::invalid_argument(
                    "a reachable board code has a piece without candidates");
            }
            const int chosen = policy.choice(code, type);
            // A choice past the end of the list counts as uniform. The list is not empty here, so
            // the mean below has something to divide by.
            const bool all = chosen == Policy::UNIFORM || chosen >= static_cast<int>(list.size());
            const std::size_t first = all ? 0 : static_cast<std::size_t>(chosen);
            const std::size_t last = all ? list.size() : first + 1;
            for (std::size_t i = first; i < last; ++i) {
                rows.push_back(list[i].rows);
                next.push_back(static_cast<std::uint32_t>(dense[list[i].next]));
            }
            begin.push_back(static_cast<std::uint32_t>(rows.size()));
        }
    }

    const std::size_t n = states.size();
    const std::size_t startIndex =
        static_cast<std::size_t>(dense[static_cast<std::size_t>(settings.start)]);
    std::vector<double> h(n, 0.0);
    std::vector<double> w(n, 0.0);
    double offset = 0.0;  // V_n = h + offset, h[start] = 0
    Result result{.reachable = {}, .relativeValues = {}, .policy = policy};
    bool exactHorizon = false;
    double low = 0.0;
    double high = 0.0;
    int iteration = 0;
    while (true) {
        ++iteration;
        for (std::size_t s = 0; s < n; ++s) {
            double sum = 0.0;
            for (int type = 0; type < types; ++type) {
                const std::size_t range =
                    s * static_cast<std::size_t>(types) + static_cast<std::size_t>(type);
                const std::uint32_t from = begin[range];
                const std::uint32_t to = begin[range + 1];
                if (backup == Backup::Minimum) {
                    double best = std::numeric_limits<double>::infinity();
                    for (std::uint32_t e = from; e < to; ++e) {
                        best = std::min(best, rows[e] + h[next[e]]);
                    }
                    sum += best;
                } else {
                    double total = 0.0;
                    for (std::uint32_t e = from; e < to; ++e) {
                        total += rows[e] + h[next[e]];
                    }
                    sum += total / static_cast<double>(to - from);
                }
            }
            // Each type has the same weight, as if the next one were drawn uniformly.
            w[s] = sum / static_cast<double>(types);
        }
        low = std::numeric_limits<double>::infinity();
        high = -std::numeric_limits<double>::infinity();
        // The smallest and largest increments of a sweep bracket the gain, so their distance
        // serves as the stopping measure.
        for (std::size_t s = 0; s < n; ++s) {
            low = std::min(low, w[s] - h[s]);
            high = std::max(high, w[s] - h[s]);
        }
        const double reference = w[startIndex];
        // The sweep count equals the number of steps played, so this total is exact. It must be
        // taken before offset absorbs the reference below.
        if (iteration == settings.horizon) {
            result.horizonScore = reference + offset;
            exactHorizon = true;
        }
        // Taking the start's value out of every state keeps h from growing with each sweep and
        // leaves the differences as they are. With w = 5 at the start and 7 elsewhere, h becomes 0
        // and 2 and offset grows by 5.
        for (std::size_t s = 0; s < n; ++s) {
            h[s] = w[s] - reference;
        }
        offset += reference;
        result.converged = high - low <= settings.tolerance;
        if (result.converged || iteration >= settings.maxIterations) {
            break;
        }
    }

    result.gainLow = low;
    result.gainHigh = high;
    result.iterations = iteration;
    if (settings.horizon <= 0) {
        result.horizonScore = 0.0;
    } else if (!exactHorizon) {
        // Every later increment lies in [low, high], so the game's value does too, step by step.
        const double remaining = std::max(settings.horizon - iteration, 0);
        // If offset is 30 after 100 sweeps, the horizon 1000 and the increments lie in 0.28 to
        // 0.32, the score is 30 + 900 * 0.3 = 300 with an error of 18.
        result.horizonScore = offset + remaining * 0.5 * (low + high);
        result.horizonError = remaining * 0.5 * (high - low);
    }
    result.reachable = states;
    // The result is indexed by code, not by position; codes outside states keep 0.
    result.relativeValues.assign(static_cast<std::size_t>(table.codes()), 0.0);
    for (std::size_t s = 0; s < n; ++s) {
        result.relativeValues[static_cast<std::size_t>(states[s])] = h[s];
    }
    return result;
}

}  // namespace stakka
