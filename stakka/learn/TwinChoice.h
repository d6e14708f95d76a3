// The built player's choice (SarsaRule::choose: the running best over the candidates' values in
// list order, ties within TIE drawn uniformly, then the exploring draw) made by the twin on the
// transition table in fewer steps, with the same candidate and the same draws for every list.
//
// The running best ends at the largest value M above -START, first reached at k; every set of ties
// before k was dropped, so the ties are k and each later value within TIE of M, tested as the
// running choice tests it. The values are read once, into `values`, while M is taken two at a
// time in two pairs of running maxima (the same M but for the sign of a zero; -0 and +0 bound the
// same ties; a value that is not a number never wins, as in the running choice). No value is above
// M, and M is below M + TIE, so a value is within TIE of M when it is above M - TIE: one test a
// value, two at a time, into a mask of one bit a candidate. Where that mask holds one bit, the
// largest value stands alone (M is above M - TIE), which is nearly every choice of a learned table:
// it is the choice, after the one draw among one tie. Otherwise the bits before the first value
// equal to M are dropped and one draw picks among the rest. Without a value above -START, with an
// M so large that TIE is lost in rounding it, or with more candidates than the mask has bits, the
// running choice is taken as it is; without two-wide vectors (SSE2), SarsaRule::chooseAmong.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stakka/agent/SarsaRule.h"

namespace stakka {

struct TwinChoice {
    // read(i): candidate i's value; values: room for count; tied: room for count indices (the
    // running choice's); below(n): a uniform draw from [0, n).
    template <class Values, class Below>
    [[gnu::always_inline]] static inline int choose(std::size_t count, const Values& read,
                                                    double* values, int* tied, bool exploring,
                                                    int odds, Below&& below) {
#if !defined(__SSE2__)
        return SarsaRule::chooseAmong(count, read, values, tied, exploring, odds, below);
#else
        constexpr double START = SarsaRule::START;
        double best;
        std::size_t at = 0;
        __m128d best01 = _mm_set1_pd(-START), best23 = best01;
        for (; at + 4 <= count; at += 4) {
            const __m128d v01 = _mm_set_pd(read(at + 1), read(at));
            const __m128d v23 = _mm_set_pd(read(at + 3), read(at + 2));
            _mm_storeu_pd(values + at, v01);
            _mm_storeu_pd(values + at + 2, v23);
            best01 = _mm_max_pd(v01, best01);
            best23 = _mm_max_pd(v23, best23);
        }
        if (at + 2 <= count) {
            const __m128d v01 = _mm_set_pd(read(at + 1), read(at));
            _mm_storeu_pd(values + at, v01);
            best01 = _mm_max_pd(v01, best01);
            at += 2;
        }
        best01 = _mm_max_pd(best23, best01);
        best01 = _mm_max_sd(_mm_unpackhi_pd(best01, best01), best01);
        best = _mm_cvtsd_f64(best01);
        for (; at < count; ++at) {
            const double v = values[at] = read(at);
            best = v > best ? v : best;
        }
        const double low = best - SarsaRule::TIE;
        const double high = best + SarsaRule::TIE;
        if (!(best > -START) || !(best > low && best < high) || count > BITS)
            return SarsaRule::choose(
                count, [values](std::size_t i) { return values[i]; }, tied, exploring, odds, below);
        std::uint64_t above = 0;
        std::size_t i = 0;
        const __m128d lows = _mm_set1_pd(low);
        for (; i + 2 <= count; i += 2)
            above |= static_cast<std::uint64_t>(
                         _mm_movemask_pd(_mm_cmpgt_pd(_mm_loadu_pd(values + i), lows)))
                     << i;
        for (; i < count; ++i) above |= static_cast<std::uint64_t>(values[i] > low) << i;
        int choice = 0;
        if ((above & (above - 1)) == 0) {
            (void)below(1);
            choice = std::countr_zero(above);
        } else {
            // The first tie is the first value equal to M; the draw picks among it and those after.
            std::uint64_t rest = above;
            while (!(values[std::countr_zero(rest)] == best)) rest &= rest - 1;
            for (auto drawn = below(static_cast<std::size_t>(std::popcount(rest))); drawn > 0;
                 --drawn)
                rest &= rest - 1;
            choice = std::countr_zero(rest);
        }
        if (exploring && below(static_cast<std::size_t>(odds)) == 4 % odds) {
            choice = static_cast<int>(below(count));
        }
        return choice;
#endif
    }

  private:
    static constexpr std::size_t BITS = 64;
};

}  // namespace stakka
