"""Tabular Q-learning written in plain Python on stakka.Env.

The state is (board code, piece), which after every landing is the whole state of the game; the
table holds one value per state and action, and only legal actions (info["action_mask"]) are ever
chosen or maximised over. Values start at 0, above every true value (no reward is positive), so a
placement not yet tried looks best and gets tried: the agent explores by optimism, and --epsilon
adds random choices on top. It learns for a number of games, then plays one game greedily; that
game's score is printed beside the exact optimum. Some 14,000 states with about 20 placements
each take many games to learn: expect a score far above the optimum after the default 30 games.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/q_learning.py --games 30
"""

import argparse

import numpy as np

import stakka


class QLearner:
    def __init__(self, alpha, gamma, rng):
        self.alpha = alpha
        self.gamma = gamma
        self.rng = rng
        # One list of 24 action values per (code, piece); a plain list is faster than numpy
        # for one entry at a time.
        self.table = [[0.0] * stakka.ACTIONS for _ in range(stakka.CODES * stakka.PIECES)]

    def row(self, obs):
        return self.table[obs["code"] * stakka.PIECES + obs["piece"]]

    def best(self, values, legal):
        return max(legal, key=values.__getitem__)

    def choose(self, obs, legal, epsilon):
        if self.rng.random() < epsilon:
            return legal[int(self.rng.integers(len(legal)))]
        return self.best(self.row(obs), legal)

    def learn(self, values, action, reward, next_values, next_legal):
        target = reward + self.gamma * max(next_values[a] for a in next_legal)
        values[action] += self.alpha * (target - values[action])


def legal_actions(info):
    return np.flatnonzero(info["action_mask"]).tolist()


def play(env, agent, seed, epsilon, learning):
    obs, info = env.reset(seed=seed)
    legal = legal_actions(info)
    score, truncated = 0, False
    while not truncated:
        action = agent.choose(obs, legal, epsilon)
        next_obs, reward, terminated, truncated, info = env.step(action)
        next_legal = legal_actions(info)
        if learning:
            # Rewards in rows (-1 per row) keep the values small.
            agent.learn(agent.row(obs), action, reward / 100.0, agent.row(next_obs), next_legal)
        obs, legal = next_obs, next_legal
        score += info["rows"]
    return score


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--games", type=int, default=30, help="learning games (default 30)")
    parser.add_argument("--seed", type=int, default=0, help="seed of the first game (default 0)")
    parser.add_argument("--alpha", type=float, default=0.5, help="learning rate (default 0.5)")
    parser.add_argument("--gamma", type=float, default=0.9, help="discount (default 0.9)")
    parser.add_argument("--epsilon", type=float, default=0.0,
                        help="random choices at the first game, falling to 0 (default 0)")
    args = parser.parse_args()
    if args.games < 0:
        parser.error("--games must be at least 0")

    env = stakka.Env()
    agent = QLearner(args.alpha, args.gamma, np.random.default_rng(args.seed))
    for game in range(args.games):
        epsilon = args.epsilon * (1 - game / max(args.games, 1))
        score = play(env, agent, args.seed + game, epsilon, learning=True)
        print(f"learning game {game + 1}: {score}")
    final = play(env, agent, args.seed + args.games, 0.0, learning=False)
    exact = stakka.optimum()
    print(f"final greedy game: {final} rows; optimum {exact['optimal']['score']:.1f}, "
          f"fewest rows now {exact['myopic']['score']:.1f}, "
          f"uniformly random {exact['random']['score']:.1f} (expected per game, lower is better)")


if __name__ == "__main__":
    main()
