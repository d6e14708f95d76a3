"""The game as a Gymnasium-style environment, one game or many.

An action places the falling piece: index rot * width + column, with the piece pushed to the left
wall, turned rot quarter turns clockwise, shifted right column times and dropped, as the learning
player places it. info["action_mask"] marks the legal actions, exactly the player's candidates.
"""

import os

import numpy as np

from . import _stakka

try:
    import gymnasium as _gymnasium
    from gymnasium import spaces
    _EnvBase = _gymnasium.Env
except ImportError:  # gymnasium is optional: the same interface without it
    _gymnasium = None
    from . import _spaces as spaces
    _EnvBase = spaces.Env

WIDTH = _stakka.WIDTH
HEIGHT = _stakka.HEIGHT
ACTIONS = _stakka.ACTIONS
CODES = _stakka.CODES
PIECES = _stakka.PIECES
LANDINGS = _stakka.LANDINGS
MAX_GAMES = 1 << 24  # games of one VectorEnv
MAX_THREADS = 1024   # threads of one VectorEnv


def _observation_space():
    return spaces.Dict({
        "board": spaces.MultiBinary((HEIGHT, WIDTH)),
        "code": spaces.Discrete(CODES),
        "piece": spaces.Discrete(PIECES),
    })


def _check_options(options):
    if options is not None and not isinstance(options, dict):
        raise TypeError(f"options must be a dict or None, not {type(options).__name__}")
    if options:
        raise ValueError(f"unknown options {sorted(options)}: the game takes none")


def _render_board(board):
    return "\n".join("".join("#" if cell else "." for cell in row) for row in board) + "\n"


class Env(_stakka.EnvCore, _EnvBase):
    """One game of 10000 landings in a well 6 wide and 4 high.

    The observation is a dict: "board" (bool array (4, 6), row 0 at the top), "code" (the 12-bit
    code of the bottom two rows, bit k = cell 12 + k) and "piece" (the type of the piece to
    place, 0..4). The reward is -100 per row the height limit removed; info["rows"] counts those
    rows. The 10000th landing returns truncated=True; terminated is always False.
    """

    metadata = {"render_modes": ["ansi"]}

    def __init__(self, render_mode=None):
        _stakka.EnvCore.__init__(self)
        if render_mode not in (None, "ansi"):
            raise ValueError(f"render_mode must be None or 'ansi', not {render_mode!r}")
        self.render_mode = render_mode
        self.observation_space = _observation_space()
        self.action_space = spaces.Discrete(ACTIONS)

    def reset(self, *, seed=None, options=None):
        """Starts a new game; the same seed gives the same pieces. Returns (observation, info)."""
        _check_options(options)
        observation, info = self._reset(seed)
        _EnvBase.reset(self, seed=seed)
        return observation, info

    # step(action) -> (observation, reward, terminated, truncated, info) is EnvCore.step.

    def render(self):
        if self.render_mode != "ansi":
            return None
        observation, _ = self._observe()
        return _render_board(observation["board"])


def _default_threads(num_envs):
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        cores = os.cpu_count() or 1
    return max(1, min(cores, num_envs // 64))


def _count(value, name, most):
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not 1 <= value <= most:
        raise ValueError(f"{name} must be in 1..{most}, got {value}")
    return int(value)


class VectorEnv:
    """num_envs independent games stepped at once in C++ (the GIL released, the games split
    across threads).

    step(actions) takes an integer array of shape (num_envs,) and returns (observations, rewards,
    terminated, truncated, infos) as arrays with one leading entry per game. A game that is
    truncated is reset in the same step: its observation is the new game's first, and
    infos["final_code"] and infos["final_piece"] hold the state its last landing left (-1 for the
    other games). Game i of reset(seed=s) always plays the same pieces.
    """

    metadata = {"render_modes": [], "autoreset_mode": "same-step"}
    render_mode = None

    def __init__(self, num_envs, seed=None, threads=None):
        num_envs = _count(num_envs, "num_envs", MAX_GAMES)
        threads = _default_threads(num_envs) if threads is None else _count(threads, "threads", MAX_THREADS)
        self._core = _stakka.VectorEnvCore(num_envs, threads)
        _stakka._check_seed(seed)
        self._first_seed = seed
        self.num_envs = num_envs
        self.single_observation_space = _observation_space()
        self.single_action_space = spaces.Discrete(ACTIONS)
        self.observation_space = spaces.Dict({
            "board": spaces.MultiBinary((num_envs, HEIGHT, WIDTH)),
            "code": spaces.MultiDiscrete(np.full(num_envs, CODES)),
            "piece": spaces.MultiDiscrete(np.full(num_envs, PIECES)),
        })
        self.action_space = spaces.MultiDiscrete(np.full(num_envs, ACTIONS))

    @property
    def threads(self):
        """Threads that step the games."""
        return self._core.threads

    def reset(self, *, seed=None, options=None):
        """Resets every game; without a seed the first reset uses the seed given at construction."""
        _check_options(options)
        if seed is None and self._first_seed is not None:
            seed, self._first_seed = self._first_seed, None
        else:
            self._first_seed = None
        return self._core._reset(seed)

    def step(self, actions):
        return self._core.step(actions)

    @property
    def unwrapped(self):
        return self

    def close(self):
        pass

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()
        return False
