#!/usr/bin/env bash
# Time and peak memory of `stakka curve --by` over 1,000 configurations of 10 seeds of the built
# script's 200 games each: one folder trained for real (`stakka train --seeds 1-10`), copied 1,000
# times with its records' learning rate, discount and exploring odds changed (10 values each), so
# that the reader meets 1,000 configurations of 2,000 games each. Each is drawn against the
# discount (one line per combination of the other two settings) and as a heat map of two settings
# (with --select fixing the third), REPEATS times (default 3); prints each drawing's wall time,
# processor time and peak resident memory. The goal: at most 5 s.
#
#   bash bench/curve-by.sh [PATH/TO/stakka]
#   chrt -f 1 bash bench/curve-by.sh build/release/cli/stakka
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/cli/stakka}")
repeats=${REPEATS:-3}
if [[ ! -x "$program" ]]; then
    echo "curve-by: no program at $program (cmake --preset release && cmake --build --preset release)" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" train --seeds 1-10 --out "$work/one" >/dev/null
for alpha in 0.05 0.1 0.15 0.2 0.25 0.3 0.35 0.4 0.45 0.5; do
    for gamma in 0.05 0.15 0.25 0.35 0.45 0.55 0.65 0.75 0.85 0.95; do
        for odds in 2 4 6 8 10 12 14 16 18 20; do
            copy="$work/grid/alpha=$alpha,gamma=$gamma,explore_odds=$odds"
            mkdir -p "$copy"
            cp -r "$work/one/." "$copy/"
            sed -i -E -e "s/\"alpha\": [0-9.e-]+/\"alpha\": $alpha/" \
                -e "s/\"gamma\": [0-9.e-]+/\"gamma\": $gamma/" \
                -e "s/\"explore_odds\": [0-9]+/\"explore_odds\": $odds/" "$copy"/seed-*/run.json
        done
    done
done
echo "curve-by: $(ls "$work/grid" | wc -l) configurations of 10 seeds"
for ((r = 1; r <= repeats; r++)); do
    for picture in "--by gamma" "--by gamma --by alpha --select explore_odds=16"; do
        /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$program" curve "$work"/grid/* $picture \
            -o "$work/by.svg" >"$work/out.txt"
        read -r wall user system memory <"$work/time"
        echo "curve $picture: wall $wall s, processor $(echo "$user + $system" | bc) s," \
            "peak $((memory / 1024)) MB; $(grep '^Wrote' "$work/out.txt" | cut -d: -f2-)"
    done
done
