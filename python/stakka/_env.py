"""The game as a Gymnasium environment: one game of 10000 landings.

An action places the falling piece: index rot * width + column, with the piece pushed to the left
wall, turned rot quarter turns clockwise, shifted right column times and dropped, as the learning
player places it. info["action_mask"] (np.int8, 1 legal) marks exactly the player's candidates. An
action outside the mask plays the same rotation at the nearest legal column (the rightmost one the
rotated piece fits) and sets info["illegal_action"]; Env(illegal_actions="raise") raises
ValueError instead.
"""

from __future__ import annotations

import math
import numbers
from types import ModuleType
from typing import TYPE_CHECKING, Any, NamedTuple, Optional, SupportsIndex, Union

import numpy as np
import numpy.typing as npt

from . import _stakka

if TYPE_CHECKING:
    # The type check reads the stand-ins, which carry the interface of the parts of Gymnasium
    # used here: Gymnasium is optional and need not be installed where the check runs.
    from . import _spaces
    spaces = _spaces
    _gymnasium: Optional[ModuleType] = None
    _EnvBase = _spaces.Env
else:
    try:
        import gymnasium as _gymnasium
        from gymnasium import spaces
        _EnvBase = _gymnasium.Env
    except ImportError:  # Gymnasium is optional: the same interface without it
        _gymnasium = None
        from . import _spaces as spaces
        _EnvBase = spaces.Env

# the dict of "board", "code" and "piece", a flat int8 array, or either beside the mask (see Env)
Observation = Any
Info = dict[str, Any]  # "action_mask", "rows" and "illegal_action" (see Env)
Integer = Union[int, "np.integer[Any]"]  # a Python or numpy integer
GameState = tuple[bool, int, bytes, int]  # what a copy of a game is rebuilt from (EnvCore._state)

_ClosedBase: type[Exception] = Exception
if _gymnasium is not None:
    _ClosedBase = _gymnasium.error.ClosedEnvironmentError


class InvalidValueError(ValueError, AssertionError):
    """A bad value (a reset mask, a step's actions): a ValueError, and also the AssertionError
    that Gymnasium's own vector environments raise for the same input."""


class InvalidTypeError(TypeError, AssertionError):
    """A value of the wrong type: a TypeError, and also the AssertionError that Gymnasium's own
    vector environments raise for the same input."""


class NotPerGameError(InvalidTypeError, ValueError):
    """One action where a step of a vector environment takes one per game: a TypeError as
    Gymnasium raises it, and a ValueError as a wrong number of actions is."""


class ClosedError(ValueError, _ClosedBase):  # type: ignore[valid-type, misc]
    """A call on a closed environment: a ValueError, and Gymnasium's ClosedEnvironmentError
    when Gymnasium is importable."""


WIDTH = _stakka.WIDTH
HEIGHT = _stakka.HEIGHT
ACTIONS = _stakka.ACTIONS
CODES = _stakka.CODES
PIECES = _stakka.PIECES
LANDINGS = _stakka.LANDINGS
RENDER_FPS = 10  # landings per second of a recorded video
ILLEGAL_ACTIONS = ("clip", "raise")
RENDER_MODES = ["ansi", "rgb_array"]
OBSERVATIONS = ("dict", "flat")  # layouts of an observation

_SEED_LIMIT = 1 << 64
_PIECE_CELLS = _stakka._piece_cells()
_PIXELS = 16  # per cell of a picture
_EMPTY, _FILLED, _FALLING, _GRID = (24, 24, 32), (150, 150, 160), (240, 150, 40), (60, 60, 70)


MIN_WIDTH = 6   # narrowest well of an environment
MAX_WIDTH = 10  # widest


def width_value(width: object) -> int:
    """A well's width as a Python int, 6 to 10 columns."""
    if isinstance(width, (bool, np.bool_)) or not isinstance(width, (int, np.integer)):
        raise TypeError(f"width must be an integer, not {type(width).__name__}")
    if not MIN_WIDTH <= width <= MAX_WIDTH:
        raise ValueError(f"width must be in {MIN_WIDTH}..{MAX_WIDTH}, got {width}")
    return int(width)


def observation_space(width: int = WIDTH, observation: str = "dict",
                      mask_in_observation: bool = False) -> Union[spaces.Dict, spaces.Box]:
    """The space of one game's observations on a well `width` columns wide (a fresh instance):
    the dict of board, code and piece, or the flat int8 row of the board's cells and the one-hot
    piece (4 * width + 5 values), inside a Dict beside the action mask with mask_in_observation."""
    layout: Union[spaces.Dict, spaces.Box]
    if observation == "flat":
        layout = spaces.Box(0, 1, shape=(HEIGHT * width + PIECES,), dtype=np.int8)
    else:
        layout = spaces.Dict({
            "board": spaces.MultiBinary((HEIGHT, width)),
            "code": spaces.Discrete(4 ** width),
            "piece": spaces.Discrete(PIECES),
        })
    if not mask_in_observation:
        return layout
    return spaces.Dict({"observation": layout,
                        "action_mask": spaces.Box(0, 1, shape=(4 * width,), dtype=np.int8)})


