#!/usr/bin/env bash
# How `stakka train` scales with cores: the time of one seed alone against N seeds on N threads,
# for each N given (default: 1, 2, 4, 8 and the machine's core count). Seeds share nothing, so
# N seeds on N idle cores should take about as long as one: the parallel efficiency T(1) / T(N)
# should stay at 0.8 or more. Also printed: the processor time per seed against one seed's,
# which shows contention (shared caches, memory bandwidth) even on a busy machine, where the
# wall times also measure the other work. Last, the largest N again as N separate processes of
# one seed each: if they fare like the N threads, the threads share nothing that costs, and what
# is left is the machine's own (shared caches, memory, clock). Then the same for N copies of a
# loop that computes in registers alone: what this machine gives any program at N busy
# processors. Each figure is the median of REPEATS rounds; the ratios are taken within a round,
# so a change of load between rounds does not enter them.
#
#   bash bench/train-scaling.sh [PATH/TO/stakka] [N...]
#   REPEATS=5 EXPLORE=150 GREEDY=50 bash bench/train-scaling.sh build/release/cli/stakka 1 15
#
# Timing comes from /usr/bin/time. Build the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
stakka=${1:-build/release/cli/stakka}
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

# Prints "wall cpu" for N copies of a loop that computes in registers and touches no memory to
# speak of, started together: the machine's own ceiling. On a virtual machine whose processors are
# threads of shared host cores, even this loop slows down when every processor is busy.
measure_reference() {
    local n=$1 k
    for k in $(seq "$n"); do
        /usr/bin/time -f "%e %U %S" -o "$work/ref-$k" \
            awk 'BEGIN { for (i = 0; i < 2e7; i++) x += i % 7 * i }' &
    done
    wait
    cat "$work"/ref-* | awk '{ if ($1 > wall) wall = $1; cpu += $2 + $3 } END { print wall, cpu }'
    rm -f "$work"/ref-*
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
    "$(cut -d' ' -f1 /proc/loadavg) at the start, medians of $repeats rounds"
if [[ "${counts[0]}" != 1 ]]; then
    echo "train-scaling: the first count must be 1, the reference" >&2
    exit 2
fi
# Rounds of every case in turn, so that each case sees the same spread of machine load; a case's
# efficiency is the median over rounds of that round's T(1) / T(N).
cases=("${counts[@]}" "processes")
for run in $(seq "$repeats"); do
    for n in "${cases[@]}"; do
        if [[ "$n" == processes ]]; then
            read -r wall cpu < <(measure_processes "${counts[-1]}" "$run")
            for k in "${counts[@]}"; do
                printf '%04d %s\n' "$run" "$(measure_reference "$k")" >>"$work/reference-$k"
            done
        else
            read -r wall cpu < <(measure "$n" "$run")
        fi
        printf '%04d %s %s\n' "$run" "$wall" "$cpu" >>"$work/case-$n"
    done
done
printf '%9s  %10s  %12s  %10s  %16s\n' seeds "wall (s)" "efficiency" "cpu (s)" "cpu per seed"
for n in "${cases[@]}"; do
    label=$n
    seeds=$n
    if [[ "$n" == processes ]]; then
        seeds=${counts[-1]}
        label="$seeds proc"
    fi
    wall=$(awk '{ print $2 }' "$work/case-$n" | median)
    cpu=$(awk '{ print $3 }' "$work/case-$n" | median)
    efficiency=$(join "$work/case-1" "$work/case-$n" | awk '{ print $2 / $4 }' | median)
    growth=$(join "$work/case-1" "$work/case-$n" | awk -v n="$seeds" '{ print ($5 / n) / $3 }' |
        median)
    awk -v l="$label" -v w="$wall" -v e="$efficiency" -v c="$cpu" -v n="$seeds" -v g="$growth" \
        'BEGIN { printf "%9s  %10.2f  %12.2f  %10.2f  %9.2f (x%.2f)\n", l, w, e, c, c / n, g }'
done
# The ceiling: the same ratios for the loop in registers.
for n in "${counts[@]:1}"; do
    ceiling=$(join "$work/reference-1" "$work/reference-$n" | awk '{ print $2 / $4 }' | median)
    growth=$(join "$work/reference-1" "$work/reference-$n" |
        awk -v n="$n" '{ print ($5 / n) / $3 }' | median)
    awk -v n="$n" -v e="$ceiling" -v g="$growth" \
        'BEGIN { printf "%9s  %10s  %12.2f  %10s  %9s (x%.2f)\n", n " ref", "", e, "", "", g }'
done
echo "    (N ref: N copies of a loop in registers against one, the machine's own ceiling)"
