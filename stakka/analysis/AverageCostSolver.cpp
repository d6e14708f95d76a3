// The iteration runs on flat arrays over the reached codes only: per (code, type) a range of
// entries (the rows a choice removes and the index of the reached code it leads to, in one word),
// all candidates for the uniform choice, those of positive probability for a mixed choice, the
// chosen one for a fixed choice, and for the optimum each distinct outcome of the candidates once
// (a minimum does not depend on repeats or order). The optimum takes the minimum over a range, an
// evaluation the mean, weighted by the choices' probabilities when the policy mixes (only then is
// a weight stored per entry). On a large table the arrays are built and each backup is shared by
// a team of threads over disjoint blocks of codes: every value is computed by the same operations
// in the same order whichever thread computes it, so the result does not depend on the thread
// count. A backup reads the last one's values and the reference it is kept relative to, and
// writes the next values into a second array; the relative value w - reference is the one
// subtraction it always was.
#include "stakka/analysis/AverageCostSolver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "stakka/platform/ThreadTeam.h"

namespace stakka {

namespace {

constexpr std::size_t ENTRIES_PER_THREAD = 1 << 18;  // below this, one thread does it all
constexpr int ROWBITS = 8;                           // an entry: next << ROWBITS | rows
constexpr std::size_t MOSTSTATES = std::size_t{1} << (32 - ROWBITS);

// The choices of the reached codes as flat arrays. Range r = s * types + type, for the reached
// code of index s, holds the entries begin[r] to begin[r + 1] - 1; an entry's next is the index
// of the reached code that the choice leads to.
struct FlatChoices {
    std::size_t types = 0;
    std::vector<std::uint32_t> begin;
    std::vector<std::uint32_t> entries;
    std::vector<double> weight;  // per entry, its probability; empty unless the policy mixes

