"""Speed of the Python module against the engine, measured in one run.

- Env.step (a fresh observation and info per call) against a no-op call into the same extension
  with the same argument (EnvCore._noop): the ratio of the two costs.
- VectorEnv(1024).step per game and step against the engine's own landing, BM_RealLanding of
  stakka-bench (run here, in the same run), divided by the threads the VectorEnv uses; for one or
  several thread counts, each repeat timing every count in turn so that a change of load touches
  them alike.

Both replay the actions of games played once by the optimal policy, so every step is legal and
the loops do nothing but call (resets stay outside the timing). Medians of several repeats.

    /usr/bin/python3 bench/python_speed.py --build build/release --threads 1,8,15
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time


def median_seconds(function, repeats, prepare=lambda: None):
    samples = []
    for _ in range(repeats):
        prepare()
        begin = time.perf_counter()
        function()
        samples.append(time.perf_counter() - begin)
    return statistics.median(samples)


def env_step(stakka, policy, landings, repeats):
    env = stakka.Env()
    obs, info = env.reset(seed=1)
    actions = []
    for _ in range(landings):
        action = int(policy[obs["code"], obs["piece"]])
        actions.append(action)
        obs, _, _, _, info = env.step(action)

    def steps():
        step = env.step
        for action in actions:
            step(action)

    def noops():
        noop = env._noop
        for action in actions:
            noop(action)

    # Each repeat times both loops back to back, so that a change of load between repeats
    # touches both alike; the ratio is the median of the repeats' ratios.
    pairs = []
    for _ in range(repeats):
        step_seconds = median_seconds(steps, 1, lambda: env.reset(seed=1))
        pairs.append((step_seconds, median_seconds(noops, 1)))
    step_ns = statistics.median(step for step, _ in pairs) / landings * 1e9
    noop_ns = statistics.median(noop for _, noop in pairs) / landings * 1e9
    ratio = statistics.median(step / noop for step, noop in pairs)
    return step_ns, noop_ns, ratio


def vector_step_ns(stakka, policy, games, warm, steps, threads):
    """ns per game and step of one VectorEnv, and the threads it used: the steps after the first
    warm ones of its games, which meet the games' data for the first time."""
    vec = stakka.VectorEnv(games, threads=threads)
    obs, info = vec.reset(seed=2)
    actions = []
    for _ in range(warm + steps):
        chosen = policy[obs["code"], obs["piece"]]
        actions.append(chosen)
        obs, _, _, _, info = vec.step(chosen)
    vec.reset(seed=2)
    step = vec.step
    for chosen in actions[:warm]:
        step(chosen)
    begin = time.perf_counter()
    for chosen in actions[warm:]:
        step(chosen)
    return (time.perf_counter() - begin) / (steps * games) * 1e9, vec.threads


def vector_steps(args):
    """Median ns per game and step for every thread count, and the threads each one used. Every
    measurement is a process of its own with one VectorEnv, as a program holds it (several in one
    process slow one another down), and each repeat runs every count in turn, so that a change of
    load touches them alike."""
    samples = {index: [] for index in range(len(args.threads))}
    used = {}
    for _ in range(args.repeats):
        for index, threads in enumerate(args.threads):
            command = [sys.executable, __file__, "--build", args.build, "--games", str(args.games),
                       "--warm", str(args.warm), "--one-vector", "0" if threads is None else str(threads)]
            result = subprocess.run(command, capture_output=True, text=True, check=True)
            ns, used[index] = json.loads(result.stdout)
            samples[index].append(ns)
    return [(statistics.median(samples[index]), used[index]) for index in range(len(args.threads))]


def real_landing_ns(bench):
    if not bench.exists():
        return None
    result = subprocess.run([str(bench), "--benchmark_filter=^BM_RealLanding$",
                             "--benchmark_repetitions=3", "--benchmark_format=json"],
                            capture_output=True, text=True, check=True)
    runs = [run for run in json.loads(result.stdout)["benchmarks"]
            if run.get("aggregate_name") == "median"]
    return runs[0]["real_time"] if runs else None


def thread_list(text):
    try:
        counts = [int(part) for part in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected thread counts separated by commas, got {text!r}")
    if not counts or min(counts) < 1:
        raise argparse.ArgumentTypeError(f"thread counts must be at least 1, got {text!r}")
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release", help="build folder (default build/release)")
    parser.add_argument("--games", type=int, default=1024, help="games of the VectorEnv (default 1024)")
    parser.add_argument("--threads", type=thread_list, default=[None],
                        help="threads of the VectorEnv, one count or several separated by commas "
                             "(default: its own choice)")
    parser.add_argument("--warm", type=int, default=100,
                        help="steps after each reset left out of the timing (default 100)")
    parser.add_argument("--repeats", type=int, default=5, help="repeats per figure (default 5)")
    parser.add_argument("--one-vector", type=int, default=None, help=argparse.SUPPRESS)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    sys.path.insert(0, str(build / "python"))
    import stakka

    policy = stakka.optimum()["policy"]
    if args.one_vector is not None:
        # One measurement for the parent process: its figure and threads as JSON.
        threads = args.one_vector or None
        print(json.dumps(vector_step_ns(stakka, policy, args.games, args.warm, 200, threads)))
        return
    step_ns, noop_ns, ratio = env_step(stakka, policy, stakka.LANDINGS - 1, args.repeats)
    vectors = vector_steps(args)
    landing_ns = real_landing_ns(build / "bench" / "stakka-bench")
    cores = len(os.sched_getaffinity(0))

    print(f"machine: {cores} cores available")
    print(f"Env.step:            {step_ns:8.0f} ns")
    print(f"no-op call:          {noop_ns:8.0f} ns")
    print(f"Env.step / no-op:    {ratio:8.1f} x   (goal: at most 8; median of the repeats' ratios)")
    if landing_ns is None:
        print("BM_RealLanding:      not measured (no stakka-bench in the build folder)")
    else:
        print(f"BM_RealLanding:      {landing_ns:8.1f} ns")
    for vector_ns, threads in vectors:
        line = f"VectorEnv({args.games}).step: {vector_ns:8.1f} ns per game and step on {threads:2d} threads"
        if landing_ns is not None:
            budget = 2 * landing_ns / threads
            line += f"; goal 2 x BM_RealLanding / {threads} = {budget:.1f} ns, measured {vector_ns / budget:.2f} of it"
        print(line)


if __name__ == "__main__":
    main()
