#!/usr/bin/env bash
# app/slurm-sweep.sh as an array task sees it, with a stand-in program that prints the command
# line it gets: the seed and grid point of each task, hostile numbers refused before any
# arithmetic (and before training), grid files with blank and comment lines, the array size a grid
# needs (and one too large to count), grid lines with CR LF ends and quoted words, and --resume on
# every run so that a requeued task resumes. An empty variable counts as one not set.
#
#   bash tests/app/slurm-sweep-test.sh app/slurm-sweep.sh
set -uo pipefail
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/stakka" <<'FAKE'
#!/usr/bin/env bash
echo "$*"
FAKE
chmod +x "$work/stakka"
# A stand-in that shows each word it gets in <>.
cat >"$work/words" <<'FAKE'
#!/usr/bin/env bash
printf '<%s> ' "$@"
FAKE
chmod +x "$work/words"
printf '# learning rates\n--alpha 0.1\n\n   \n--alpha 0.5 --gamma 0.9\n' >"$work/grid.txt"
# Written on another system: CR LF line ends; a quoted file name with a space, an unmatched quote,
# a word that a shell would expand.
printf -- '--alpha 0.1\r\n\r\n--load-table "my table.bin" --gamma $HOME\r\n--load-table "half\r\n' \
    >"$work/crlf.txt"
for point in 1 2 3 4 5 6 7 8 9 10; do echo "--explore-games $point"; done >"$work/ten.txt"

passed=0
failed=0
check() {  # check NAME EXPECTED-STATUS EXPECTED-OUTPUT-PART -- ENV... COMMAND...
    local name=$1 status=$2 part=$3
    shift 4
    local output got
    output=$(cd "$work" && env STAKKA="$work/stakka" "$@" 2>&1)
    got=$?
    if [[ $got -eq $status && "$output" == *"$part"* ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name (status $got, wanted $status with '$part'): $output"
    fi
}

check "task 3 trains seed 3" 0 "train --seed 3 --jobs 1 --resume --explore-games 2 --out sweep/task-3" -- \
    SLURM_ARRAY_TASK_ID=3 bash "$script" sweep --explore-games 2
check "an offset shifts the seed" 0 "--seed 103 " -- \
    SLURM_ARRAY_TASK_ID=3 STAKKA_SEED_OFFSET=100 bash "$script" sweep
check "grid point 2, seed 1; comments and blanks skipped" 0 \
    "--seed 1 --jobs 1 --resume --alpha 0.5 --gamma 0.9 --out sweep/task-3" -- \
    SLURM_ARRAY_TASK_ID=3 STAKKA_GRID=grid.txt STAKKA_SEEDS_PER_POINT=2 bash "$script" sweep
check "grid point 1, seed 2" 0 "--seed 2 --jobs 1 --resume --alpha 0.1 --out" -- \
    SLURM_ARRAY_TASK_ID=2 STAKKA_GRID=grid.txt STAKKA_SEEDS_PER_POINT=2 bash "$script" sweep
check "past the grid" 2 "has no grid point 3 (the grid needs --array=1-4)" -- \
    SLURM_ARRAY_TASK_ID=5 STAKKA_GRID=grid.txt STAKKA_SEEDS_PER_POINT=2 bash "$script" sweep
check "the array a grid needs" 0 "--array=1-20" -- bash "$script" --array-size grid.txt 10
check "the array, one seed a point" 0 "--array=1-2" -- bash "$script" --array-size grid.txt
check "CR LF line ends" 0 "--seed 1 --jobs 1 --resume --alpha 0.1 --out sweep/task-1" -- \
    SLURM_ARRAY_TASK_ID=1 STAKKA_GRID=crlf.txt bash "$script" sweep
check "quotes keep a word, nothing expanded" 0 "<--load-table> <my table.bin> <--gamma> <\$HOME> <--out>" -- \
    SLURM_ARRAY_TASK_ID=2 STAKKA_GRID=crlf.txt STAKKA="$work/words" bash "$script" sweep
check "an unmatched quote" 2 "grid point 3 has an unmatched quote" -- \
    SLURM_ARRAY_TASK_ID=3 STAKKA_GRID=crlf.txt bash "$script" sweep
check "the array, CR LF line ends" 0 "--array=1-3" -- bash "$script" --array-size crlf.txt
check "an array past 64 bits" 2 "too many tasks" -- \
    bash "$script" --array-size ten.txt 999999999999999999
check "a grid that cannot be read" 2 "cannot read the grid" -- \
    SLURM_ARRAY_TASK_ID=1 STAKKA_GRID=absent.txt bash "$script" sweep
for bad in 0 -1 x 1.5 " 2" "2 " "a[\$(touch $work/evaluated)]" "1+1" 0x10 0123 9999999999999999999; do
    check "seeds per point '$bad'" 2 "STAKKA_SEEDS_PER_POINT is '$bad'" -- \
        SLURM_ARRAY_TASK_ID=1 STAKKA_GRID=grid.txt "STAKKA_SEEDS_PER_POINT=$bad" bash "$script" sweep
    check "seed offset '$bad'" $([[ $bad == 0 ]] && echo 0 || echo 2) \
        "$([[ $bad == 0 ]] && echo "--seed 1 " || echo "STAKKA_SEED_OFFSET is '$bad'")" -- \
        SLURM_ARRAY_TASK_ID=1 "STAKKA_SEED_OFFSET=$bad" bash "$script" sweep
    check "task id '$bad'" 2 "SLURM_ARRAY_TASK_ID is '$bad'" -- \
        "SLURM_ARRAY_TASK_ID=$bad" bash "$script" sweep
    check "cpus '$bad'" 2 "SLURM_CPUS_PER_TASK is '$bad'" -- \
        SLURM_ARRAY_TASK_ID=1 "SLURM_CPUS_PER_TASK=$bad" bash "$script" sweep
done
if [[ -e "$work/evaluated" ]]; then
    failed=$((failed + 1))
    echo "FAILED: a crafted number ran a command"
fi
check "no task id" 2 "usage" -- bash "$script" sweep
check "a sweep folder named like an option" 0 "<--out> <./-sweep/task-1>" -- \
    SLURM_ARRAY_TASK_ID=1 STAKKA="$work/words" bash "$script" -sweep
if [[ ! -d "$work/-sweep" ]]; then
    failed=$((failed + 1))
    echo "FAILED: the sweep folder -sweep was not made"
fi

echo "$passed passed, $failed failed"
((failed == 0))