    static double rowsOf(std::uint32_t entry) {
        return static_cast<double>(entry & ((1U << ROWBITS) - 1));
    }
    static std::size_t nextOf(std::uint32_t entry) { return entry >> ROWBITS; }
};

// The index of every reached code among states, -1 for the codes not reached.
std::vector<int> denseIndex(const std::vector<int>& states, int codes) {
    std::vector<int> dense(static_cast<std::size_t>(codes), -1);
    for (std::size_t i = 0; i < states.size(); ++i) {
        dense[static_cast<std::size_t>(states[i])] = static_cast<int>(i);
    }
    return dense;
}

// The entries of one (code, type) that the policy leaves open, written to `out` (when not null)
// with their weights (when mixes); returns their count. Throws std::invalid_argument for a list
// the iteration cannot use.
std::size_t openChoices(const TransitionTable& table, const std::vector<int>& dense,
                        const Policy& policy, bool distinct, int code, int type, std::uint32_t* out,
                        double* weights, bool mixes) {
    const auto list = table.candidates(code, type);
    if (list.empty()) {
        throw std::invalid_argument("a reachable board code has a piece without candidates");
    }
    const auto entryOf = [&](const Placement& placement) {
        if (placement.rows < 0) {
            throw std::invalid_argument("a placement removes a negative number of rows");
        }
        return static_cast<std::uint32_t>(dense[placement.next]) << ROWBITS |
               static_cast<std::uint32_t>(placement.rows);
    };
    const int chosen = policy.choice(code, type);
    if (chosen == Policy::NONE) {
        throw std::invalid_argument("the policy has no choice for board code " +
                                    std::to_string(code) + " and piece " + std::to_string(type) +
                                    ", which it reaches");
    }
    std::size_t n = 0;
    if (chosen == Policy::MIXED) {
        const std::vector<double> given = policy.candidateProbabilities(code, type, list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (given[i] <= 0.0) continue;
            if (out != nullptr) {
                out[n] = entryOf(list[i]);
                if (mixes) weights[n] = given[i];
            }
            ++n;
        }
        if (n == 0) {
            throw std::invalid_argument("the policy gives no candidate of board code " +
                                        std::to_string(code) + " and piece " +
                                        std::to_string(type) + " a positive probability");
        }
        return n;
    }
    const bool all = chosen == Policy::UNIFORM || chosen >= static_cast<int>(list.size());
    const std::size_t first = all ? 0 : static_cast<std::size_t>(chosen);
    const std::size_t last = all ? list.size() : first + 1;
    if (distinct) {
        // Each outcome once, in the order of first appearance; a list holds at most 64 entries.
        std::uint32_t seen[256];
        for (std::size_t i = first; i < last; ++i) {
            const std::uint32_t entry = entryOf(list[i]);
            if (std::find(seen, seen + n, entry) == seen + n) seen[n++] = entry;
        }
        if (out != nullptr) std::copy(seen, seen + n, out);
        return n;
    }
    for (std::size_t i = first; i < last; ++i) {
        if (out != nullptr) {
            out[n] = entryOf(list[i]);
            if (mixes) weights[n] = 1.0 / static_cast<double>(last - first);
        }
        ++n;
    }
    return n;
}

// Every open entry of the reached codes, counted and then written by the team's parts over
// disjoint blocks of codes; a failure is that of the first code that fails.
FlatChoices flatten(const TransitionTable& table, const std::vector<int>& states,
                    const std::vector<int>& dense, const Policy& policy, bool distinct,
                    ThreadTeam* team) {
    if (states.size() > MOSTSTATES) {
        throw std::invalid_argument("more reachable board codes than the solver can hold");
    }
    FlatChoices choices;
    choices.types = static_cast<std::size_t>(table.types());
    const bool mixes = policy.mixes();
    const std::size_t n = states.size();
    const std::size_t ranges = n * choices.types;
    choices.begin.assign(ranges + 1, 0);
    const auto blockOf = [n](int part, int parts) {
        return std::pair{ThreadTeam::blockBegin(part, parts, n),
                         ThreadTeam::blockBegin(part + 1, parts, n)};
    };
    ThreadTeam::share(team, [&](int part, int parts) {
        const auto [from, to] = blockOf(part, parts);
        for (std::size_t s = from; s < to; ++s) {
            for (int type = 0; type < table.types(); ++type) {
                choices.begin[s * choices.types + static_cast<std::size_t>(type) + 1] =
                    static_cast<std::uint32_t>(openChoices(
                        table, dense, policy, distinct, states[s], type, nullptr, nullptr, false));
            }
        }
    });
    std::size_t total = 0;
    for (std::size_t r = 1; r <= ranges; ++r) {
        total += choices.begin[r];
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            throw std::invalid_argument("more choices than the solver can hold");
        }
        choices.begin[r] = static_cast<std::uint32_t>(total);
    }
    choices.entries.resize(total);
    if (mixes) choices.weight.resize(total);
    ThreadTeam::share(team, [&](int part, int parts) {
        const auto [from, to] = blockOf(part, parts);
        for (std::size_t s = from; s < to; ++s) {
            for (int type = 0; type < table.types(); ++type) {
                const std::uint32_t at =
                    choices.begin[s * choices.types + static_cast<std::size_t>(type)];
                openChoices(table, dense, policy, distinct, states[s], type,
                            choices.entries.data() + at,
                            mixes ? choices.weight.data() + at : nullptr, mixes);
            }
        }
    });
    return choices;
}

// The value of one range under the last values v, relative to reference (h = v - reference):
// its best choice (the optimum), or the mean of its choices (a policy evaluated).
struct BestChoice {
    double operator()(const FlatChoices& c, std::uint32_t from, std::uint32_t to,
                      const std::vector<double>& v, double reference) const {
        double best = std::numeric_limits<double>::infinity();
        for (std::uint32_t e = from; e < to; ++e) {
            const std::uint32_t entry = c.entries[e];
            best = std::min(
                best, FlatChoices::rowsOf(entry) + (v[FlatChoices::nextOf(entry)] - reference));
        }
        return best;
    }
};
struct MeanChoice {
    double operator()(const FlatChoices& c, std::uint32_t from, std::uint32_t to,
                      const std::vector<double>& v, double reference) const {
        double total = 0.0;
        for (std::uint32_t e = from; e < to; ++e) {
            const std::uint32_t entry = c.entries[e];
            total += FlatChoices::rowsOf(entry) + (v[FlatChoices::nextOf(entry)] - reference);
        }
        return total / static_cast<double>(to - from);
    }
};
struct WeightedChoice {
    double operator()(const FlatChoices& c, std::uint32_t from, std::uint32_t to,
                      const std::vector<double>& v, double reference) const {
        double total = 0.0;
        for (std::uint32_t e = from; e < to; ++e) {
            const std::uint32_t entry = c.entries[e];
            total += c.weight[e] *
                     (FlatChoices::rowsOf(entry) + (v[FlatChoices::nextOf(entry)] - reference));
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
// range's value under h = v - reference. Returns the spread of their increments.
template <typename RangeValue>
Spread backUp(const FlatChoices& choices, const std::vector<double>& v, double reference,
              std::vector<double>& w, std::size_t from, std::size_t to, RangeValue rangeValue) {
    Spread spread;
    for (std::size_t s = from; s < to; ++s) {
        double sum = 0.0;
        for (std::size_t type = 0; type < choices.types; ++type) {
            const std::size_t range = s * choices.types + type;
            sum +=
                rangeValue(choices, choices.begin[range], choices.begin[range + 1], v, reference);
        }
        w[s] = sum / static_cast<double>(choices.types);
        const double h = v[s] - reference;
        spread.low = std::min(spread.low, w[s] - h);
        spread.high = std::max(spread.high, w[s] - h);
    }
    return spread;
}

// One backup of every reached code, shared by the team over disjoint blocks when the table is
// large enough to repay it. Each part writes only its own block of w and its own spread.
template <typename RangeValue>
Spread backUpAll(const FlatChoices& choices, const std::vector<double>& v, double reference,
                 std::vector<double>& w, ThreadTeam* team, RangeValue rangeValue) {
    const std::size_t n = w.size();
    if (team == nullptr || choices.entries.size() < 2 * ENTRIES_PER_THREAD) {
        return backUp(choices, v, reference, w, 0, n, rangeValue);
    }
    std::vector<Spread> spreads(static_cast<std::size_t>(team->size()));
    ThreadTeam::share(team, [&](int part, int parts) {
        spreads[static_cast<std::size_t>(part)] =
            backUp(choices, v, reference, w, ThreadTeam::blockBegin(part, parts, n),
                   ThreadTeam::blockBegin(part + 1, parts, n), rangeValue);
    });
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
    Result result = iterate(table.reachableFrom(settings.start, settings.threads),
                            Policy::uniform(table), Backup::Minimum);
    result.policy = Policy::greedy(table, result.relativeValues, settings.threads);
    return result;
}

AverageCostSolver::Result AverageCostSolver::evaluate(const Policy& policy) const {
    return iterate(policy.reachableFrom(table, settings.start, settings.threads), policy,
                   Backup::Mean);
}

AverageCostSolver::Result AverageCostSolver::iterate(const std::vector<int>& states,
                                                     const Policy& policy, Backup backup) const {
    const std::vector<int> dense = denseIndex(states, table.codes());
    const std::size_t n = states.size();
    // The work of a pass over the reached codes' lists, roughly.
    const std::size_t slots =
        static_cast<std::size_t>(table.codes()) * static_cast<std::size_t>(table.types());
    const std::size_t work =
        n * static_cast<std::size_t>(table.types()) *
        std::max<std::size_t>(1, table.size() / std::max<std::size_t>(slots, 1));
    const std::unique_ptr<ThreadTeam> team =
        ThreadTeam::forWork(settings.threads, work, ENTRIES_PER_THREAD);
    const FlatChoices choices =
        flatten(table, states, dense, policy, backup == Backup::Minimum, team.get());
    const std::size_t startIndex =
        static_cast<std::size_t>(dense[static_cast<std::size_t>(settings.start)]);

    // V_n = v - reference + offset, h = v - reference with h[start] = 0: the values of the game
    // with n pieces to go, kept relative to the start code so that they stay small. A backup
    // reads v and writes w; the two then change places.
    std::vector<double> v(n, 0.0);
    std::vector<double> w(n, 0.0);
    double reference = 0.0;
    double offset = 0.0;
    Result result{.reachable = {}, .relativeValues = {}, .policy = policy};
    bool exactHorizon = false;
    Spread spread;
    int iteration = 0;
    while (true) {
        ++iteration;
        spread = backup == Backup::Minimum
                     ? backUpAll(choices, v, reference, w, team.get(), BestChoice{})
                 : choices.weight.empty()
                     ? backUpAll(choices, v, reference, w, team.get(), MeanChoice{})
                     : backUpAll(choices, v, reference, w, team.get(), WeightedChoice{});
        std::swap(v, w);
        reference = v[startIndex];
        if (iteration == settings.horizon) {
            result.horizonScore = reference + offset;
            exactHorizon = true;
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
    for (double& value : v) value -= reference;
    result.relativeValues = spreadOverEveryCode(states, v, table.codes());
    return result;
}

}  // namespace stakka
