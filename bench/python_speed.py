"""Speed of the Python module against the engine, measured in one run.

- Env.step (a fresh observation and info per call) against a no-op call into the same extension
  with the same argument (EnvCore._noop): the ratio of the two costs.
- VectorEnv(n).step per game and step, in wall time and in processor time (all threads), for one
  or several game counts and thread counts, against the named reference: the same step written in
  numpy over the transition table (bench/numpy_step.py), timed in the same run; and against the
  engine's own landing, BM_RealLanding of stakka-bench (run here too), divided by the threads.
  Each repeat times every count in turn, each in a process of its own, so that a change of load
  touches them alike.

Both replay the actions of games played once by the optimal policy, so every step is legal and
the loops do nothing but call (resets stay outside the timing). Medians of several repeats. For
timings on a shared machine run it at real-time priority:

    chrt -f 1 /usr/bin/python3 bench/python_speed.py --build build/release --games 1024,16384 \
        --threads 1,8,15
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


def vector_step_ns(stakka, policy, games, warm, steps, threads, numpy_reference=False):
    """ns per game and step of one VectorEnv (or of the numpy reference), in wall and in processor
    time, and the threads it used: the steps after the first warm ones of its games, which meet
    the games' data for the first time."""
    if numpy_reference:
        import numpy_step
        vec = numpy_step.NumpyVectorStep(games, stakka.optimum())
        obs = {"code": vec.code, "piece": vec.piece}
        used = 1
    else:
        vec = stakka.VectorEnv(games, threads=threads)
        obs, info = vec.reset(seed=2)
        used = vec.threads
    actions = []
    for _ in range(warm + steps):
        chosen = policy[obs["code"], obs["piece"]]
        actions.append(chosen)
        obs, _, _, _, info = vec.step(chosen)
    step = vec.step
    begin, begin_cpu = time.perf_counter(), time.process_time()
    for chosen in actions[warm:]:
        step(chosen)
    wall, cpu = time.perf_counter() - begin, time.process_time() - begin_cpu
    return wall / (steps * games) * 1e9, cpu / (steps * games) * 1e9, used


def vector_steps(args):
    """Median ns per game and step (wall, processor) for every game count and thread count, the
    numpy reference (thread count 0) among them, and the threads each one used. Every measurement
    is a process of its own with one VectorEnv, as a program holds it (several in one process
    slow one another down), and each repeat runs every case in turn, so that a change of load
    touches them alike."""
    cases = [(games, threads) for games in args.games for threads in [0] + args.threads]
    samples = {case: [] for case in cases}
    used = {}
    for _ in range(args.repeats):
        for games, threads in cases:
            option = "--one-numpy" if threads == 0 else "--one-vector"
            command = [sys.executable, __file__, "--build", args.build, "--games", str(games),
                       "--warm", str(args.warm), option, str(threads or 0)]
            result = subprocess.run(command, capture_output=True, text=True, check=True)
            wall, cpu, used[games, threads] = json.loads(result.stdout)
            samples[games, threads].append((wall, cpu))
    return {case: (statistics.median(w for w, _ in samples[case]),
                   statistics.median(c for _, c in samples[case]), used[case]) for case in cases}


def real_landing_ns(bench):
    if not bench.exists():
        return None
    result = subprocess.run([str(bench), "--benchmark_filter=^BM_RealLanding$",
                             "--benchmark_repetitions=3", "--benchmark_format=json"],
                            capture_output=True, text=True, check=True)
    runs = [run for run in json.loads(result.stdout)["benchmarks"]
            if run.get("aggregate_name") == "median"]
    return runs[0]["real_time"] if runs else None


def count_list(text):
    try:
        counts = [int(part) for part in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected counts separated by commas, got {text!r}")
    if not counts or min(counts) < 1:
        raise argparse.ArgumentTypeError(f"counts must be at least 1, got {text!r}")
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release",
                        help="build folder (default build/release)")
    parser.add_argument("--games", type=count_list, default=[1024, 16384],
                        help="games of the VectorEnv, one count or several separated by commas "
                             "(default 1024,16384)")
    parser.add_argument("--threads", type=count_list, default=[1],
                        help="threads of the VectorEnv, one count or several separated by commas "
                             "(default 1)")
    parser.add_argument("--warm", type=int, default=100,
                        help="steps after each reset left out of the timing (default 100)")
    parser.add_argument("--repeats", type=int, default=5, help="repeats per figure (default 5)")
    parser.add_argument("--one-vector", type=int, default=None, help=argparse.SUPPRESS)
    parser.add_argument("--one-numpy", type=int, default=None, help=argparse.SUPPRESS)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    sys.path.insert(0, str(build / "python"))
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
    import stakka

    policy = stakka.optimum()["policy"]
    if args.one_vector is not None or args.one_numpy is not None:
        # One measurement for the parent process: its figures and threads as JSON.
        print(json.dumps(vector_step_ns(stakka, policy, args.games[0], args.warm, 200,
                                        args.one_vector,
                                        numpy_reference=args.one_numpy is not None)))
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
    goals = {1024: 40, 16384: 60}
    for games in args.games:
        numpy_wall, numpy_cpu, _ = vectors[games, 0]
        print(f"numpy reference({games}).step: {numpy_wall:6.1f} ns per game and step "
              f"({numpy_cpu:6.1f} ns processor time)")
        for threads in args.threads:
            wall, cpu, used = vectors[games, threads]
            line = (f"VectorEnv({games}).step: {wall:6.1f} ns per game and step on {used:2d} "
                    f"threads ({cpu:6.1f} ns processor time); numpy reference / VectorEnv "
                    f"{numpy_wall / wall:5.2f}")
            if used == 1 and games in goals:
                line += f"; goal at most {goals[games]} ns"
            if landing_ns is not None:
                line += f"; BM_RealLanding / threads / VectorEnv {landing_ns / used / wall:5.2f}"
            print(line)


if __name__ == "__main__":
    main()