class Settings(NamedTuple):
    """What an environment is made with beyond its width, checked."""
    observation: str
    mask_in_observation: bool
    reward_scale: float
    max_landings: int

    def core_keywords(self) -> dict[str, Any]:
        """The keywords of the compiled classes for these settings."""
        return {"flat": self.observation == "flat",
                "mask_in_observation": self.mask_in_observation,
                "reward_scale": self.reward_scale, "max_landings": self.max_landings}


def env_settings(observation: object, mask_in_observation: object, reward_scale: object,
                 max_landings: object) -> Settings:
    """The settings an environment is made with, or TypeError or ValueError naming the bad one."""
    if not isinstance(observation, str):
        raise TypeError(f"observation must be 'dict' or 'flat', not {type(observation).__name__}")
    if observation not in OBSERVATIONS:
        raise ValueError(f"observation must be 'dict' or 'flat', not {observation!r}")
    if not isinstance(mask_in_observation, (bool, np.bool_)):
        raise TypeError(f"mask_in_observation must be True or False, not "
                        f"{type(mask_in_observation).__name__}")
    if isinstance(reward_scale, (bool, np.bool_)) or not isinstance(reward_scale, numbers.Real):
        raise TypeError(f"reward_scale must be a number, not {type(reward_scale).__name__}")
    scale = float(reward_scale)
    if not (math.isfinite(scale) and scale > 0):
        raise ValueError(f"reward_scale must be a positive finite number, got {reward_scale}")
    if isinstance(max_landings, (bool, np.bool_)) or not isinstance(max_landings, numbers.Integral):
        raise TypeError(f"max_landings must be an integer, not {type(max_landings).__name__}")
    landings = int(max_landings)
    if not 1 <= landings <= LANDINGS:
        raise ValueError(f"max_landings must be in 1..{LANDINGS}, got {max_landings}")
    return Settings(observation, bool(mask_in_observation), scale, landings)


def seed_value(seed: object) -> Optional[int]:
    """A seed as a Python int: None, or any non-negative Python or numpy integer however large."""
    if seed is None:
        return None
    if isinstance(seed, (bool, np.bool_)) or not isinstance(seed, (int, np.integer)):
        raise TypeError(f"a seed must be a non-negative integer or None, not {type(seed).__name__}")
    seed = int(seed)
    if seed < 0:
        raise ValueError(f"a seed must be a non-negative integer, got {seed}")
    return seed


def game_seed(seed: int) -> int:
    """The 64-bit seed of the game for a seed: the seed itself below 2**64, and above it the seed
    hashed by numpy's SeedSequence, as Gymnasium's np_random hashes every seed."""
    if seed < _SEED_LIMIT:
        return seed
    return int(np.random.SeedSequence(seed).generate_state(1, np.uint64)[0])


def check_options(options: Optional[dict[str, Any]]) -> None:
    """Refuses any reset option: the game takes none."""
    if options is not None and not isinstance(options, dict):
        raise TypeError(f"options must be a dict or None, not {type(options).__name__}")
    if options:
        raise ValueError(f"unknown options {sorted(options)}: the game takes none")


def check_settings(render_mode: Optional[str], illegal_actions: str) -> None:
    """Refuses a render mode or an illegal-action rule that the environments do not have."""
    if render_mode is not None and render_mode not in RENDER_MODES:
        raise ValueError(f"render_mode must be None, 'ansi' or 'rgb_array', not {render_mode!r}")
    if illegal_actions not in ILLEGAL_ACTIONS:
        raise ValueError(f"illegal_actions must be 'clip' or 'raise', not {illegal_actions!r}")


def board_text(board: npt.NDArray[Any]) -> str:
    """The board as text: a line per row, top row first, '#' for a filled cell, '.' for an empty
    one."""
    return "\n".join("".join("#" if cell else "." for cell in row) for row in board) + "\n"


def board_picture(board: npt.NDArray[Any], piece: Integer) -> npt.NDArray[np.uint8]:
    """An RGB picture (uint8, 16 pixels per cell) of the well: filled cells grey, the falling piece
    orange where it enters the well (the top left corner), grid lines between cells."""
    cells = np.zeros((HEIGHT, np.shape(board)[1], 3), dtype=np.uint8)
    cells[:] = _EMPTY
    cells[np.asarray(board) != 0] = _FILLED
    falling = _PIECE_CELLS[int(piece)] != 0
    corner = cells[:falling.shape[0], :falling.shape[1]]
    corner[falling] = _FALLING
    picture = np.repeat(np.repeat(cells, _PIXELS, axis=0), _PIXELS, axis=1)
    picture[::_PIXELS, :] = _GRID
    picture[:, ::_PIXELS] = _GRID
    return picture


