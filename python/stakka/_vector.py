"""Many games stepped at once in C++, as a Gymnasium vector environment.

Its outputs are exactly those of gymnasium.vector.SyncVectorEnv over stakka.Env games with the
same autoreset mode: game i of reset(seed=s) is seeded s + i, the infos carry Gymnasium's "_key"
masks, and in same-step mode a game that ends reports "final_obs" and "final_info". The final
observations are built only for the games that ended, so a step costs the same whether or not
Gymnasium's bookkeeping is read.
"""

from __future__ import annotations

import os
from collections.abc import Callable, Iterable, Sequence
from typing import TYPE_CHECKING, Any, NoReturn, Optional, SupportsIndex, Union, cast

import numpy as np
import numpy.typing as npt

from . import _stakka
from ._env import (LANDINGS, RENDER_FPS, RENDER_MODES, WIDTH, _SEED_LIMIT, ClosedError, Info,
                   Integer, InvalidTypeError, InvalidValueError, Observation, _gymnasium,
                   board_picture, board_text, check_options, check_settings, env_settings,
                   game_seed, observation_space, seed_value, spaces, width_value)

if TYPE_CHECKING:
    # As in _env: the type check reads the stand-ins.
    from typing_extensions import Literal, Self

    from . import _spaces
    AutoresetMode = _spaces.AutoresetMode
    batch_space = _spaces.batch_space
    _VectorBase = _spaces.VectorEnv
elif _gymnasium is not None:
    from gymnasium.vector import AutoresetMode
    from gymnasium.vector import VectorEnv as _VectorBase
    from gymnasium.vector.utils import batch_space
else:
    from ._spaces import AutoresetMode, batch_space
    from ._spaces import VectorEnv as _VectorBase

# What reset takes as seeds: None, a first seed, or one seed (or None) per game.
Seeds = Union[Integer, Sequence[Optional[Integer]], npt.NDArray[np.integer[Any]], None]

MAX_GAMES = 1 << 24  # games of one VectorEnv
MAX_THREADS = 1024   # threads of one VectorEnv
GAMES_PER_THREAD = _stakka.GAMES_PER_THREAD  # games a step gives each of its threads, at least
_MODE_NUMBERS = {AutoresetMode.NEXT_STEP: 0, AutoresetMode.SAME_STEP: 1, AutoresetMode.DISABLED: 2}
# What get_attr and call read from every game, as a single stakka.Env would answer.
# The settings every game shares with the VectorEnv.
_SHARED_SETTINGS = ("render_mode", "illegal_actions", "width", "observation", "mask_in_observation",
                    "reward_scale", "max_landings")
_GAME_ATTRIBUTES = _SHARED_SETTINGS + ("metadata", "spec", "observation_space", "action_space",
                                       "landings", "np_random_seed", "np_random", "render",
                                       "close", "reset", "step", "unwrapped")


