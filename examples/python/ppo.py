"""PPO in plain PyTorch on stakka.VectorEnv, scored exactly at the end.

The observation is the flat layout, 29 int8 values (the well's 24 cells and the one-hot piece),
the reward is scaled to -1 a row (reward_scale=0.01), and games are shortened to --max-landings
landings so that episode statistics arrive often. With --mask the action mask travels inside the
observation (mask_in_observation=True) and the policy gives illegal actions no probability;
without it the network learns which actions the game clips. The games restart at the step after
their last landing (Gymnasium's next-step autoreset): that step plays no action and is left out of
the loss, and the last landing's advantage bootstraps from the value of the final observation,
since a game that runs out of landings is truncated, not over. Episode statistics come from
Gymnasium's RecordEpisodeStatistics (infos["episode"]), or from a stand-in with the same layout
when Gymnasium is not installed. At the end the network's policy, its probabilities as it plays
them and its greedy choice, is scored exactly by stakka.evaluate_policy, beside the optimum.

Needs PyTorch: on Debian `apt-get install python3-torch` (torch 1.13, CPU), elsewhere
`pip install torch`.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/ppo.py --total-steps 2000000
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
    sys.exit("ppo.py needs PyTorch: on Debian `apt-get install python3-torch`, elsewhere "
             "`pip install torch`")

from dqn import split  # the network's input and mask of a batch of observations

try:
    from gymnasium.wrappers.vector import RecordEpisodeStatistics
except ImportError:
    from dqn import EpisodeStatistics as RecordEpisodeStatistics


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--total-steps", type=int, default=500_000, help="landings in all games")
    parser.add_argument("--num-envs", type=int, default=16)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--mask", action="store_true", help="mask illegal actions")
    parser.add_argument("--max-landings", type=int, default=1000, help="landings of a game")
    parser.add_argument("--learning-rate", type=float, default=2.5e-4)
    parser.add_argument("--rollout", type=int, default=128, help="steps per game and update")
    parser.add_argument("--gamma", type=float, default=0.99)
    parser.add_argument("--gae-lambda", type=float, default=0.95)
    parser.add_argument("--epochs", type=int, default=4)
    parser.add_argument("--minibatches", type=int, default=4)
    parser.add_argument("--clip", type=float, default=0.2)
    parser.add_argument("--entropy", type=float, default=0.01, help="entropy bonus")
    parser.add_argument("--value-weight", type=float, default=0.5)
    parser.add_argument("--threads", type=int, default=2, help="torch's threads")
    args = parser.parse_args()
    for name in ("total_steps", "num_envs", "max_landings", "rollout", "epochs", "minibatches",
                 "threads"):
        if getattr(args, name) < 1:
            parser.error(f"--{name.replace('_', '-')} must be at least 1")
    return args


class Agent(nn.Module):
    def __init__(self, inputs, actions):
        super().__init__()
        self.body = nn.Sequential(nn.Linear(inputs, 128), nn.Tanh(), nn.Linear(128, 128), nn.Tanh())
        self.policy = nn.Linear(128, actions)
        self.value = nn.Linear(128, 1)

    def forward(self, x, mask=None):
        """The logits (illegal actions at -1e9 under a mask) and the value of each input."""
        hidden = self.body(x)
        logits = self.policy(hidden)
        if mask is not None:
            logits = logits.masked_fill(~mask, -1e9)
        return logits, self.value(hidden).squeeze(-1)


def main():
    args = arguments()
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    envs = stakka.VectorEnv(args.num_envs, observation="flat", mask_in_observation=args.mask,
                            reward_scale=0.01, max_landings=args.max_landings)  # -1 a row
    envs = RecordEpisodeStatistics(envs)
    n, steps_per, actions = args.num_envs, args.rollout, stakka.ACTIONS
    inputs = 4 * stakka.WIDTH + stakka.PIECES
    agent = Agent(inputs, actions)
    optimiser = torch.optim.Adam(agent.parameters(), lr=args.learning_rate, eps=1e-5)

    x = torch.zeros((steps_per, n, inputs))
    masks = torch.ones((steps_per, n, actions), dtype=torch.bool)
    chosen = torch.zeros((steps_per, n), dtype=torch.long)
    old_log = torch.zeros((steps_per, n))
    rewards = torch.zeros((steps_per, n))
    values = torch.zeros((steps_per + 1, n))
    played = torch.zeros((steps_per + 1, n), dtype=torch.bool)  # the step played an action
    obs, _ = envs.reset(seed=args.seed)
    restarting = np.zeros(n, dtype=bool)
    updates = max(1, args.total_steps // (steps_per * n))
    steps, start, returns = 0, time.perf_counter(), []
    for update in range(updates):
        for group in optimiser.param_groups:
            group["lr"] = args.learning_rate * (1 - update / updates)
        for t in range(steps_per):
            inputs_now, mask_now = split(obs, args.mask)
            with torch.no_grad():
                logits, value = agent(inputs_now, mask_now)
            dist = torch.distributions.Categorical(logits=logits)
            action = dist.sample()
            x[t], chosen[t], values[t] = inputs_now, action, value
            old_log[t] = dist.log_prob(action)
            if mask_now is not None:
                masks[t] = mask_now
            played[t] = torch.as_tensor(~restarting)
            obs, reward, terminations, truncations, infos = envs.step(action.numpy())
            rewards[t] = torch.as_tensor(reward, dtype=torch.float32)
            steps += int((~restarting).sum())
            restarting = terminations | truncations
            if "episode" in infos:
                returns.extend(-infos["episode"]["r"][infos["_episode"]])  # rows a game
        with torch.no_grad():
            values[steps_per] = agent(*split(obs, args.mask))[1]
        played[steps_per] = torch.as_tensor(~restarting)
        # Generalised advantages over the steps that played; a game's last landing bootstraps
        # from its final observation's value (the next entry), and the chain stops there.
        advantages = torch.zeros((steps_per, n))
        following = torch.zeros(n)
        for t in reversed(range(steps_per)):
            chain = played[t + 1].float()
            delta = rewards[t] + args.gamma * values[t + 1] - values[t]
            following = delta + args.gamma * args.gae_lambda * chain * following
            advantages[t] = following * played[t].float()
        targets = advantages + values[:steps_per]
        keep = played[:steps_per].reshape(-1)
        flat = [tensor.reshape(steps_per * n, *tensor.shape[2:])[keep]
                for tensor in (x, masks, chosen, old_log, advantages, targets)]
        size = flat[0].shape[0]
        for _ in range(args.epochs):
            order = torch.randperm(size)
            for part in order.chunk(args.minibatches):
                bx, bmask, baction, blog, badv, btarget = (tensor[part] for tensor in flat)
                logits, value = agent(bx, bmask if args.mask else None)
                dist = torch.distributions.Categorical(logits=logits)
                ratio = (dist.log_prob(baction) - blog).exp()
                badv = (badv - badv.mean()) / (badv.std() + 1e-8)
                policy_loss = torch.max(-badv * ratio,
                                        -badv * ratio.clamp(1 - args.clip, 1 + args.clip)).mean()
                loss = (policy_loss + args.value_weight * ((value - btarget) ** 2).mean()
                        - args.entropy * dist.entropy().mean())
                optimiser.zero_grad()
                loss.backward()
                nn.utils.clip_grad_norm_(agent.parameters(), 0.5)
                optimiser.step()
        if len(returns) >= n:
            print(f"landings {steps}: {len(returns)} games of {args.max_landings} landings, "
                  f"{np.mean(returns):.1f} rows a game, "
                  f"{steps / (time.perf_counter() - start):.0f} steps/s", flush=True)
            returns = []
    wall = time.perf_counter() - start

    def probabilities(batch):
        with torch.no_grad():
            return torch.softmax(agent(*split(batch, args.mask))[0].double(), dim=1)

    def greedy(batch):
        with torch.no_grad():
            return agent(*split(batch, args.mask))[0].argmax(dim=1)

    print(f"trained {steps} landings in {wall:.1f} s ({steps / wall:.0f} steps/s), seed "
          f"{args.seed}, masking {'on' if args.mask else 'off'}")
    for name, policy in (("its probabilities", probabilities), ("greedy", greedy)):
        result = stakka.evaluate_policy(policy, observation="flat", mask_in_observation=args.mask)
        print(f"exact score, {name}: {result['score']:.1f} rows a game "
              f"(+- {result['score_error']:.1g}), {result['over_optimum']:.2f} times the optimum "
              f"{result['optimal_score']:.1f}; {result['codes_reached']} codes reached")


if __name__ == "__main__":
    main()
