"""A fixed number of VectorEnv steps and nothing else, for instruction counts: run it under
callgrind twice with different step counts, and the difference of the totals divided by the
difference of the steps is the cost of one step from Python, start-up left out.

    valgrind --tool=callgrind /usr/bin/python3 bench/python_steps.py --build build/release \
        --steps 600
"""

import argparse
import pathlib
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release",
                        help="build folder (default build/release)")
    parser.add_argument("--games", type=int, default=1024,
                        help="games of the VectorEnv (default 1024)")
    parser.add_argument("--steps", type=int, default=600,
                        help="steps after the reset (default 600)")
    parser.add_argument("--same-step", action="store_true",
                        help="same-step autoreset (default next-step)")
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build) / "python"))
    import numpy as np
    import stakka

    options = {}
    if args.same_step:
        options["autoreset_mode"] = stakka.AutoresetMode.SAME_STEP
    vec = stakka.VectorEnv(args.games, threads=1, **options)
    vec.reset(seed=2)
    actions = np.zeros(args.games, dtype=np.int64)
    step = vec.step
    for _ in range(args.steps):
        step(actions)


if __name__ == "__main__":
    main()
