"""Stand-ins for the parts of Gymnasium the environments use, for machines without it.

Debian does not package Gymnasium, so without it the module uses these: the spaces Discrete,
MultiBinary, MultiDiscrete, Box (bounded boxes only) and Dict, the base classes Env and VectorEnv,
AutoresetMode and batch_space. They carry Gymnasium's attribute names and methods, and a seeded
space draws exactly the samples Gymnasium's draws for the same seed (the same generator, PCG64
from numpy's SeedSequence, and the same draws from it). Where they differ (docs/python.md lists
it): a bad seed raises TypeError or ValueError rather than gymnasium.error.Error, a bad mask raises
MaskError (a ValueError that is also an AssertionError, which Gymnasium raises), and nothing is
registered for gymnasium.make.
"""

from __future__ import annotations

import enum
from collections.abc import ItemsView, Iterator, KeysView, Sequence, ValuesView
from typing import TYPE_CHECKING, Any, Literal, Optional, Union, cast

import numpy as np
import numpy.typing as npt

if TYPE_CHECKING:
    from typing_extensions import Self

# What the spaces' constructors take as a seed: an int, None for fresh entropy, or a generator
# (a Dict also takes a dict of one seed per subspace).
SpaceSeed = Union[int, np.random.Generator, None]
DictSeed = Union[int, np.random.Generator, dict[str, Any], None]
# What a space's seed() returns: the seed used, or one per subspace of a Dict.
SeedsUsed = Union[int, dict[str, Any]]


class MaskError(ValueError, AssertionError):
    """A sampling mask or probability that does not fit its space."""


def _count(number: int, noun: str, nouns: Optional[str] = None) -> str:
    """ "1 value", "2 values": the noun in the plural for any number but one."""
    return f"{number} {noun if number == 1 else nouns or noun + 's'}"


def _require(condition: object, message: str) -> None:
    if not condition:
        raise MaskError(message)


def np_random(seed: Optional[int] = None) -> tuple[np.random.Generator, int]:
    """A generator and the seed it came from, as Gymnasium's seeding.np_random makes them: PCG64
    over numpy's SeedSequence of the seed (a non-negative Python int, or None for fresh entropy)."""
    if seed is not None:
        if isinstance(seed, bool) or not isinstance(seed, int):
            raise TypeError(f"a seed must be a Python int, not {type(seed).__name__}")
        if seed < 0:
            raise ValueError(f"a seed must be at least 0, got {seed}")
    sequence = np.random.SeedSequence(seed)
    return np.random.Generator(np.random.PCG64(sequence)), cast(int, sequence.entropy)


class Space:
    """A set of values with a seeded generator to draw them: shape, dtype, sample, contains,
    seed."""

    def __init__(self, shape: Optional[Sequence[int]] = None, dtype: npt.DTypeLike = None,
                 seed: DictSeed = None) -> None:
        self._shape = None if shape is None else tuple(shape)
        self.dtype: Optional[np.dtype[Any]] = None if dtype is None else np.dtype(dtype)
        self._np_random: Optional[np.random.Generator] = None
        if seed is not None:
            if isinstance(seed, np.random.Generator):
                self._np_random = seed
            else:
                self.seed(seed)

    @property
    def shape(self) -> Optional[tuple[int, ...]]:
        """The shape of the space's values (None for a Dict)."""
        return self._shape

    @property
    def np_random(self) -> np.random.Generator:
        """The generator that sample draws from, seeded from entropy on first use."""
        if self._np_random is None:
            self.seed()
        return cast(np.random.Generator, self._np_random)

    def seed(self, seed: Any = None) -> SeedsUsed:
        """Restarts the space's generator from the seed; returns the seed used."""
        self._np_random, used = np_random(seed)
        return used

    def sample(self, mask: Any = None, probability: Any = None) -> Any:
        """A random member of the space."""
        raise NotImplementedError

    def contains(self, x: Any) -> bool:
        """Whether x is a member of the space."""
        raise NotImplementedError

    def __contains__(self, x: Any) -> bool:
        return self.contains(x)


def _one_of(mask: object, probability: object) -> None:
    if mask is not None and probability is not None:
        raise ValueError("only one of mask and probability can be given")


