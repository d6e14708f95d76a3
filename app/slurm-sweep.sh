#!/usr/bin/env bash
# A sweep of `stakka train` as a Slurm job array: every array task is one independent training run
# in a folder of its own, and `stakka curve` aggregates the folders afterwards.
#
# One task per seed (task T trains seed OFFSET+T with the flags given after the sweep folder):
#   sbatch --array=1-20 app/slurm-sweep.sh SWEEP [stakka train flags...]
# One task per grid point and seed: GRID is a file with one line of `stakka train` flags per grid
# point (blank lines and lines starting with # are skipped; quotes and backslashes work as in a
# shell, with nothing expanded); with S seeds per point, task T runs point (T-1)/S+1 with seed
# OFFSET+(T-1)%S+1:
#   sbatch --array=1-40 --export=ALL,STAKKA_GRID=grid.txt,STAKKA_SEEDS_PER_POINT=10 \
#       app/slurm-sweep.sh SWEEP
# The array a grid needs (prints --array=1-N):
#   app/slurm-sweep.sh --array-size grid.txt 10
# Then:
#   stakka curve SWEEP/task-* -o sweep.svg
#
# Task T writes SWEEP/task-T/ (see `stakka train --help`). STAKKA names the program when it is not
# on PATH; STAKKA_SEED_OFFSET (default 0) shifts every seed, for more seeds of the same sweep.
# A requeued task (preempted, or `scontrol requeue`) resumes: what its run finished is kept and the
# rest is played again (`stakka train --resume`). Every number read from the environment must be a
# plain whole number; any other value fails the task before it trains. Options given to sbatch on
# its command line override the defaults below.
#SBATCH --job-name=stakka-sweep
#SBATCH --array=1-20
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=01:00:00
#SBATCH --requeue
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail

# Fails unless $2 is a whole number of at least $3 (0 or 1), at most 18 digits, so that no value
# ever reaches bash's arithmetic unchecked (which would evaluate it as an expression).
number() {
    local name=$1 value=$2 least=$3 pattern='^[1-9][0-9]{0,17}$'
    ((least == 0)) && pattern='^(0|[1-9][0-9]{0,17})$'
    if [[ ! $value =~ $pattern ]]; then
        echo "slurm-sweep: $name is '$value', not a whole number of at least $least" >&2
        exit 2
    fi
}

# The grid points of a grid file: its lines that are neither blank nor comments (a line end of
# CR LF read as LF).
grid_points() {
    sed 's/\r$//' "$1" | { grep -v -E '^[[:space:]]*(#|$)' || true; }
}

if [[ "${1:-}" == --array-size ]]; then
    if [[ $# -lt 2 || $# -gt 3 || ! -r "$2" ]]; then
        echo "usage: $0 --array-size GRID [SEEDS_PER_POINT]" >&2
        exit 2
    fi
    per_point=${3:-1}
    number "SEEDS_PER_POINT" "$per_point" 1
    points=$(grid_points "$2" | wc -l)
    if ((points == 0)); then
        echo "slurm-sweep: $2 has no grid point" >&2
        exit 2
    fi
    if ((per_point > 9223372036854775807 / points)); then
        echo "slurm-sweep: $points grid points of $per_point seeds are too many tasks" >&2
        exit 2
    fi
    echo "--array=1-$((points * per_point))"
    exit 0
fi

if [[ $# -lt 1 || -z "${SLURM_ARRAY_TASK_ID:-}" ]]; then
    echo "usage: sbatch --array=1-N $0 SWEEP [stakka train flags...]" >&2
    exit 2
fi
sweep=$1
shift
task=$SLURM_ARRAY_TASK_ID
number SLURM_ARRAY_TASK_ID "$task" 1
offset=${STAKKA_SEED_OFFSET:-0}
number STAKKA_SEED_OFFSET "$offset" 0
cpus=${SLURM_CPUS_PER_TASK:-1}
number SLURM_CPUS_PER_TASK "$cpus" 1
stakka=${STAKKA:-stakka}

seed=$((offset + task))
point_flags=()
if [[ -n "${STAKKA_GRID:-}" ]]; then
    per_point=${STAKKA_SEEDS_PER_POINT:-1}
    number STAKKA_SEEDS_PER_POINT "$per_point" 1
    if [[ ! -r "$STAKKA_GRID" ]]; then
        echo "slurm-sweep: task $task: cannot read the grid $STAKKA_GRID" >&2
        exit 2
    fi
    point=$(((task - 1) / per_point + 1))
    seed=$((offset + (task - 1) % per_point + 1))
    line=$(grid_points "$STAKKA_GRID" | sed -n "${point}p")
    if [[ -z "$line" ]]; then
        echo "slurm-sweep: task $task: $STAKKA_GRID has no grid point $point" \
            "(the grid needs $("$0" --array-size "$STAKKA_GRID" "$per_point"))" >&2
        exit 2
    fi
    # The words of the line as a shell splits them, without running or expanding anything.
    if ! xargs -r printf '%s\0' <<<"$line" >/dev/null 2>&1; then
        echo "slurm-sweep: task $task: grid point $point has an unmatched quote: $line" >&2
        exit 2
    fi
    mapfile -d '' -t point_flags < <(xargs -r printf '%s\0' <<<"$line")
fi

# A folder named like an option (-x) is still a folder to mkdir and to train --out.
[[ $sweep == -* ]] && sweep=./$sweep
mkdir -p -- "$sweep"
exec "$stakka" train --seed "$seed" --jobs "$cpus" --resume "${point_flags[@]}" "$@" \
    --out "$sweep/task-$task"
