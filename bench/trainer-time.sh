#!/usr/bin/env bash
# Time of the whole training script of windowless-trainer: from the program's start to the moment
# its 200th game is in the score log (the program itself keeps running; it is stopped then). Runs
# in a temporary folder, REPEATS times (default 3), and prints each time and their median.
#
#   bash bench/trainer-time.sh [PATH/TO/windowless-trainer]
#   taskset -c 3 bash bench/trainer-time.sh build/release/windowless-trainer
set -euo pipefail
cd "$(dirname "$0")/.."
trainer=$(realpath "${1:-build/release/windowless-trainer}")
repeats=${REPEATS:-3}
if [[ ! -x "$trainer" ]]; then
    echo "trainer-time: no program at $trainer (cmake --preset release && cmake --build --preset release)" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=ExtendableContourZanthSarsaPlayerscores.log
times=()
for run in $(seq "$repeats"); do
    folder="$work/run-$run"
    mkdir "$folder"
    start=$(date +%s.%N)
    (cd "$folder" && exec "$trainer") &
    pid=$!
    # A game's line starts with its number; game 200 is the last of the script.
    until [[ -f "$folder/$log" ]] && grep -q $'^200\t' "$folder/$log"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "trainer-time: $trainer ended before its 200th game" >&2
            exit 1
        fi
        sleep 0.01
    done
    end=$(date +%s.%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')")
done
median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "windowless-trainer, 200 games: ${times[*]} s; median $median s"
