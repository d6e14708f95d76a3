// The built player's decision rule and value update as plain steps, shared by the player
// (ContourRLGuru) and its twin on the transition table (stakka/learn/PlayerTwin), so that both
// choose and learn by exactly the same arithmetic and the same draws.
//
// Choice: the running best over the candidates' values in list order; a value above the best so
// far starts a new set of ties, a value within TIE of it (and not above) joins the set; one
// uniform draw picks among the set (candidate 0, with no draw, when no value beats -START). While
// exploring, one draw in `odds` that hits (4 % odds, the built player's hit) replaces the choice by
// a uniformly random candidate.
// Update (one-step SARSA): entry += alpha x (reward + gamma x next - entry), written as the player
// writes it, so that the same operations round the same way.
#pragma once

#include <cstddef>

namespace stakka {

struct SarsaRule {
    static constexpr double TIE = 1.0E-5;        // tie tolerance of the choice
    static constexpr double START = 10000000.0;  // the running best starts at -START

    // values(i): candidate i's value; below(n): a uniform draw from [0, n); tied: room for count
    // indices.
    template <class Values, class Below>
    [[gnu::always_inline]] static inline int choose(std::size_t count, const Values& values,
                                                    int* tied, bool exploring, int odds,
                                                    Below&& below) {
        double best = -START;
        std::size_t tiedCount = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double v = values(i);
            if (v > best) {
                best = v;
                tied[0] = static_cast<int>(i);
                tiedCount = 1;
            } else if (v > best - TIE && v < best + TIE) {
                tied[tiedCount++] = static_cast<int>(i);
            }
        }
        int choice = tiedCount == 0 ? 0 : tied[static_cast<std::size_t>(below(tiedCount))];
        if (exploring && below(static_cast<std::size_t>(odds)) == 4 % odds) {
            choice = below(count);
        }
        return choice;
    }

    // The same choice and the same draws, found without a branch on the values: the running best
    // ends at the largest value M above -START, first reached at k; every set of ties before k was
    // dropped, so the ties are k and each later value within TIE of M, tested as the running
    // choice tests it. The values are read once, into `values` (room for count), while M is taken
    // as four running maxima side by side (the same M but for the sign of a zero; -0 and +0 bound
    // the same ties); then every value within TIE of M is listed, and those before the first equal
    // to M are dropped. No value is above M, and M is below M + TIE, so the upper bound holds for
    // every value and is not tested. Without a value above -START, or with an M so large that TIE
    // is lost in rounding it, the running choice is taken as it is. read(i): candidate i's value.
    template <class Values, class Below>
    [[gnu::always_inline]] static inline int chooseAmong(std::size_t count, const Values& read,
                                                         double* values, int* tied, bool exploring,
                                                         int odds, Below&& below) {
        double best0 = -START, best1 = -START, best2 = -START, best3 = -START;
        std::size_t at = 0;
        for (; at + 4 <= count; at += 4) {
            const double v0 = values[at] = read(at);
            const double v1 = values[at + 1] = read(at + 1);
            const double v2 = values[at + 2] = read(at + 2);
            const double v3 = values[at + 3] = read(at + 3);
            best0 = v0 > best0 ? v0 : best0;
            best1 = v1 > best1 ? v1 : best1;
            best2 = v2 > best2 ? v2 : best2;
            best3 = v3 > best3 ? v3 : best3;
        }
        for (; at < count; ++at) {
            const double v = values[at] = read(at);
            best0 = v > best0 ? v : best0;
        }
        best0 = best1 > best0 ? best1 : best0;
        best2 = best3 > best2 ? best3 : best2;
        const double best = best2 > best0 ? best2 : best0;
        const double low = best - TIE;
        const double high = best + TIE;
        if (!(best > -START) || !(best > low && best < high))
            return choose(
                count, [values](std::size_t i) { return values[i]; }, tied, exploring, odds, below);
        std::size_t listed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            tied[listed] = static_cast<int>(i);
            listed += static_cast<std::size_t>(values[i] > low);
        }
        std::size_t first = 0;
        while (!(values[tied[first]] == best)) ++first;
        tied += first;
        const std::size_t tiedCount = listed - first;
        int choice = tied[static_cast<std::size_t>(below(tiedCount))];
        if (exploring && below(static_cast<std::size_t>(odds)) == 4 % odds) {
            choice = below(count);
        }
        return choice;
    }

    // The update of the previous move's entry towards the reward and the next move's value (0
    // when the game ended with the next move).
    [[gnu::always_inline]] static inline void update(double& entry, double next, double reward,
                                                     double alpha, double gamma) {
        double target = gamma * next + reward;
        target = target - entry;
        entry = alpha * target + entry;
    }
};

}  // namespace stakka