class Discrete(Space):
    """The integers start .. start + n - 1."""

    dtype: np.dtype[Any]
    n: np.integer[Any]
    start: np.integer[Any]

    def __init__(self, n: int | np.integer[Any], seed: SpaceSeed = None,
                 start: int | np.integer[Any] = 0, dtype: npt.DTypeLike = np.int64) -> None:
        self.dtype = np.dtype(dtype)
        if not np.issubdtype(self.dtype, np.integer):
            raise TypeError(f"a Discrete space needs an integer dtype, not {self.dtype}")
        if not np.issubdtype(type(n), np.integer) or n <= 0:
            raise ValueError(f"n must be a positive integer, got {n!r}")
        self.n = cast("np.integer[Any]", self.dtype.type(n))
        self.start = cast("np.integer[Any]", self.dtype.type(start))
        super().__init__((), self.dtype, seed)

    def sample(self, mask: Optional[npt.NDArray[Any]] = None,
               probability: Optional[npt.NDArray[Any]] = None) -> np.integer[Any]:
        """Uniform over the space, or over the actions where an int8 mask holds 1 (start when it
        holds none), or drawn with the given float64 probabilities."""
        _one_of(mask, probability)
        if mask is not None:
            _require(isinstance(mask, np.ndarray),
                     f"a mask must be a numpy array, not {type(mask).__name__}")
            _require(mask.dtype == np.int8, f"a mask must have dtype int8, not {mask.dtype}")
            _require(mask.shape == (int(self.n),),
                     f"a mask must have shape {(int(self.n),)}, not {mask.shape}")
            legal = mask == 1
            _require(np.all((mask == 0) | legal), "a mask holds only 0 and 1")
            if not legal.any():
                return self.start
            return cast("np.integer[Any]", self.start + self.dtype.type(
                self.np_random.choice(np.flatnonzero(legal))))
        if probability is not None:
            _require(isinstance(probability, np.ndarray), "probabilities must be a numpy array")
            _require(probability.dtype == np.float64, "probabilities must have dtype float64")
            _require(probability.shape == (int(self.n),),
                     f"probabilities must have shape {(int(self.n),)}")
            _require(np.all((probability >= 0) & (probability <= 1)), "probabilities lie in [0, 1]")
            _require(np.isclose(probability.sum(), 1), "probabilities must sum to 1")
            return cast("np.integer[Any]", self.start + self.np_random.choice(
                np.arange(self.n, dtype=self.dtype), p=probability))
        return cast("np.integer[Any]",
                    self.start + self.np_random.integers(self.n, dtype=self.dtype.type))

    def contains(self, x: Any) -> bool:
        """Whether x is an integer (Python's, or a numpy integer of a dtype that casts to the
        space's) inside the space."""
        if isinstance(x, int):
            value = np.dtype(self.dtype).type(x)
        elif (isinstance(x, (np.generic, np.ndarray)) and np.issubdtype(x.dtype, np.integer)
              and x.shape == ()):
            value = x
        else:
            return False
        return (bool(self.start <= value < self.start + self.n)
                and np.can_cast(value.dtype, self.dtype))

    def __eq__(self, other: object) -> bool:
        return (isinstance(other, Discrete) and self.n == other.n and self.start == other.start
                and self.dtype == other.dtype)

    def __repr__(self) -> str:
        parts = [str(self.n)]
        if self.start != 0:
            parts.append(f"start={self.start}")
        if self.dtype != np.int64:
            parts.append(f"dtype={self.dtype}")
        return f"Discrete({', '.join(parts)})"


