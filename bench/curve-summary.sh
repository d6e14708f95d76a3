#!/usr/bin/env bash
# Time and peak memory of `stakka curve --summary` on a large experiment: a scores.csv of SEEDS
# seeds (default 10,000) of 200 games each (150 exploring, 50 greedy), made up with a fixed
# recipe, read, summarised into a CSV and drawn, REPEATS times (default 3). Prints each run's wall
# time, processor time and peak resident memory, and their medians. The goal: at most 5 s and 1 GB
# at 10,000 seeds. INTERVAL=bca takes the bootstrap's intervals (default: t; the goal then: at
# most 2 s).
#
#   bash bench/curve-summary.sh [PATH/TO/stakka]
#   chrt -f 1 bash bench/curve-summary.sh build/release/cli/stakka
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/cli/stakka}")
seeds=${SEEDS:-10000}
repeats=${REPEATS:-3}
interval=${INTERVAL:-t}
if [[ ! -x "$program" ]]; then
    echo "curve-summary: no program at $program (cmake --preset release && cmake --build --preset release)" >&2
    exit 2
fi
if [[ ! -x /usr/bin/time ]]; then
    echo "curve-summary: needs /usr/bin/time (Debian's package time)" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Scores that fall from about 2800 to 1900 with a spread per seed and per game.
awk -v seeds="$seeds" 'BEGIN {
    print "seed,game,phase,score"
    for (s = 1; s <= seeds; ++s) {
        offset = (s * 7919) % 200 - 100
        for (g = 1; g <= 200; ++g) {
            phase = g <= 150 ? "explore" : "greedy"
            base = g <= 150 ? 2800 : 1900 + 400 * exp(-(g - 150) / 10)
            printf "%d,%d,%s,%d\n", s, g, phase, base + offset + (s * 31 + g * 17) % 120
        }
    }
}' > "$work/scores.csv"
echo "curve-summary: $seeds seeds x 200 games, $(du -h "$work/scores.csv" | cut -f1) of scores.csv"
walls=()
for run in $(seq "$repeats"); do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" \
        "$program" curve "$work/scores.csv" --interval "$interval" --summary "$work/summary.csv" \
        -o "$work/curve.svg" \
        > /dev/null
    read -r wall user system kilobytes < "$work/time.txt"
    echo "run $run: ${wall} s wall, $(echo "$user + $system" | bc) s processor, $((kilobytes / 1024)) MB peak"
    walls+=("$wall")
done
median=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(((repeats + 1) / 2))p")
echo "median wall time: $median s"
