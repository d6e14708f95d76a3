#!/usr/bin/env bash
# How `stakka train` scales with cores. For each N given (default 1, 4, 8 and the machine's core
# count), rounds of:
#   - one seed alone (several times: the one-seed reference is the median of all these single
#     runs, interleaved with the others, since a branchy or memory-bound program's speed drifts
#     over seconds on a shared host whatever N is);
#   - N seeds on N threads of one process, and N seeds as N separate processes;
#   - the machine's references, compiled (bench/ScalingReference.cpp): N copies of a loop that
#     works in registers only, and N copies of a walk over a private 4 MB table (the value
#     table's size), each against the median of their single runs.
# Efficiency is T(1) / T(N) in wall time (T(N): the median over rounds of the slowest member's
# wall time), and the processor time per seed against one seed's shows contention apart from
# the other work on the machine. Printed last: the shared cache against N value tables.
#
#   bash bench/train-scaling.sh [PATH/TO/stakka] [N...]
#   RT=1 REPEATS=5 bash bench/train-scaling.sh build/release/cli/stakka 1 4 8 15
#
# RT=1 runs every measured program at real-time priority (chrt -f 1; needs root), which keeps the
# machine's other work off the measured processors; with N near the processor count, though, the
# real-time scheduler now and then leaves one thread waiting for a processor for a whole run
# (`stakka-scaling-reference threads N STEPS` shows it with compiled loops), so measure those N on
# a quiet machine at normal priority too. EXPLORE and GREEDY set the games per seed
# (default 150 and 50), REPEATS the rounds (default 3). Build the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
stakka=${1:-build/release/cli/stakka}
shift || true
reference=${REFERENCE:-$(dirname "$stakka")/../bench/stakka-scaling-reference}
cores=$(nproc)
counts=("$@")
if ((${#counts[@]} == 0)); then
    counts=(1 4 8 "$cores")
fi
repeats=${REPEATS:-3}
explore=${EXPLORE:-150}
greedy=${GREEDY:-50}
register_steps=${REGISTER_STEPS:-1000000000}
table_steps=${TABLE_STEPS:-90000000}
for program in "$stakka" "$reference"; do
    if [[ ! -x "$program" ]]; then
        echo "train-scaling: no program at $program (cmake --preset release && cmake --build --preset release)" >&2
        exit 2
    fi
done
if [[ "${counts[0]}" != 1 ]]; then
    echo "train-scaling: the first count must be 1, the reference" >&2
    exit 2
fi
priority=()
if [[ "${RT:-0}" == 1 ]]; then
    priority=(chrt -f 1)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# Runs COPIES processes of the command at once and prints "wall cpu": the slowest one's wall time
# and the processor time of all, in seconds.
together() {
    local copies=$1 k
    shift
    for k in $(seq "$copies"); do
        /usr/bin/time -f "%e %U %S" -o "$work/time-$k" "${priority[@]}" "$@" "$k" >/dev/null &
    done
    wait
    cat "$work"/time-* | awk '{ if ($1 > wall) wall = $1; cpu += $2 + $3 } END { print wall, cpu }'
    rm -f "$work"/time-*
}

# The command lines; the last argument, added by together, tells copies apart.
seed_process() { "$stakka" train --seed "$1" --jobs 1 --explore-games "$explore" \
    --greedy-games "$greedy" --out "$work/proc-$1-$RANDOM$RANDOM"; }
registers() { "$reference" registers "$register_steps"; }
walk() { "$reference" table "$table_steps" 4; }
export -f seed_process registers walk
export stakka reference explore greedy register_steps table_steps work

# N seeds on N threads of one process: "wall cpu".
threads() {
    local n=$1
    /usr/bin/time -f "%e %U %S" -o "$work/time" "${priority[@]}" "$stakka" train --seeds "1-$n" \
        --jobs "$n" --explore-games "$explore" --greedy-games "$greedy" \
        --out "$work/run-$n-$RANDOM$RANDOM" >/dev/null
    awk '{ print $1, $2 + $3 }' "$work/time"
}

record() { printf '%s %s\n' "$2" "$3" >>"$work/$1"; }

echo "stakka train, $explore exploring + $greedy greedy games per seed; $cores processors" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')); load average" \
    "$(cut -d' ' -f1 /proc/loadavg) at the start; $repeats rounds;" \
    "${priority[*]:-normal priority}"
for round in $(seq "$repeats"); do
    for n in "${counts[@]}"; do
        # A single seed (and single reference loops) before every case: the interleaved runs of
        # the one-seed reference.
        read -r wall cpu < <(together 1 bash -c 'seed_process "$0"')
        record single-seed "$wall" "$cpu"
        read -r wall cpu < <(together 1 bash -c 'registers')
        record single-registers "$wall" "$cpu"
        read -r wall cpu < <(together 1 bash -c 'walk')
        record single-walk "$wall" "$cpu"
        ((n == 1)) && continue
        read -r wall cpu < <(threads "$n")
        record "threads-$n" "$wall" "$cpu"
        read -r wall cpu < <(together "$n" bash -c 'seed_process "$0"')
        record "processes-$n" "$wall" "$cpu"
        read -r wall cpu < <(together "$n" bash -c 'registers')
        record "registers-$n" "$wall" "$cpu"
        read -r wall cpu < <(together "$n" bash -c 'walk')
        record "walk-$n" "$wall" "$cpu"
        rm -rf "$work"/run-* "$work"/proc-*
    done
done

column() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }
printf '\n%-34s %8s %11s %10s %16s\n' case "wall (s)" efficiency "cpu (s)" "cpu per copy"
for kind in seed registers walk; do
    wall1=$(column "single-$kind" 1)
    cpu1=$(column "single-$kind" 2)
    runs=$(wc -l <"$work/single-$kind")
    case $kind in
        seed) label="1 seed (median of $runs runs)" ;;
        registers) label="1 register loop ($runs runs)" ;;
        walk) label="1 walk of a 4 MB table ($runs runs)" ;;
    esac
    printf '%-34s %8.2f %11s %10.2f %9.2f (x1.00)\n' "$label" "$wall1" "" "$cpu1" "$cpu1"
    for n in "${counts[@]:1}"; do
        for group in threads processes registers walk; do
            case $kind/$group in
                seed/threads) label="$n seeds on $n threads" ;;
                seed/processes) label="$n seeds as $n processes" ;;
                registers/registers) label="$n register loops" ;;
                walk/walk) label="$n walks of 4 MB tables" ;;
                *) continue ;;
            esac
            wall=$(column "$group-$n" 1)
            cpu=$(column "$group-$n" 2)
            awk -v l="$label" -v w="$wall" -v w1="$wall1" -v c="$cpu" -v c1="$cpu1" -v n="$n" \
                'BEGIN { printf "%-34s %8.2f %11.2f %10.2f %9.2f (x%.2f)\n", l, w, w1 / w, c, c / n, (c / n) / c1 }'
        done
    done
done

cache=$(cat /sys/devices/system/cpu/cpu0/cache/index3/size 2>/dev/null || echo unknown)
echo
echo "efficiency: the single run's median wall time over the case's median; cpu per copy: its"
echo "processor time per seed or loop, against the single run's (x1.00 = no contention)."
echo "shared last-level cache: $cache; value tables of 3.9 MB each:" \
    "$(for n in "${counts[@]:1}"; do awk -v n="$n" 'BEGIN { printf "%d seeds %.0f MB  ", n, n * 3.93 }'; done)"