class MultiBinary(Space):
    """int8 arrays of the given shape holding 0 and 1."""

    dtype: np.dtype[Any]
    n: int | tuple[int, ...]

    def __init__(self, n: int | Sequence[int] | npt.NDArray[np.integer[Any]],
                 seed: SpaceSeed = None) -> None:
        if isinstance(n, (Sequence, np.ndarray)):
            self.n = input_n = tuple(int(d) for d in n)
        else:
            self.n = n = int(n)
            input_n = (n,)
        if not all(d > 0 for d in input_n):
            raise ValueError(f"every dimension must be positive, got {n!r}")
        super().__init__(input_n, np.int8, seed)

    def sample(self, mask: Optional[npt.NDArray[Any]] = None,
               probability: Optional[npt.NDArray[Any]] = None) -> npt.NDArray[np.int8]:
        """Fair coin tosses; where an int8 mask holds 0 or 1 that value (2: a toss), or 1 with the
        given float64 probability."""
        _one_of(mask, probability)
        if mask is not None:
            _require(isinstance(mask, np.ndarray), "a mask must be a numpy array")
            _require(mask.dtype == np.int8, f"a mask must have dtype int8, not {mask.dtype}")
            _require(mask.shape == self.shape, f"a mask must have shape {self.shape}")
            _require(np.all((mask == 0) | (mask == 1) | (mask == 2)),
                     "a mask holds only 0, 1 and 2")
            tosses = self.np_random.integers(low=0, high=2, size=self.n, dtype=self.dtype)
            return np.where(mask == 2, tosses, mask.astype(self.dtype))
        if probability is not None:
            _require(isinstance(probability, np.ndarray), "probabilities must be a numpy array")
            _require(probability.dtype == np.float64, "probabilities must have dtype float64")
            _require(probability.shape == self.shape, f"probabilities must have shape {self.shape}")
            _require(np.all((probability >= 0) & (probability <= 1)), "probabilities lie in [0, 1]")
            return (self.np_random.random(size=self.shape) <= probability).astype(self.dtype)
        return self.np_random.integers(low=0, high=2, size=self.n, dtype=self.dtype)

    def contains(self, x: Any) -> bool:
        """Whether x (an array, or a sequence made one) has the space's shape and only 0 and 1."""
        if isinstance(x, Sequence):
            x = np.array(x)
        return bool(isinstance(x, np.ndarray) and x.shape == self.shape
                    and np.all((x == 0) | (x == 1)))

    def __eq__(self, other: object) -> bool:
        return isinstance(other, MultiBinary) and self.n == other.n

    def __repr__(self) -> str:
        return f"MultiBinary({self.n})"


class MultiDiscrete(Space):
    """Integer arrays whose entry i lies in start[i] .. start[i] + nvec[i] - 1."""

    dtype: np.dtype[Any]

    def __init__(self, nvec: npt.ArrayLike, dtype: npt.DTypeLike = np.int64,
                 seed: SpaceSeed = None, start: Optional[npt.ArrayLike] = None) -> None:
        self.dtype = np.dtype(dtype)
        if not np.issubdtype(self.dtype, np.integer):
            raise ValueError(f"a MultiDiscrete space needs an integer dtype, not {self.dtype}")
        self.nvec = np.array(nvec, dtype=dtype, copy=True)
        self.start = (np.zeros(self.nvec.shape, dtype=dtype) if start is None
                      else np.array(start, dtype=dtype, copy=True))
        if self.start.shape != self.nvec.shape:
            raise ValueError("start and nvec must have the same shape")
        if not (self.nvec > 0).all():
            raise ValueError("every entry of nvec must be positive")
        super().__init__(self.nvec.shape, self.dtype, seed)

    def sample(self, mask: Optional[tuple[Any, ...]] = None,
               probability: Optional[tuple[Any, ...]] = None) -> npt.NDArray[np.integer[Any]]:
        """Uniform in every entry; with mask (or probability), a tuple of one int8 mask (or
        float64 probabilities) per entry, each as Discrete.sample takes it."""
        _one_of(mask, probability)
        if mask is not None:
            return np.array(self._masked(mask, self.nvec, self.start, True), dtype=self.dtype)
        if probability is not None:
            return np.array(self._masked(probability, self.nvec, self.start, False),
                            dtype=self.dtype)
        uniform = (self.np_random.random(self.nvec.shape) * self.nvec).astype(self.dtype)
        return cast("npt.NDArray[np.integer[Any]]", uniform + self.start)

    def _masked(self, mask: Any, nvec: Any, start: Any, binary: bool) -> Any:
        if isinstance(nvec, np.ndarray):
            _require(isinstance(mask, tuple),
                     f"a mask must be a tuple here, not {type(mask).__name__}")
            _require(len(mask) == len(nvec),
                     f"a mask must have {_count(len(nvec), 'entry', 'entries')}, not {len(mask)}")
            return [self._masked(m, n, s, binary) for m, n, s in zip(mask, nvec, start)]
        _require(isinstance(mask, np.ndarray),
                 f"a mask entry must be a numpy array, not {type(mask).__name__}")
        _require(len(mask) == nvec,
                 f"a mask entry must have {_count(nvec, 'value')}, not {len(mask)}")
        if binary:
            _require(mask.dtype == np.int8, f"a mask must have dtype int8, not {mask.dtype}")
            legal = mask == 1
            _require(np.all((mask == 0) | legal), "a mask holds only 0 and 1")
            return self.np_random.choice(np.where(legal)[0]) + start if legal.any() else start
        _require(mask.dtype == np.float64,
                 f"probabilities must have dtype float64, not {mask.dtype}")
        possible = (mask > 0) & (mask <= 1)
        _require(np.all((mask == 0) | possible), "probabilities lie in [0, 1]")
        _require(np.isclose(mask.sum(), 1), "probabilities must sum to 1")
        weights = mask / mask.sum()
        return self.np_random.choice(np.where(possible)[0], p=weights[possible]) + start

    def contains(self, x: Any) -> bool:
        """Whether x (an array, or a sequence made one) has the space's shape, a dtype that casts
        to its dtype and every entry inside its range."""
        if isinstance(x, Sequence):
            x = np.array(x)
        return bool(isinstance(x, np.ndarray) and x.shape == self.shape
                    and np.can_cast(x.dtype, self.dtype)
                    and np.all(self.start <= x) and np.all(x - self.start < self.nvec))

    def __len__(self) -> int:
        return len(self.nvec)

    def __eq__(self, other: object) -> bool:
        return bool(isinstance(other, MultiDiscrete) and self.dtype == other.dtype
                    and self.shape == other.shape and np.all(self.nvec == other.nvec)
                    and np.all(self.start == other.start))

    def __repr__(self) -> str:
        if np.any(self.start != 0):
            return f"MultiDiscrete({self.nvec}, start={self.start})"
        return f"MultiDiscrete({self.nvec})"


