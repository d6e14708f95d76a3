"""A random agent on stakka.Env: every piece goes to a placement drawn uniformly from the legal
ones, by the action space's masked sampling (info["action_mask"], Gymnasium's int8 mask). Prints
its score beside the exact expectation of that rule and the optimum.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/random_agent.py --games 2
"""

import argparse

import numpy as np

import stakka


def play(env, seed):
    obs, info = env.reset(seed=seed)
    env.action_space.seed(seed)
    score, truncated = 0, False
    while not truncated:
        action = env.action_space.sample(mask=info["action_mask"])
        obs, reward, terminated, truncated, info = env.step(action)
        score += info["rows"]
    return score


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--games", type=int, default=1, help="games to play (default 1)")
    parser.add_argument("--seed", type=int, default=0, help="seed of the first game (default 0)")
    args = parser.parse_args()
    if args.games < 1:
        parser.error("--games must be at least 1")

    env = stakka.Env()
    scores = [play(env, args.seed + game) for game in range(args.games)]
    exact = stakka.optimum()
    print(f"random agent: mean score {np.mean(scores):.1f} over {args.games} game(s) of "
          f"{stakka.LANDINGS} landings (lower is better)")
    print(f"expected for uniformly random play: {exact['random']['score']:.1f}; "
          f"optimum: {exact['optimal']['score']:.1f}")


if __name__ == "__main__":
    main()
