"""Speed of the Python module against the engine, measured in one run.

- Env.step (a fresh observation and info per call) against a no-op call into the same extension
  with the same argument (EnvCore._noop): the ratio of the two costs.
- VectorEnv(n).step per game and step, in wall time and in processor time (all threads), for one
  or several game counts and thread counts, against the named reference: the same step written in
  numpy over the transition table (bench/numpy_step.py), timed in the same run; and against the
  engine's own landing, BM_RealLanding of stakka-bench (run here too), divided by the threads.
  Each repeat times every count in turn, each in a process of its own, so that a change of load
  touches them alike.

Both play the optimal policy's actions: each game's actions are chosen once from its own states,
then the games are reset with the same seeds and the recorded actions replayed, so every step is
legal, as a policy plays, and the loops do nothing but call (resets stay outside the timing).
Each VectorEnv is measured in a fresh process that holds nothing else: the policy comes from the
parent in a file, the child never solves the game, so the allocator's heap holds only what the
batch and its outputs make. The timed steps keep each step's outputs until the next step returns,
as a program does, after warm steps that did the same; the minor page faults of the timed steps
are counted (getrusage) and given per step. Medians of several repeats. For timings on a shared
machine run it at real-time priority:

    chrt -f 1 /usr/bin/python3 bench/python_speed.py --build build/release --games 1024,16384 \
        --threads 1,8,15
"""

import argparse
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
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
    time, the threads it used and the minor page faults per step: the steps after the first warm
    ones of its games, which meet the games' data for the first time."""
    import numpy as np

    def make():
        if numpy_reference:
            import numpy_step
            vec = numpy_step.NumpyVectorStep(games, stakka.optimum())
            return vec, {"code": vec.code, "piece": vec.piece}, 1
        vec = stakka.VectorEnv(games, threads=threads)
        obs, _ = vec.reset(seed=2)
        return vec, obs, vec.threads

    vec, obs, used = make()
    actions = []
    for _ in range(warm + steps):
        chosen = np.ascontiguousarray(policy[obs["code"], obs["piece"]], dtype=np.int64)
        actions.append(chosen)
        obs, _, _, _, _ = vec.step(chosen)
    if numpy_reference:
        del vec, obs
        vec, obs, used = make()  # its pieces are its own: the replay plays its recorded actions
    else:
        vec.reset(seed=2)  # the same games again: the recorded actions are their legal ones
    del obs
    step = vec.step
    out = None
    for chosen in actions[:warm]:
        out = step(chosen)
    timed = actions[warm:]
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    begin, begin_cpu = time.perf_counter(), time.process_time()
    for chosen in timed:
        out = step(chosen)
    wall, cpu = time.perf_counter() - begin, time.process_time() - begin_cpu
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults
    del out
    return wall / (steps * games) * 1e9, cpu / (steps * games) * 1e9, used, faults / steps


def vector_steps(args, policy, np):
    """Median ns per game and step (wall, processor) for every game count and thread count, the
    numpy reference (thread count 0) among them, and the threads each one used. Every measurement
    is a process of its own with one VectorEnv, as a program holds it (several in one process
    slow one another down), and each repeat runs every case in turn, so that a change of load
    touches them alike."""
    cases = [(games, threads) for games in args.games for threads in [0] + args.threads]
    samples = {case: [] for case in cases}
    used = {}
    faults = {case: [] for case in cases}
    with tempfile.TemporaryDirectory() as folder:
        policy_file = pathlib.Path(folder) / "policy.npy"
        np.save(policy_file, policy)
        for _ in range(args.repeats):
            for games, threads in cases:
                option = "--one-numpy" if threads == 0 else "--one-vector"
                command = [sys.executable, __file__, "--build", args.build, "--games", str(games),
                           "--warm", str(args.warm), "--steps", str(args.steps),
                           "--policy", str(policy_file), option, str(threads or 0)]
                result = subprocess.run(command, capture_output=True, text=True, check=True)
                wall, cpu, used[games, threads], per_step = json.loads(result.stdout)
                samples[games, threads].append((wall, cpu))
                faults[games, threads].append(per_step)
    return {case: (statistics.median(w for w, _ in samples[case]),
                   statistics.median(c for _, c in samples[case]), used[case],
                   statistics.median(faults[case])) for case in cases}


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
    parser.add_argument("--steps", type=int, default=200,
                        help="timed steps of each VectorEnv (default 200)")
    parser.add_argument("--repeats", type=int, default=5, help="repeats per figure (default 5)")
    parser.add_argument("--policy", default=None, help=argparse.SUPPRESS)
    parser.add_argument("--one-vector", type=int, default=None, help=argparse.SUPPRESS)
    parser.add_argument("--one-numpy", type=int, default=None, help=argparse.SUPPRESS)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    sys.path.insert(0, str(build / "python"))
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
    import numpy as np
    import stakka

    if args.one_vector is not None or args.one_numpy is not None:
        # One measurement for the parent process: its figures, threads and faults as JSON.
        print(json.dumps(vector_step_ns(stakka, np.load(args.policy), args.games[0], args.warm,
                                        args.steps, args.one_vector,
                                        numpy_reference=args.one_numpy is not None)))
        return
    policy = stakka.optimum()["policy"]
    step_ns, noop_ns, ratio = env_step(stakka, policy, stakka.LANDINGS - 1, args.repeats)
    vectors = vector_steps(args, policy, np)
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
    goals = {(16384, 1): 8, (131072, 1): 10, (131072, 15): 3}  # ns per game and step
    for games in args.games:
        numpy_wall, numpy_cpu, _, _ = vectors[games, 0]
        print(f"numpy reference({games}).step: {numpy_wall:6.1f} ns per game and step "
              f"({numpy_cpu:6.1f} ns processor time)")
        for threads in args.threads:
            wall, cpu, used, faults = vectors[games, threads]
            line = (f"VectorEnv({games}).step: {wall:6.2f} ns per game and step on {used:2d} "
                    f"threads ({cpu:6.2f} ns processor time, {faults:.2f} page faults a step); "
                    f"numpy reference / VectorEnv {numpy_wall / wall:5.2f}")
            if (games, used) in goals:
                line += f"; goal at most {goals[games, used]} ns"
            if landing_ns is not None:
                line += f"; BM_RealLanding / threads / VectorEnv {landing_ns / used / wall:5.2f}"
            print(line)


if __name__ == "__main__":
    main()
