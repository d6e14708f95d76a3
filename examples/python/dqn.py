"""DQN in plain PyTorch on stakka.VectorEnv, scored exactly at the end.

The observation is the flat layout, 29 int8 values (the well's 24 cells and the one-hot piece),
the reward is scaled to -1 a row (reward_scale=0.01), and games are shortened to --max-landings
landings so that episode statistics arrive often. With --mask the action mask travels inside the
observation (mask_in_observation=True): the greedy choice and the target's maximum are taken over
legal actions only; without it the network learns which actions the game clips. Episode
statistics come from Gymnasium's RecordEpisodeStatistics (infos["episode"]), or from a stand-in
with the same layout when Gymnasium is not installed. At the end the greedy policy of the network
is scored exactly by stakka.evaluate_policy over every state of the game, beside the optimum.

Needs PyTorch: on Debian `apt-get install python3-torch` (torch 1.13, CPU), elsewhere
`pip install torch`.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/dqn.py --total-steps 2000000
"""

import argparse
import sys
import time

import numpy as np

import stakka

try:
    import torch
    from torch import nn
except ImportError:
    sys.exit("dqn.py needs PyTorch: on Debian `apt-get install python3-torch`, elsewhere "
             "`pip install torch`")

try:
    from gymnasium.wrappers.vector import RecordEpisodeStatistics
except ImportError:
    RecordEpisodeStatistics = None


class EpisodeStatistics:
    """RecordEpisodeStatistics's infos["episode"] ("r", "l" beside "_episode") without Gymnasium,
    for the next-step autoreset the examples use."""

    def __init__(self, env):
        self.env = env
        self.returns = np.zeros(env.num_envs)
        self.lengths = np.zeros(env.num_envs, dtype=np.int64)
        self.done = np.zeros(env.num_envs, dtype=bool)

    def reset(self, **kwargs):
        self.returns[:], self.lengths[:], self.done[:] = 0, 0, False
        return self.env.reset(**kwargs)

    def step(self, actions):
        obs, rewards, terminations, truncations, infos = self.env.step(actions)
        self.returns[self.done], self.lengths[self.done] = 0, 0
        self.returns[~self.done] += rewards[~self.done]
        self.lengths[~self.done] += 1
        self.done = terminations | truncations
        if self.done.any():
            infos["episode"] = {"r": np.where(self.done, self.returns, 0.0),
                                "l": np.where(self.done, self.lengths, 0)}
            infos["_episode"] = self.done.copy()
        return obs, rewards, terminations, truncations, infos


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--total-steps", type=int, default=500_000, help="landings in all games")
    parser.add_argument("--num-envs", type=int, default=16)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--mask", action="store_true", help="mask illegal actions")
    parser.add_argument("--max-landings", type=int, default=1000, help="landings of a game")
    parser.add_argument("--learning-rate", type=float, default=2.5e-4)
    parser.add_argument("--gamma", type=float, default=0.99)
    parser.add_argument("--buffer-size", type=int, default=100_000)
    parser.add_argument("--batch-size", type=int, default=128)
    parser.add_argument("--learning-starts", type=int, default=10_000, help="landings first")
    parser.add_argument("--train-every", type=int, default=4, help="vector steps per update")
    parser.add_argument("--target-every", type=int, default=1000, help="updates per target sync")
    parser.add_argument("--exploration", type=float, default=0.3,
                        help="share of the steps over which epsilon falls from 1 to 0.05")
    parser.add_argument("--threads", type=int, default=2, help="torch's threads")
    args = parser.parse_args()
    for name in ("total_steps", "num_envs", "max_landings", "batch_size", "threads"):
        if getattr(args, name) < 1:
            parser.error(f"--{name.replace('_', '-')} must be at least 1")
    return args


def q_network(inputs, actions):
    return nn.Sequential(nn.Linear(inputs, 128), nn.ReLU(), nn.Linear(128, 128), nn.ReLU(),
                         nn.Linear(128, actions))


def split(obs, mask_inside):
    """The network's input (float) and the mask (bool, or None) of a batch of observations."""
    if mask_inside:
        return (torch.as_tensor(obs["observation"], dtype=torch.float32),
                torch.as_tensor(obs["action_mask"], dtype=torch.bool))
    return torch.as_tensor(obs, dtype=torch.float32), None


def masked(values, mask):
    return values if mask is None else values.masked_fill(~mask, -1e9)