def _rebuild_env(cls: type[Env], attributes: dict[str, Any], raise_illegal: bool,
                 state: GameState, width: int = WIDTH,
                 settings: Optional[dict[str, Any]] = None) -> Env:
    width = width_value(width)
    # An edited pickle must not pair a game of one width or layout with the spaces of another.
    given = settings or {}
    expected = (observation_space(width, "flat" if given.get("flat") else "dict",
                                  bool(given.get("mask_in_observation", False))),
                spaces.Discrete(4 * width))
    if (attributes.get("observation_space"), attributes.get("action_space")) != expected:
        raise ValueError(f"not the state of a stakka.Env: its spaces are not those of a well of "
                         f"{width} columns")
    env = cls.__new__(cls)
    _stakka.EnvCore.__init__(env, width, **(settings or {}))
    env._raise_illegal = raise_illegal
    env.__dict__.update(attributes)
    env._restore(state)
    return env


class Env(_stakka.EnvCore, _EnvBase):
    """One game of 10000 landings (max_landings) in a well 6 wide and 4 high.

    The observation (observation="dict", the default) is a dict: "board" (int8 array (4, 6) of 0
    and 1, row 0 at the top), "code" (np.int64, the 12-bit code of the bottom two rows, bit k =
    cell 12 + k) and "piece" (np.int64, the type of the piece to place, 0..4). The reward is
    -100 per row the height limit removed; info["rows"] counts those rows, info["action_mask"]
    (np.int8) marks the legal actions and info["illegal_action"] says whether this step's action
    was outside the mask. The 10000th landing returns truncated=True; terminated is always
    False.

    observation="flat": one int8 array of 4 * width + 5 values instead, the board's cells row by
    row and then the piece one-hot (29 at width 6). mask_in_observation=True: the observation is
    a dict {"observation": the layout's, "action_mask": the mask as int8}, so that the mask
    travels with it through wrappers and replay buffers (info["action_mask"] stays as well).
    reward_scale: the reward of a landing is -100 per row times this (a positive number; 0.01
    gives -1 a row). max_landings: the landings of a game, 1 to 10000; the last returns
    truncated=True.

    render_mode: None, "ansi" (the board as text) or "rgb_array" (a picture of the well).
    illegal_actions: "clip" (an action outside the mask plays the same rotation at the nearest
    legal column) or "raise" (it raises ValueError). seed: used by the first reset without one.
    width: columns of the well, 6 (as built) to 10: the board is (4, width), the code has
    2 * width bits (bit k = cell 2 * width + k) and there are 4 * width actions.
    """

    metadata: dict[str, Any] = {"render_modes": list(RENDER_MODES), "render_fps": RENDER_FPS}

    def __init__(self, render_mode: Optional[str] = None, *, illegal_actions: str = "clip",
                 seed: Optional[Integer] = None, width: Integer = WIDTH,
                 observation: str = "dict", mask_in_observation: bool = False,
                 reward_scale: float = 1.0, max_landings: int = LANDINGS) -> None:
        width = width_value(width)
        settings = env_settings(observation, mask_in_observation, reward_scale, max_landings)
        _stakka.EnvCore.__init__(self, width, **settings.core_keywords())
        check_settings(render_mode, illegal_actions)
        self._first_seed = seed_value(seed)
        self._raise_illegal = illegal_actions == "raise"
        self.illegal_actions = illegal_actions
        self.render_mode = render_mode
        # The instance's own copy: gymnasium.vector.SyncVectorEnv writes into its first game's.
        self.metadata = dict(type(self).metadata)
        self.observation = settings.observation
        self.mask_in_observation = settings.mask_in_observation
        self.observation_space = observation_space(width, settings.observation,
                                                   settings.mask_in_observation)
        self.action_space = spaces.Discrete(4 * width)

    def reset(self, *, seed: Optional[Integer] = None,
              options: Optional[dict[str, Any]] = None) -> tuple[Observation, Info]:
        """Starts a new game and returns (observation, info). The same seed gives the same pieces;
        without one, the game continues the seed stream of the games before (or uses the seed given
        to the constructor, the first time). Any non-negative Python or numpy integer is a seed."""
        self._check()
        check_options(options)
        seed = seed_value(seed)
        if seed is None:
            seed = self._first_seed
        self._first_seed = None
        super().reset(seed=seed)
        return self._reset(None if seed is None else game_seed(seed))

    # step(action) -> (observation, reward, terminated, truncated, info) is EnvCore.step.

    def render(self) -> Union[str, npt.NDArray[np.uint8], None]:
        """The game now in the render mode: text for "ansi", an RGB array (64, 96, 3) for
        "rgb_array", None without a render mode."""
        self._check()
        if self.render_mode is None:
            return None
        observation = self._board()
        if self.render_mode == "ansi":
            return board_text(observation["board"])
        return board_picture(observation["board"], observation["piece"])

    def close(self) -> None:
        """Nothing to release: the game lives as long as the object."""
        self._check()

    def __reduce_ex__(self, protocol: SupportsIndex) -> tuple[Any, ...]:
        # The game is rebuilt by replaying its seed and actions (see EnvCore._state), the rest
        # from the instance's own attributes: pickle, copy.deepcopy and cloudpickle all come here.
        self._check()
        settings = env_settings(self.observation, self.mask_in_observation, self.reward_scale,
                                self.max_landings)
        return _rebuild_env, (type(self), dict(self.__dict__), self._raise_illegal, self._state(),
                              self.width, settings.core_keywords())