class Box(Space):
    """Arrays of the given shape and dtype with every entry between low and high (both finite)."""

    dtype: np.dtype[Any]

    def __init__(self, low: npt.ArrayLike, high: npt.ArrayLike,
                 shape: Optional[Sequence[int]] = None, dtype: npt.DTypeLike = np.float32,
                 seed: SpaceSeed = None) -> None:
        self.dtype = np.dtype(dtype)
        if self.dtype.kind not in "iufb":
            raise ValueError(f"a Box needs an integer, floating or bool dtype, not {self.dtype}")
        if shape is None:
            shape = (np.shape(low) if isinstance(low, np.ndarray)
                     else np.shape(high) if isinstance(high, np.ndarray) else (1,))
        shape = tuple(int(d) for d in shape)
        if not (np.all(np.isfinite(low)) and np.all(np.isfinite(high))):
            raise ValueError("the stand-in Box takes finite bounds only")
        self.low = np.broadcast_to(np.asarray(low), shape).astype(self.dtype)
        self.high = np.broadcast_to(np.asarray(high), shape).astype(self.dtype)
        if np.any(self.low > self.high):
            raise ValueError("every low bound must be at most its high bound")
        self.bounded_below = np.full(shape, True)
        self.bounded_above = np.full(shape, True)
        super().__init__(shape, self.dtype, seed)

    def is_bounded(self, manner: str = "both") -> bool:
        """Whether the box is bounded ("both", "below" or "above"): always, for the stand-in."""
        if manner not in ("both", "below", "above"):
            raise ValueError(f"manner must be 'both', 'below' or 'above', not {manner!r}")
        return True

    def sample(self, mask: None = None, probability: None = None) -> npt.NDArray[Any]:
        """Uniform over the box (over its integers for an integer dtype); no masks."""
        if mask is not None or probability is not None:
            raise MaskError("a Box takes no mask or probability")
        integral = self.dtype.kind in "iub"
        high = self.high.astype("int64") + 1 if integral else self.high
        shape = cast("tuple[int, ...]", self.shape)
        sample = np.empty(shape)
        everywhere = np.full(shape, True)
        sample[everywhere] = self.np_random.uniform(low=self.low[everywhere], high=high[everywhere],
                                                    size=everywhere[everywhere].shape)
        if integral:
            sample = np.floor(sample)
        if np.issubdtype(self.dtype, np.signedinteger):
            info = np.iinfo(self.dtype)
            sample = sample.clip(min=info.min + 2, max=info.max - 2)
        elif np.issubdtype(self.dtype, np.unsignedinteger):
            info = np.iinfo(self.dtype)
            sample = sample.clip(min=info.min, max=info.max)
        sample = sample.astype(self.dtype)
        if self.dtype == np.int64:
            sample = sample.clip(min=self.low, max=self.high)
        return sample

    def contains(self, x: Any) -> bool:
        """Whether x has the box's shape, a dtype that casts to its dtype and every entry inside."""
        if not isinstance(x, np.ndarray):
            try:
                x = np.asarray(x, dtype=self.dtype)
            except (ValueError, TypeError):
                return False
        return bool(np.can_cast(x.dtype, self.dtype) and x.shape == self.shape
                    and np.all(x >= self.low) and np.all(x <= self.high))

    def __eq__(self, other: object) -> bool:
        return (isinstance(other, Box) and self.shape == other.shape and self.dtype == other.dtype
                and np.allclose(self.low, other.low) and np.allclose(self.high, other.high))

    def __repr__(self) -> str:
        low = self.low.flat[0] if np.all(self.low == self.low.flat[0]) else self.low
        high = self.high.flat[0] if np.all(self.high == self.high.flat[0]) else self.high
        return f"Box({low}, {high}, {self.shape}, {self.dtype})"