def main():
    args = arguments()
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    rng = np.random.default_rng(args.seed)
    envs = stakka.VectorEnv(args.num_envs, observation="flat", mask_in_observation=args.mask,
                            reward_scale=0.01, max_landings=args.max_landings)  # -1 a row
    envs = (RecordEpisodeStatistics or EpisodeStatistics)(envs)
    width, actions = stakka.WIDTH, stakka.ACTIONS
    inputs = 4 * width + stakka.PIECES
    q, target = q_network(inputs, actions), q_network(inputs, actions)
    target.load_state_dict(q.state_dict())
    optimiser = torch.optim.Adam(q.parameters(), lr=args.learning_rate)

    # The replay buffer: the input, the mask and the action of each transition, its reward, and
    # the next input and mask (every game ends by truncation only, so every target bootstraps).
    size = args.buffer_size
    stored_obs = np.zeros((size, inputs), dtype=np.int8)
    stored_next = np.zeros((size, inputs), dtype=np.int8)
    stored_mask = np.ones((size, actions), dtype=bool)
    stored_next_mask = np.ones((size, actions), dtype=bool)
    stored_action = np.zeros(size, dtype=np.int64)
    stored_reward = np.zeros(size, dtype=np.float32)
    stored, at = 0, 0

    obs, infos = envs.reset(seed=args.seed)
    restarting = np.zeros(args.num_envs, dtype=bool)  # next step restarts the game (next-step mode)
    steps, iterations, updates, start = 0, 0, 0, time.perf_counter()
    returns = []
    while steps < args.total_steps:
        epsilon = max(0.05, 1 - 0.95 * steps / (args.exploration * args.total_steps))
        inputs_now, mask_now = split(obs, args.mask)
        with torch.no_grad():
            greedy = masked(q(inputs_now), mask_now).argmax(dim=1).numpy()
        legal = infos["action_mask"].astype(bool)
        explore = rng.random(args.num_envs) < epsilon
        random_legal = np.array([rng.choice(np.flatnonzero(row)) for row in legal])
        chosen = np.where(explore, random_legal if args.mask else
                          rng.integers(actions, size=args.num_envs), greedy)
        next_obs, rewards, terminations, truncations, infos = envs.step(chosen)
        # A game's restarting step plays no action: it is no transition.
        for i in np.flatnonzero(~restarting):
            flat = obs["observation"][i] if args.mask else obs[i]
            after = next_obs["observation"][i] if args.mask else next_obs[i]
            stored_obs[at], stored_next[at] = flat, after
            if args.mask:
                stored_mask[at] = obs["action_mask"][i]
                stored_next_mask[at] = next_obs["action_mask"][i]
            stored_action[at], stored_reward[at] = chosen[i], rewards[i]
            at, stored = (at + 1) % size, min(stored + 1, size)
        steps += int((~restarting).sum())
        iterations += 1
        restarting = terminations | truncations
        obs = next_obs
        if "episode" in infos:
            # A row is -100 x reward_scale: -1.
            returns.extend(-infos["episode"]["r"][infos["_episode"]])
        if stored >= args.learning_starts and iterations % args.train_every == 0:
            pick = rng.integers(stored, size=args.batch_size)
            with torch.no_grad():
                later = masked(target(torch.as_tensor(stored_next[pick], dtype=torch.float32)),
                               torch.as_tensor(stored_next_mask[pick]) if args.mask else None)
                goal = torch.as_tensor(stored_reward[pick]) + args.gamma * later.max(dim=1).values
            now = q(torch.as_tensor(stored_obs[pick], dtype=torch.float32))
            value = now.gather(1, torch.as_tensor(stored_action[pick])[:, None]).squeeze(1)
            loss = nn.functional.mse_loss(value, goal)
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            updates += 1
            if updates % args.target_every == 0:
                target.load_state_dict(q.state_dict())
        if returns and len(returns) >= args.num_envs:
            print(f"landings {steps}: {len(returns)} games of {args.max_landings} landings, "
                  f"{np.mean(returns):.1f} rows a game, epsilon {epsilon:.2f}, "
                  f"{steps / (time.perf_counter() - start):.0f} steps/s", flush=True)
            returns = []
    wall = time.perf_counter() - start

    def greedy_policy(batch):
        inputs_all, mask_all = split(batch, args.mask)
        with torch.no_grad():
            return masked(q(inputs_all), mask_all).argmax(dim=1)

    result = stakka.evaluate_policy(greedy_policy, observation="flat",
                                    mask_in_observation=args.mask)
    print(f"trained {steps} landings in {wall:.1f} s ({steps / wall:.0f} steps/s), seed "
          f"{args.seed}, masking {'on' if args.mask else 'off'}")
    print(f"exact score of the greedy policy: {result['score']:.1f} rows a game "
          f"(+- {result['score_error']:.1g}), {result['over_optimum']:.2f} times the optimum "
          f"{result['optimal_score']:.1f}; {result['codes_reached']} codes reached, "
          f"{result['illegal_states']} states choose an illegal action")


if __name__ == "__main__":
    main()
