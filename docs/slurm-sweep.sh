#!/usr/bin/env bash
# A sweep of `stakka train` as a Slurm job array: every array task is one independent training run
# in a folder of its own, and `stakka curve` aggregates the folders afterwards.
#
# One task per seed (task T trains seed T with the flags given after the sweep folder):
#   sbatch --array=1-20 docs/slurm-sweep.sh SWEEP [stakka train flags...]
# One task per grid point and seed: GRID is a file with one line of `stakka train` flags per grid
# point; with S seeds per point, task T runs point (T-1)/S+1 with seed (T-1)%S+1:
#   sbatch --array=1-40 --export=ALL,STAKKA_GRID=grid.txt,STAKKA_SEEDS_PER_POINT=10 \
#       docs/slurm-sweep.sh SWEEP
# Then:
#   stakka curve SWEEP/task-* -o sweep.svg
#
# Task T writes SWEEP/task-T/ (see `stakka train --help`). STAKKA names the program when it is not
# on PATH. Options given to sbatch on its command line override the defaults below.
#SBATCH --job-name=stakka-sweep
#SBATCH --array=1-20
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=01:00:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail

if [[ $# -lt 1 || -z "${SLURM_ARRAY_TASK_ID:-}" ]]; then
    echo "usage: sbatch --array=1-N $0 SWEEP [stakka train flags...]" >&2
    exit 2
fi
sweep=$1
shift
task=$SLURM_ARRAY_TASK_ID
stakka=${STAKKA:-stakka}

seed=$task
point_flags=()
if [[ -n "${STAKKA_GRID:-}" ]]; then
    per_point=${STAKKA_SEEDS_PER_POINT:-1}
    point=$(((task - 1) / per_point + 1))
    seed=$(((task - 1) % per_point + 1))
    line=$(sed -n "${point}p" "$STAKKA_GRID")
    if [[ -z "$line" ]]; then
        echo "task $task: $STAKKA_GRID has no grid point $point" >&2
        exit 2
    fi
    read -r -a point_flags <<<"$line"
fi

mkdir -p "$sweep"
exec "$stakka" train --seed "$seed" --jobs "${SLURM_CPUS_PER_TASK:-1}" "${point_flags[@]}" "$@" \
    --out "$sweep/task-$task"
