"""stakka: a tiny block-stacking game for reinforcement learning, at the C++ engine's speed.

- Env: one game with Gymnasium's interface (reset, step, observation_space, action_space).
- VectorEnv: many games stepped at once from a numpy array of actions.
- train: the project's own learning player, returning its score per game.
- optimum: the exact solution of the game, its transition table and the optimal policy.
- evaluate, evaluate_table: the exact figures of any stationary policy, or of a value table's
  frozen greedy policy.
"""

from ._env import ACTIONS, CODES, HEIGHT, LANDINGS, PIECES, WIDTH, Env, VectorEnv, spaces
from ._analysis import evaluate, evaluate_table, optimum, train

__all__ = ["Env", "VectorEnv", "evaluate", "evaluate_table", "optimum", "train", "spaces",
           "WIDTH", "HEIGHT", "ACTIONS", "CODES", "PIECES", "LANDINGS"]
