"""VectorEnv.step on several thread counts while compiled loops keep processors busy, in one run.

The process that steps the games is held to a few processors (--cpus, as `taskset -c`), and
--spinners of them are kept busy by the machine's register loop (stakka-scaling-reference
registers), one loop pinned to each, always at normal priority. Each round times every thread
count in turn, each in a process of its own with one VectorEnv, so that a change of load touches
them alike; a figure is the ns per game and step in wall time and in processor time (all threads
of the process), and the ratio of a thread count's wall time to the first count's in the same
round. The steps replay the actions of games played once by the optimal policy, as
bench/python_speed.py does, after warm steps left out of the timing.

The process that steps the games takes the priority this script runs at, so the two cases are

    /usr/bin/python3 bench/python_contended.py --build build/test --spinners 3
    chrt -f 1 /usr/bin/python3 bench/python_contended.py --build build/test --spinners 4

(the loops are set back to normal priority in either case).
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time

from python_speed import count_list, vector_step_ns  # the speed script's list and step timing


def one_measurement(build, games, threads, warm, steps):
    """ns per game and step in wall and processor time, and the VectorEnv's threads."""
    sys.path.insert(0, str(pathlib.Path(build) / "python"))
    import stakka

    return vector_step_ns(stakka, stakka.optimum()["policy"], games, warm, steps, threads)[:3]


def cpu_list(text):
    cpus = set()
    try:
        for part in text.split(","):
            first, _, last = part.partition("-")
            cpus.update(range(int(first), int(last or first) + 1))
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"expected processors as taskset -c takes them, got {text!r}")
    if not cpus:
        raise argparse.ArgumentTypeError(f"no processors in {text!r}")
    return sorted(cpus)


def start_spinner(reference, cpu):
    def normal_priority_on_cpu():
        os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))
        os.sched_setaffinity(0, {cpu})

    return subprocess.Popen([str(reference), "registers", str(1 << 62)],
                            stdout=subprocess.DEVNULL, preexec_fn=normal_priority_on_cpu)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release",
                        help="build folder (default build/release)")
    parser.add_argument("--games", type=int, default=16384,
                        help="games of the VectorEnv (default 16384)")
    parser.add_argument("--threads", type=count_list, default=[1, 2, 4],
                        help="thread counts, the first the reference; a count given twice "
                             "shows the spread between runs alike (default 1,2,4)")
    parser.add_argument("--cpus", type=cpu_list, default=None,
                        help="processors of the stepping process, as taskset -c takes them "
                             "(default: the first four this script may use)")
    parser.add_argument("--spinners", type=int, default=3,
                        help="processors of --cpus kept busy by a register loop, from the last "
                             "(default 3)")
    parser.add_argument("--rounds", type=int, default=7, help="rounds (default 7)")
    parser.add_argument("--steps", type=int, default=1000, help="timed steps (default 1000)")
    parser.add_argument("--warm", type=int, default=100,
                        help="steps before the timing (default 100)")
    parser.add_argument("--one", type=int, default=None, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.one is not None:
        print(json.dumps(one_measurement(args.build, args.games, args.one, args.warm, args.steps)))
        return
    cpus = args.cpus or sorted(os.sched_getaffinity(0))[:4]
    if not 0 <= args.spinners <= len(cpus):
        parser.error(f"--spinners must be in 0..{len(cpus)} (the processors of --cpus), "
                     f"got {args.spinners}")
    reference = pathlib.Path(args.build) / "bench" / "stakka-scaling-reference"
    if args.spinners and not reference.exists():
        parser.error(f"no register loop at {reference}: build the bench folder first")

    policy = os.sched_getscheduler(0)
    priority = "real-time" if policy in (os.SCHED_FIFO, os.SCHED_RR) else "normal"
    busy = cpus[len(cpus) - args.spinners:] if args.spinners else []
    print(f"stepping process on processors {','.join(map(str, cpus))} at {priority} priority; "
          f"register loops at normal priority on {','.join(map(str, busy)) or 'none'}; "
          f"{args.games} games, {args.steps} steps a figure, {args.rounds} rounds")
    spinners = [start_spinner(reference, cpu) for cpu in busy]
    # By position, so that a count given twice (1,1,...) shows the spread between two runs alike.
    samples = [[] for _ in args.threads]
    used = [0] * len(args.threads)
    try:
        time.sleep(0.2)
        for _ in range(args.rounds):
            for case, threads in enumerate(args.threads):
                command = [sys.executable, __file__, "--build", args.build, "--games",
                           str(args.games), "--steps", str(args.steps), "--warm", str(args.warm),
                           "--one", str(threads)]
                result = subprocess.run(command, stdout=subprocess.PIPE, text=True, check=True,
                                        preexec_fn=lambda: os.sched_setaffinity(0, cpus))
                wall, cpu, used[case] = json.loads(result.stdout)
                samples[case].append((wall, cpu))
    finally:
        for spinner in spinners:
            spinner.kill()
            spinner.wait()
    first = args.threads[0]
    for case, threads in enumerate(args.threads):
        walls = [wall for wall, _ in samples[case]]
        ratios = [wall / samples[0][i][0] for i, wall in enumerate(walls)]
        print(f"threads={threads:2d} ({used[case]:2d} started): "
              f"{statistics.median(walls):6.2f} ns per game and step "
              f"({statistics.median(cpu for _, cpu in samples[case]):6.2f} ns processor time); "
              f"/ threads={first}: median {statistics.median(ratios):5.3f}, "
              f"{min(ratios):5.3f} to {max(ratios):5.3f}")


if __name__ == "__main__":
    main()