def _default_threads(num_envs: int) -> int:
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        cores = os.cpu_count() or 1
    # A step takes no more threads than its games keep busy; more would only sleep.
    return max(1, min(cores, -(-num_envs // GAMES_PER_THREAD)))


def _count(value: object, name: str, most: int) -> int:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not 1 <= value <= most:
        raise ValueError(f"{name} must be in 1..{most}, got {value}")
    return int(value)


def _autoreset_mode(mode: Union[AutoresetMode, str]) -> AutoresetMode:
    if isinstance(mode, AutoresetMode):
        return mode
    try:
        return AutoresetMode(mode)
    except ValueError:
        names = ", ".join(f"AutoresetMode.{m.name}" for m in AutoresetMode)
        raise ValueError(f"autoreset_mode must be one of {names} (or its value), "
                         f"not {mode!r}") from None


def _reset_mask(mask: object, n: int) -> npt.NDArray[np.bool_]:
    # Gymnasium's own checks and texts, in its order, as errors that are also AssertionErrors.
    if not isinstance(mask, np.ndarray):
        raise InvalidTypeError(f"`options['reset_mask': mask]` must be a numpy array, got "
                               f"{type(mask)}")
    if mask.shape != (n,):
        raise InvalidValueError(f"`options['reset_mask': mask]` must have shape `({n},)`, got "
                                f"{mask.shape}")
    if mask.dtype != np.bool_:
        raise InvalidTypeError(f"`options['reset_mask': mask]` must have `dtype=np.bool_`, got "
                               f"{mask.dtype}")
    if not mask.any():
        raise InvalidValueError(f"`options['reset_mask': mask]` must contain a boolean array, got "
                                f"reset_mask={mask}: it must mark at least one game")
    return np.ascontiguousarray(mask)


class VectorEnv(_VectorBase):
    """num_envs independent games stepped at once in C++ (the GIL released, the games split across
    threads), a gymnasium.vector.VectorEnv when Gymnasium is importable.

    step(actions) takes one integer action per game (a numpy array or a list) and returns
    (observations, rewards, terminations, truncations, infos): arrays with one leading entry per
    game, and infos as Gymnasium's vector environments build them ("action_mask", "rows" and
    "illegal_action", each beside its "_key" mask).

    autoreset_mode: AutoresetMode.NEXT_STEP (Gymnasium's default: the step after a game's last
    landing restarts it and ignores its action), SAME_STEP (the last landing's step restarts it at
    once; infos["final_obs"] and infos["final_info"] hold what that landing left) or DISABLED (a
    finished game must be reset with reset(options={"reset_mask": mask})).
    seed: used by the first reset without one; threads: threads that step the games (default: one
    per GAMES_PER_THREAD (4096) games, at most the processors); illegal_actions, render_mode,
    width (6 to 10 columns), observation ("dict" or "flat"), mask_in_observation, reward_scale and
    max_landings as for stakka.Env; max_episode_steps is another name of max_landings, the one
    gymnasium.make_vec passes.
    """

    _core: Optional[_stakka.VectorEnvCore] = None  # the batch, until close()

    def __init__(self, num_envs: Integer, seed: Optional[Integer] = None,
                 threads: Optional[Integer] = None, *,
                 autoreset_mode: Union[AutoresetMode, str] = AutoresetMode.NEXT_STEP,
                 illegal_actions: str = "clip", render_mode: Optional[str] = None,
                 width: Integer = WIDTH, observation: str = "dict",
                 mask_in_observation: bool = False, reward_scale: float = 1.0,
                 max_landings: Optional[int] = None,
                 max_episode_steps: Optional[int] = None) -> None:
        num_envs = _count(num_envs, "num_envs", MAX_GAMES)
        width = width_value(width)
        if max_landings is not None and max_episode_steps is not None \
                and max_landings != max_episode_steps:
            raise ValueError(f"max_landings ({max_landings}) and max_episode_steps "
                             f"({max_episode_steps}) name the same limit; give one of them")
        landings = next((n for n in (max_landings, max_episode_steps) if n is not None), LANDINGS)
        settings = env_settings(observation, mask_in_observation, reward_scale, landings)
        threads = (_default_threads(num_envs) if threads is None
                   else _count(threads, "threads", MAX_THREADS))
        mode = _autoreset_mode(autoreset_mode)
        check_settings(render_mode, illegal_actions)
        first_seed = seed_value(seed)
        self._core = _stakka.VectorEnvCore(num_envs, threads, _MODE_NUMBERS[mode],
                                           illegal_actions == "raise", width,
                                           **settings.core_keywords())
        self._first_seed = first_seed
        self.num_envs = num_envs
        self.autoreset_mode = mode
        self.illegal_actions = illegal_actions
        self.render_mode = render_mode
        self.metadata = {"render_modes": list(RENDER_MODES), "render_fps": RENDER_FPS,
                         "autoreset_mode": mode}
        self.width = width
        self.observation = settings.observation
        self.mask_in_observation = settings.mask_in_observation
        self.reward_scale = settings.reward_scale
        self.max_landings = settings.max_landings
        self.single_observation_space = observation_space(width, settings.observation,
                                                          settings.mask_in_observation)
        self.single_action_space = spaces.Discrete(4 * width)
        self._observation_space: Optional[spaces.Space] = None
        self._action_space: Optional[spaces.Space] = None
        self._seed_base: Optional[int] = None  # see _remember_seeds
        self._game_seeds: Optional[list[Optional[int]]] = None
        # np_random of the games asked for it
        self._game_generators: dict[int, np.random.Generator] = {}
        # what set_attr set, one value per game
        self._game_attributes: dict[str, tuple[Any, ...]] = {}

    def _open_core(self) -> _stakka.VectorEnvCore:
        core = self._core
        if core is None:
            # close_extras leaves its own None behind before Gymnasium's close sets closed, so a
            # call from another thread in between also reads as closed.
            if self.closed or "_core" in self.__dict__:
                raise ClosedError("this VectorEnv is closed")
            raise TypeError("this stakka.VectorEnv was made without its __init__ (for example by "
                            "__new__ alone); make one by calling the class")
        return core

    @property
    def observation_space(self) -> spaces.Space:
        """The space of a step's observations: single_observation_space batched by Gymnasium's
        rules (a Dict of a Box (num_envs, 4, 6) of int8 0 and 1 and two MultiDiscretes), built
        on first use."""
        if self._observation_space is None:
            self._observation_space = batch_space(self.single_observation_space, self.num_envs)
        return self._observation_space

    @observation_space.setter
    def observation_space(self, space: spaces.Space) -> None:
        self._observation_space = space

    @property
    def action_space(self) -> spaces.Space:
        """The space of a step's actions: MultiDiscrete of num_envs times 24, built on first use."""
        if self._action_space is None:
            self._action_space = batch_space(self.single_action_space, self.num_envs)
        return self._action_space

    @action_space.setter
    def action_space(self, space: spaces.Space) -> None:
        self._action_space = space

    @property
    def np_random_seed(self) -> tuple[int, ...]:  # type: ignore[override]
        """Every game's seed, as its stakka.Env would report it (game i of reset(seed=s): s + i),
        a tuple as gymnasium.vector.SyncVectorEnv gives it."""
        return self._game_values("np_random_seed", self._open_core())

    @property  # type: ignore[misc]
    def np_random(self) -> tuple[np.random.Generator, ...]:  # type: ignore[override]
        """Every game's generator, as its stakka.Env's np_random (seeded with its np_random_seed),
        a tuple as gymnasium.vector.SyncVectorEnv gives it."""
        return self._game_values("np_random", self._open_core())

    @property
    def threads(self) -> int:
        """Threads that step the games."""
        return self._open_core().threads

    def reset(self, *, seed: Seeds = None,
              options: Optional[dict[str, Any]] = None) -> tuple[Observation, Info]:
        """Resets the games and returns (observations, infos).

        seed: None (every game continues its own seed stream, or takes the constructor's seed the
        first time), an integer s (game i is seeded s + i, any non-negative Python or numpy
        integer) or a list (or an integer array) of one seed or None per game. options:
        {"reset_mask": mask} resets only
        the games where the bool array mask is True (the others keep their state and report no
        info); no other option exists.
        """
        core = self._open_core()
        which = None
        if options is not None:
            if not isinstance(options, dict):
                raise TypeError(f"options must be a dict or None, not {type(options).__name__}")
            rest = dict(options)
            if "reset_mask" in rest:
                which = _reset_mask(rest.pop("reset_mask"), self.num_envs)
                if which.all():
                    which = None  # every game: a reset like one without a mask, also the first
            check_options(rest)
        if isinstance(seed, np.ndarray) and seed.ndim == 1 and seed.dtype.kind in "iu":
            seed = seed.tolist()  # one seed per game, as a list
        if isinstance(seed, (list, tuple)):
            if len(seed) != self.num_envs:
                raise ValueError(f"reset(seed=[...]) needs one seed per game: {self.num_envs}, "
                                 f"got {len(seed)}")
            chosen = [seed_value(s) for s in seed]
            given: Union[int, list[Optional[int]], None] = [None if s is None else game_seed(s)
                                                            for s in chosen]
            self._remember_seeds(which, chosen.__getitem__)
        else:
            first = seed_value(seed)
            if first is None and which is None:
                first = self._first_seed
            given = first
            if first is not None:
                if first + self.num_envs - 1 >= _SEED_LIMIT:
                    given = [game_seed(first + i) for i in range(self.num_envs)]
                start = first
                self._remember_seeds(which, lambda i: start + i, first)
        if which is None:
            self._first_seed = None
        return core._reset(given, which)

    def _remember_seeds(self, which: Optional[npt.NDArray[np.bool_]],
                        seed_of: Callable[[int], Optional[int]],
                        first: Optional[int] = None) -> None:
        # Each game's seed as its stakka.Env would report it in np_random_seed: None for a game
        # never seeded. A reset of every game from one seed is kept as that seed alone.
        self._game_generators.clear()
        if which is None and first is not None:
            self._seed_base, self._game_seeds = first, None
            return
        seeds = self._game_seed_list()
        games: Iterable[Any] = range(self.num_envs)
        if which is not None:
            games = np.flatnonzero(which)
        for i in games:
            if seed_of(int(i)) is not None:
                seeds[i] = seed_of(int(i))

    def _game_seed_list(self) -> list[Optional[int]]:
        if self._game_seeds is None:
            base = self._seed_base
            self._game_seeds = [None if base is None else base + i for i in range(self.num_envs)]
        return self._game_seeds

    def step(self, actions: npt.ArrayLike) -> tuple[Observation, npt.NDArray[np.float64],
                                                    npt.NDArray[np.bool_], npt.NDArray[np.bool_],
                                                    Info]:
        """Steps every game with its action; returns (observations, rewards, terminations,
        truncations, infos). An action outside a game's mask plays the nearest legal column of its
        rotation (or raises with illegal_actions="raise"); -1 or 24 and beyond always raise."""
        core = self._core  # _open_core, inlined: the call's fixed cost is a budget of its own
        if core is None:
            core = self._open_core()
        return core.step(actions)

    def render(self) -> tuple[Union[str, npt.NDArray[np.uint8], None], ...]:
        """A tuple of every game's picture in the render mode (None each without one), as
        SyncVectorEnv renders its games."""
        core = self._open_core()
        if self.render_mode is None:
            return (None,) * self.num_envs
        observations, _ = core._games()
        boards, pieces = observations["board"], observations["piece"]
        if self.render_mode == "ansi":
            return tuple(board_text(board) for board in boards)
        return tuple(board_picture(board, piece) for board, piece in zip(boards, pieces))

    def call(self, name: str, *args: Any, **kwargs: Any) -> tuple[Any, ...]:
        """What every game answers for the name, as SyncVectorEnv asks its games: a method is
        called with the arguments ("render" draws each game), an attribute is read. The games are
        not stakka.Env objects: their reset and step are the VectorEnv's own."""
        core = self._open_core()
        if name in ("reset", "step"):
            raise ValueError(f"the games' {name} is the VectorEnv's own: call VectorEnv.{name}")
        if name == "render":
            return self.render()
        if name == "close":
            return (None,) * self.num_envs
        values = self._game_values(name, core)
        return tuple(value(*args, **kwargs) if callable(value) else value for value in values)

    def get_attr(self, name: str) -> tuple[Any, ...]:
        """Every game's value of the attribute (a method is called without arguments), as
        SyncVectorEnv reads it: a tuple of num_envs values."""
        return self.call(name)

    def set_attr(self, name: str, values: Any) -> None:
        """Sets an attribute of every game: values holds one per game (a list or tuple), or is one
        value for all. The games' own attributes (render_mode, landings, the spaces...) are fixed
        by the VectorEnv and cannot be set this way."""
        self._open_core()
        if name in _GAME_ATTRIBUTES:
            raise AttributeError(f"the games' {name!r} is fixed by the VectorEnv and cannot be set")
        if not isinstance(values, (list, tuple)):
            values = [values] * self.num_envs
        if len(values) != self.num_envs:
            raise ValueError(f"set_attr needs one value per game: {self.num_envs}, "
                             f"got {len(values)}")
        self._game_attributes[name] = tuple(values)

    def _game_values(self, name: str, core: _stakka.VectorEnvCore) -> tuple[Any, ...]:
        if name in self._game_attributes:
            return self._game_attributes[name]
        n = self.num_envs
        if name == "metadata":
            return tuple(dict(self._single_metadata) for _ in range(n))
        if name == "spec":
            return (None,) * n
        if name == "observation_space":
            return (self.single_observation_space,) * n
        if name == "action_space":
            return (self.single_action_space,) * n
        if name in _SHARED_SETTINGS:
            return (getattr(self, name),) * n
        if name == "landings":
            _, landings = core._games()
            return tuple(int(n) for n in landings)
        if name == "np_random_seed":
            # A game never seeded reports a seed from fresh entropy, kept from then on, as a
            # stakka.Env's np_random_seed does.
            seeds = self._game_seed_list()
            for i, seed in enumerate(seeds):
                if seed is None:
                    seeds[i] = int(cast(int, np.random.SeedSequence().entropy))
            return tuple(seeds)
        if name == "np_random":
            game_seeds = self._game_values("np_random_seed", core)
            return tuple(self._game_generators.setdefault(
                i, np.random.Generator(np.random.PCG64(np.random.SeedSequence(game_seeds[i]))))
                for i in range(n))
        if name == "unwrapped":
            raise AttributeError("the games of a stakka.VectorEnv are not stakka.Env objects")
        raise AttributeError(f"the games of a stakka.VectorEnv have no attribute {name!r}")

    _single_metadata = {"render_modes": list(RENDER_MODES), "render_fps": RENDER_FPS}

    def close_extras(self, **kwargs: Any) -> None:
        """Stops the threads and frees the games; a closed VectorEnv raises on every call."""
        self._core = None

    def __reduce_ex__(self, protocol: SupportsIndex) -> NoReturn:
        raise TypeError("a stakka.VectorEnv cannot be pickled or copied: its games live in C++ "
                        "across worker threads and keep no record to rebuild them from; pickle "
                        "stakka.Env games instead (for example in a "
                        "gymnasium.vector.SyncVectorEnv)")

    def __enter__(self) -> Self:
        return self

    def __exit__(self, *args: object) -> Literal[False]:
        self.close()
        return False
