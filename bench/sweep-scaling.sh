#!/usr/bin/env bash
# How `stakka sweep` scales: a grid of 30 points (5 learning rates x 6 discounts) of SEEDS seeds
# each (default 10), each seed the built script's 200 games, on J processors, against one seed
# trained alone. The one-seed reference is the median of several single runs, one before the grid
# and the rest after it, since the trainer's speed drifts over seconds on a shared host.
# Efficiency is (seeds x T(one seed)) / (J x T(grid)) in wall time; the processor time per seed of
# the grid against one seed's shows contention apart from the other work on the machine. Beside
# it, the same number of seeds as one `stakka train` process on J threads: what the machine gives
# one process at that moment, so the grid's own cost (a process per point, the packing of points
# onto processors, each point's summary) reads apart from the load.
#
#   bash bench/sweep-scaling.sh [PATH/TO/stakka] [J...]
#   RT=1 REPEATS=5 bash bench/sweep-scaling.sh build/release/cli/stakka 6 15
#
# RT=1 runs the measured programs at real-time priority (chrt -f 1; needs root). SEEDS sets the
# seeds per point, REPEATS the single runs (default 5). Build the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
stakka=${1:-build/release/cli/stakka}
shift || true
counts=("$@")
if ((${#counts[@]} == 0)); then
    counts=("$(nproc)")
fi
seeds=${SEEDS:-10}
repeats=${REPEATS:-5}
if [[ ! -x "$stakka" ]]; then
    echo "sweep-scaling: no program at $stakka (cmake --preset release && cmake --build --preset release)" >&2
    exit 2
fi
priority=()
if [[ "${RT:-0}" == 1 ]]; then
    priority=(chrt -f 1)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# Prints "wall cpu" of the command in seconds (cpu: user and system time of it and its children).
timed() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "${priority[@]}" "$@" >/dev/null
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time"
}

run=0
single() {
    run=$((run + 1))
    timed "$stakka" train --seed "$run" --jobs 1 --out "$work/single-$run"
}

grid=(--grid alpha=0.1,0.15,0.2,0.25,0.3 --grid gamma=0.5,0.6,0.7,0.8,0.9,0.95 --seeds "1-$seeds")
single >>"$work/singles"
for jobs in "${counts[@]}"; do
    timed "$stakka" sweep "${grid[@]}" --jobs "$jobs" --out "$work/grid-$jobs" >"$work/grid-$jobs.time"
    timed "$stakka" train --seeds "1-$((30 * seeds))" --jobs "$jobs" --out "$work/train-$jobs" \
        >"$work/train-$jobs.time"
    for ((r = 1; r < repeats; r++)); do single >>"$work/singles"; done
done
one_wall=$(awk '{ print $1 }' "$work/singles" | median)
one_cpu=$(awk '{ print $2 }' "$work/singles" | median)
total=$((30 * seeds))
echo "one seed alone (median of $(wc -l <"$work/singles") runs): wall ${one_wall} s, processor ${one_cpu} s"
for jobs in "${counts[@]}"; do
    read -r wall cpu <"$work/grid-$jobs.time"
    read -r train_wall train_cpu <"$work/train-$jobs.time"
    awk -v n="$total" -v j="$jobs" -v w="$wall" -v c="$cpu" -v w1="$one_wall" -v c1="$one_cpu" \
        -v tw="$train_wall" -v tc="$train_cpu" 'BEGIN {
        printf "grid of 30 points x %d seeds on %d processors: wall %.1f s, processor %.1f s; ", n / 30, j, w, c
        printf "%.2f of linear (wall), processor time per seed %.2f of one seed alone\n", n * w1 / (j * w), c / n / c1
        printf "  the same %d seeds as one train process on %d threads: wall %.1f s, processor %.1f s; ", n, j, tw, tc
        printf "%.2f of linear; the grid takes %.2f of its wall time\n", n * w1 / (j * tw), w / tw
    }'
done