class Dict(Space):
    """A dict of named spaces, kept sorted by name; samples and members are dicts of the same
    keys."""

    def __init__(self, spaces: Optional[dict[str, Space] | Sequence[tuple[str, Space]]] = None,
                 seed: DictSeed = None, **more: Space) -> None:
        spaces = dict(spaces or {})
        try:
            spaces = dict(sorted(spaces.items()))
        except TypeError:
            pass
        for key, space in more.items():
            if key in spaces:
                raise ValueError(f"the space {key!r} is given twice")
            spaces[key] = space
        self.spaces = spaces
        super().__init__(None, None, seed)

    def seed(self, seed: int | dict[str, Any] | None = None) -> dict[str, Any]:
        """Seeds every subspace: from fresh entropy (None), from draws of a generator seeded with
        an int, or from a dict of one seed per key; returns the seeds used."""
        if seed is None:
            return {key: space.seed(None) for key, space in self.spaces.items()}
        if isinstance(seed, dict):
            if seed.keys() != self.spaces.keys():
                raise ValueError(f"the seeds' keys {list(seed)} are not the spaces' "
                                 f"{list(self.spaces)}")
            return {key: self.spaces[key].seed(value) for key, value in seed.items()}
        if isinstance(seed, bool) or not isinstance(seed, int):
            raise TypeError(f"a seed must be a dict, an int or None, not {type(seed).__name__}")
        super().seed(seed)
        subseeds = self.np_random.integers(np.iinfo(np.int32).max, size=len(self.spaces))
        return {key: space.seed(int(subseed))
                for (key, space), subseed in zip(self.spaces.items(), subseeds)}

    def sample(self, mask: Optional[dict[str, Any]] = None,
               probability: Optional[dict[str, Any]] = None) -> dict[str, Any]:
        """A dict of one sample per subspace; mask or probability, a dict of the same keys."""
        _one_of(mask, probability)
        for given in (mask, probability):
            if given is not None:
                _require(isinstance(given, dict) and given.keys() == self.spaces.keys(),
                         "a mask of a Dict space is a dict of the space's keys")
        if mask is not None:
            return {key: space.sample(mask=mask[key]) for key, space in self.spaces.items()}
        if probability is not None:
            return {key: space.sample(probability=probability[key])
                    for key, space in self.spaces.items()}
        return {key: space.sample() for key, space in self.spaces.items()}

    def contains(self, x: Any) -> bool:
        """Whether x is a dict of the same keys whose every value is in its subspace."""
        return (isinstance(x, dict) and x.keys() == self.spaces.keys()
                and all(x[key] in space for key, space in self.spaces.items()))

    def __getitem__(self, key: str) -> Space:
        return self.spaces[key]

    def __iter__(self) -> Iterator[str]:
        yield from self.spaces

    def __len__(self) -> int:
        return len(self.spaces)

    def keys(self) -> KeysView[str]:
        """The names of the subspaces."""
        return KeysView(self.spaces)

    def items(self) -> ItemsView[str, Space]:
        """(name, subspace) pairs."""
        return self.spaces.items()

    def values(self) -> ValuesView[Space]:
        """The subspaces."""
        return self.spaces.values()

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Dict) and self.spaces == other.spaces

    def __repr__(self) -> str:
        return "Dict(" + ", ".join(f"{key!r}: {space}" for key, space in self.spaces.items()) + ")"


def batch_space(space: Space, n: int = 1) -> Space:
    """The space of n values of space stacked, as Gymnasium's vector environments batch it: a
    Discrete becomes a MultiDiscrete, a MultiBinary a Box of 0 and 1, a Box a Box of one more
    dimension, a Dict a Dict of batches."""
    from copy import deepcopy
    if isinstance(space, Discrete):
        return MultiDiscrete(np.full((n,), space.n, dtype=space.dtype), dtype=space.dtype,
                             seed=deepcopy(space.np_random),
                             start=np.full((n,), space.start, dtype=space.dtype))
    if isinstance(space, MultiBinary):
        return Box(low=0, high=1, shape=(n,) + cast("tuple[int, ...]", space.shape),
                   dtype=space.dtype,
                   seed=deepcopy(space.np_random))
    if isinstance(space, Box):
        return Box(low=np.repeat(space.low[np.newaxis], n, axis=0),
                   high=np.repeat(space.high[np.newaxis], n, axis=0), dtype=space.dtype,
                   seed=deepcopy(space.np_random))
    if isinstance(space, Dict):
        return Dict({key: batch_space(sub, n) for key, sub in space.items()},
                    seed=deepcopy(space.np_random))
    raise TypeError(f"the stand-in batch_space does not batch {type(space).__name__}")


