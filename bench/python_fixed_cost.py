"""The fixed cost of a VectorEnv.step call: a batch of one game stepped in a Python loop.

Each repeat resets its games, then times --steps calls of `vec.step(actions)` on a
VectorEnv(1, threads=1), actions a one-entry int64 array of action 0 (clipped to a legal column
where it is not one), the results dropped at once, and then as many calls of stakka.Env.step(0)
on one game, the named reference (one game's outputs, no batch), so that a change of load
touches both alike. Prints the medians of the repeats in wall and in processor
time per call and the ratio of the two steps. With --callgrind it counts instructions instead:
the same loop run under valgrind's callgrind twice, with --steps and with twice as many calls,
the difference of the totals divided by the difference of the calls (start-up left out; string
hashing pinned, so that the count repeats exactly). For timings on a shared machine run it at
real-time priority:

    chrt -f 1 /usr/bin/python3 bench/python_fixed_cost.py --build build/release
    /usr/bin/python3 bench/python_fixed_cost.py --build build/release --callgrind
"""

import argparse
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def loop_seconds(step, argument, steps):
    """Wall and processor seconds of `steps` calls of step(argument)."""
    begin, begin_cpu = time.perf_counter(), time.process_time()
    for _ in range(steps):
        step(argument)
    return time.perf_counter() - begin, time.process_time() - begin_cpu


def vector_env(stakka, np):
    vec = stakka.VectorEnv(1, threads=1)
    vec.reset(seed=2)
    return vec, np.zeros(1, dtype=np.int64)


def timings(stakka, np, steps, repeats):
    vec, actions = vector_env(stakka, np)
    env = stakka.Env()
    rows = []
    for _ in range(repeats):
        vec.reset(seed=2)
        env.reset(seed=2)
        # `vec.step(actions)` as a program writes it: the method looked up at every call.
        vector = loop_seconds(lambda a: vec.step(a), actions, steps)
        single = loop_seconds(lambda a: env.step(a), 0, steps)
        rows.append((vector, single))

    def per_call(seconds):
        return seconds / steps * 1e6

    vector_wall = statistics.median(per_call(v[0]) for v, _ in rows)
    vector_cpu = statistics.median(per_call(v[1]) for v, _ in rows)
    single_wall = statistics.median(per_call(s[0]) for _, s in rows)
    ratio = statistics.median(v[0] / s[0] for v, s in rows)
    return vector_wall, vector_cpu, single_wall, ratio


def untimed(stakka, np, steps):
    # The loop of timings() alone, for callgrind.
    vec, actions = vector_env(stakka, np)
    for _ in range(steps):
        vec.step(actions)


def instructions(args):
    valgrind = shutil.which("valgrind")
    if valgrind is None:
        sys.exit("python_fixed_cost.py: --callgrind needs valgrind on PATH")
    totals = []
    with tempfile.TemporaryDirectory() as folder:
        for steps in (args.steps, 2 * args.steps):
            command = [valgrind, "--tool=callgrind",
                       f"--callgrind-out-file={pathlib.Path(folder) / 'out'}",
                       sys.executable, __file__, "--build", args.build, "--steps", str(steps),
                       "--untimed"]
            result = subprocess.run(command, capture_output=True, text=True, check=True,
                                    env=dict(os.environ, PYTHONHASHSEED="0"))
            found = re.search(r"Collected : (\d+)", result.stderr)
            if found is None:
                sys.exit("python_fixed_cost.py: no instruction count in valgrind's output")
            totals.append(int(found.group(1)))
    return (totals[1] - totals[0]) / args.steps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release",
                        help="build folder (default build/release)")
    parser.add_argument("--steps", type=int, default=5000,
                        help="calls per repeat, or the smaller count of --callgrind (default "
                             "5000)")
    parser.add_argument("--repeats", type=int, default=5, help="repeats (default 5)")
    parser.add_argument("--callgrind", action="store_true",
                        help="count instructions a call under callgrind instead of timing")
    parser.add_argument("--untimed", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.steps < 1 or args.repeats < 1:
        parser.error("--steps and --repeats must be at least 1")
    if args.steps > 10000 and not (args.callgrind or args.untimed):
        # The reference game's landings end at 10000: a longer loop would step a game that is
        # over (the batch restarts its own).
        parser.error("--steps must be at most 10000 when timing")
    if args.callgrind:
        print(f"VectorEnv(1).step: {instructions(args):,.0f} instructions a call "
              f"({args.steps} and {2 * args.steps} calls under callgrind)")
        return
    sys.path.insert(0, str(pathlib.Path(args.build) / "python"))
    import numpy as np
    import stakka

    if args.untimed:
        untimed(stakka, np, args.steps)
        return
    vector_wall, vector_cpu, single_wall, ratio = timings(stakka, np, args.steps, args.repeats)
    print(f"VectorEnv(1).step: {vector_wall:.3f} us a call wall, {vector_cpu:.3f} us processor "
          f"(median of {args.repeats} x {args.steps} calls)")
    print(f"Env.step (reference): {single_wall:.3f} us a call wall; "
          f"VectorEnv(1).step / Env.step = {ratio:.2f}")


if __name__ == "__main__":
    main()
