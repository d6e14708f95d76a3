"""stakka: a tiny block-stacking game for reinforcement learning, at the C++ engine's speed.

- Env: one game, a gymnasium.Env when Gymnasium is importable (and the same interface without).
- VectorEnv: many games stepped at once in C++, a gymnasium.vector.VectorEnv.
- train: the project's own learning player, or a learner on the game's transition table
  (learners() lists them), returning its score per game and, if asked, its table.
- optimum: the exact solution of the game, its transition table and the optimal policy.
- evaluate, evaluate_table: the exact figures of any stationary policy, or of a value table's
  frozen greedy policy.
- all_states, evaluate_policy: every state of the game as one batch of observations, and any
  policy (a network's forward pass over that batch, or an array) scored exactly.
- InvalidValueError, InvalidTypeError, ClosedError: the errors that are also Gymnasium's.

With Gymnasium importable, the games are also registered as "stakka/Stakka-v0" for gymnasium.make
and gymnasium.make_vec.
"""

from ._analysis import (Evaluation, OptimalFigures, Optimum, PolicyFigures, Training, evaluate,
                        evaluate_table, learners, optimum, train)
from ._policies import PolicyEvaluation, States, all_states, evaluate_policy
from ._env import (ACTIONS, CODES, HEIGHT, LANDINGS, PIECES, WIDTH, ClosedError, Env,
                   InvalidTypeError, InvalidValueError, _gymnasium, spaces)
from ._stakka import __version__
from ._vector import GAMES_PER_THREAD, AutoresetMode, VectorEnv

__all__ = ["Env", "VectorEnv", "AutoresetMode", "evaluate", "evaluate_table", "optimum", "train",
           "learners",
           "all_states", "evaluate_policy", "States",
           "spaces", "__version__", "WIDTH", "HEIGHT", "ACTIONS", "CODES", "PIECES", "LANDINGS",
           "GAMES_PER_THREAD", "InvalidValueError", "InvalidTypeError", "ClosedError",
           # the types of the results of optimum, evaluate, evaluate_table and train
           "Optimum", "OptimalFigures", "PolicyFigures", "Evaluation", "Training",
           "PolicyEvaluation"]

ENV_ID = "stakka/Stakka-v0"

if _gymnasium is not None and ENV_ID not in _gymnasium.registry:
    _gymnasium.register(id=ENV_ID, entry_point="stakka._env:Env",
                        vector_entry_point="stakka._vector:VectorEnv")
