#!/usr/bin/env bash
# How `stakka train` scales with cores: the time of one seed alone against N seeds on N threads,
# for each N given (default: 1, 2, 4, 8 and the machine's core count). Seeds share nothing, so
# N seeds on N idle cores should take about as long as one: the parallel efficiency T(1) / T(N)
# should stay at 0.8 or more. Also printed: the processor time per seed against one seed's,
# which shows contention (shared caches, memory bandwidth) even on a busy machine, where the
# wall times also measure the other work. Last, the largest N again as N separate processes of
# one seed each: if they fare like the N threads, the threads share nothing that costs, and what
# is left is the machine's own (shared caches, memory, clock). Each figure is the median of
# REPEATS runs.
#
#   bash bench/train-scaling.sh [PATH/TO/stakka] [N...]
#   REPEATS=5 EXPLORE=150 GREEDY=50 bash bench/train-scaling.sh build/release/report/stakka 15
#
# Timing comes from /usr/bin/time. Build the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
stakka=${1:-build/release/report/stakka}
shift || true
cores=$(nproc)
counts=("$@")
if ((${#counts[@]} == 0)); then
    counts=(1 2 4 8 "$cores")
fi
repeats=${REPEATS:-3}
explore=${EXPLORE:-150}
greedy=${GREEDY:-50}
if [[ ! -x "$stakka" ]]; then
    echo "train-scaling: no program at $stakka (cmake --preset release && cmake --build --preset release)" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Prints "wall cpu" in seconds for N processes of one seed each, started together: the wall time
# of the slowest, the processor time of all.
measure_processes() {
    local n=$1 run=$2 k
    for k in $(seq "$n"); do
        /usr/bin/time -f "%e %U %S" -o "$work/time-$k" "$stakka" train --seed "$k" --jobs 1 \
            --explore-games "$explore" --greedy-games "$greedy" --out "$work/proc-$k-$run" \
            >/dev/null &
    done
    wait
    rm -rf "$work"/proc-*
    cat "$work"/time-* | awk '{ if ($1 > wall) wall = $1; cpu += $2 + $3 } END { print wall, cpu }'
    rm -f "$work"/time-*
}

# Prints "wall cpu" in seconds for one run of N seeds on N threads.
measure() {
    local n=$1 run=$2
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$stakka" train --seeds "1-$n" --jobs "$n" \
        --explore-games "$explore" --greedy-games "$greedy" --out "$work/run-$n-$run" >/dev/null
    rm -rf "$work/run-$n-$run"
    awk '{ print $1, $2 + $3 }' "$work/time"
}

echo "stakka train, $explore exploring + $greedy greedy games per seed, $cores cores" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), load average" \
    "$(cut -d' ' -f1 /proc/loadavg) at the start, medians of $repeats runs"
printf '%9s  %10s  %12s  %10s  %16s\n' seeds "wall (s)" "efficiency" "cpu (s)" "cpu per seed"
base_wall=
base_cpu=
largest=${counts[-1]}
for n in "${counts[@]}" "processes"; do
    mode=measure
    label=$n
    if [[ "$n" == processes ]]; then
        mode=measure_processes
        n=$largest
        label="$n proc"
    fi
    : >"$work/walls"
    : >"$work/cpus"
    for run in $(seq "$repeats"); do
        read -r wall cpu < <("$mode" "$n" "$run")
        echo "$wall" >>"$work/walls"
        echo "$cpu" >>"$work/cpus"
    done
    wall=$(median <"$work/walls")
    cpu=$(median <"$work/cpus")
    if [[ -z "$base_wall" ]]; then
        if ((n != 1)); then
            echo "train-scaling: the first count must be 1, the reference" >&2
            exit 2
        fi
        base_wall=$wall
        base_cpu=$cpu
    fi
    awk -v n="$n" -v l="$label" -v w="$wall" -v c="$cpu" -v bw="$base_wall" -v bc="$base_cpu" \
        'BEGIN {
            printf "%9s  %10.2f  %12.2f  %10.2f  %9.2f (x%.2f)\n", l, w, bw / w, c, c / n,
                (c / n) / bc
        }'
done