class AutoresetMode(enum.Enum):
    """When a vector environment restarts a game that has ended (Gymnasium's enum)."""

    NEXT_STEP = "NextStep"
    SAME_STEP = "SameStep"
    DISABLED = "Disabled"


class _OwnGenerator:
    """np_random and np_random_seed as Gymnasium's environments keep them: seeded by
    reset(seed=...), otherwise from entropy when first asked for, and a seed of -1 once np_random
    is set directly."""

    _np_random: Optional[np.random.Generator] = None
    _np_random_seed: Optional[int] = None

    # Returns nothing here; the environments return (observation, info).
    def reset(self, *, seed: Optional[int] = None,
              options: Optional[dict[str, Any]] = None) -> Any:
        """Restarts np_random from the seed when one is given."""
        if seed is not None:
            self._np_random, self._np_random_seed = np_random(seed)

    @property
    def np_random_seed(self) -> int:
        """The seed of np_random (-1 when np_random was set directly)."""
        if self._np_random_seed is None:
            self._np_random, self._np_random_seed = np_random()
        return self._np_random_seed

    @property
    def np_random(self) -> np.random.Generator:
        """The environment's own generator, seeded by reset(seed=...) or from entropy."""
        if self._np_random is None:
            self._np_random, self._np_random_seed = np_random()
        return self._np_random

    @np_random.setter
    def np_random(self, value: np.random.Generator) -> None:
        self._np_random = value
        self._np_random_seed = -1


class Env(_OwnGenerator):
    """The parts of gymnasium.Env that the environments inherit: metadata, render_mode, spec (the
    registration, None), np_random and np_random_seed (set by reset(seed=...)), unwrapped, the
    wrapper-attribute helpers, close and use as a context manager."""

    metadata: dict[str, Any] = {"render_modes": []}
    render_mode: Optional[str] = None
    spec: Any = None

    def render(self) -> Any:
        """A picture of the environment in its render_mode."""
        raise NotImplementedError

    def close(self) -> None:
        """Releases what the environment holds."""

    @property
    def unwrapped(self) -> Env:
        """The environment itself (it wraps nothing)."""
        return self

    def has_wrapper_attr(self, name: str) -> bool:
        """Whether the environment has the attribute."""
        return hasattr(self, name)

    def get_wrapper_attr(self, name: str) -> Any:
        """The environment's attribute."""
        return getattr(self, name)

    def set_wrapper_attr(self, name: str, value: Any, *, force: bool = True) -> bool:
        """Sets the environment's attribute; returns True."""
        setattr(self, name, value)
        return True

    def __str__(self) -> str:
        return f"<{type(self).__name__} instance>"

    def __enter__(self) -> Self:
        return self

    def __exit__(self, *args: object) -> Literal[False]:
        self.close()
        return False


class VectorEnv(_OwnGenerator):
    """The parts of gymnasium.vector.VectorEnv that VectorEnv inherits: metadata, spec, render_mode,
    closed, np_random and np_random_seed (set by reset(seed=int)), close(**kwargs) calling
    close_extras, unwrapped and the repr."""

    metadata: dict[str, Any] = {}
    spec: Any = None
    render_mode: Optional[str] = None
    closed = False
    num_envs: int

    def step(self, actions: Any) -> Any:
        """Steps every environment."""
        raise NotImplementedError

    def render(self) -> Any:
        """Pictures of the environments."""
        raise NotImplementedError

    def close(self, **kwargs: Any) -> None:
        """Closes the environments once: close_extras, then closed is True."""
        if self.closed:
            return
        self.close_extras(**kwargs)
        self.closed = True

    def close_extras(self, **kwargs: Any) -> None:
        """Releases what the environments hold beyond the base class."""

    @property
    def unwrapped(self) -> VectorEnv:
        """The environment itself (it wraps nothing)."""
        return self

    def __repr__(self) -> str:
        return f"{type(self).__name__}(num_envs={self.num_envs})"
