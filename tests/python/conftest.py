"""Shared helpers of the stakka Python tests. The package comes from the build folder (PYTHONPATH,
set by CTest), and the suite runs twice: once with Gymnasium importable (STAKKA_EXPECT_GYMNASIUM=1,
when the vendored copy is on PYTHONPATH; then its absence is an error) and once with it hidden
(STAKKA_HIDE_GYMNASIUM=1: importing it fails, so the package uses its stand-ins)."""

import importlib.abc
import os
import sys

import numpy as np
import pytest


class _HideGymnasium(importlib.abc.MetaPathFinder):
    def find_spec(self, name, path=None, target=None):
        if name == "gymnasium" or name.startswith("gymnasium."):
            raise ImportError(f"{name} is hidden for this run of the tests (STAKKA_HIDE_GYMNASIUM)")
        return None


if os.environ.get("STAKKA_HIDE_GYMNASIUM") == "1":
    sys.meta_path.insert(0, _HideGymnasium())

import stakka  # noqa: E402  (after the finder, so that the package sees what this run allows)

try:
    import gymnasium as GYMNASIUM
except ImportError:
    GYMNASIUM = None
    if os.environ.get("STAKKA_EXPECT_GYMNASIUM") == "1":
        raise RuntimeError("this run expects Gymnasium on PYTHONPATH (STAKKA_EXPECT_GYMNASIUM=1) "
                           "but it cannot be imported")

NO_GYMNASIUM = ("Gymnasium is not importable in this run (the vendored copy, found through "
                "STAKKA_GYMNASIUM_VENDOR, is missing, or this is the run without it)")
needs_gymnasium = pytest.mark.skipif(GYMNASIUM is None, reason=NO_GYMNASIUM)


@pytest.fixture(scope="module")
def solution():
    return stakka.optimum()


def first_legal(info):
    return int(np.flatnonzero(info["action_mask"])[0])


def random_legal(info, rng):
    return int(rng.choice(np.flatnonzero(info["action_mask"])))


def assert_same(a, b, where="value"):
    """a and b are equal in type, dtype, shape and value, all the way down (dicts, tuples, object
    arrays), as two runs that must agree exactly."""
    assert type(a) is type(b), f"{where}: {type(a).__name__} against {type(b).__name__}"
    if isinstance(a, dict):
        assert a.keys() == b.keys(), f"{where}: keys {list(a)} against {list(b)}"
        for key in a:
            assert_same(a[key], b[key], f"{where}[{key!r}]")
    elif isinstance(a, (tuple, list)):
        assert len(a) == len(b), f"{where}: length {len(a)} against {len(b)}"
        for index, (x, y) in enumerate(zip(a, b)):
            assert_same(x, y, f"{where}[{index}]")
    elif isinstance(a, np.ndarray):
        assert (a.dtype, a.shape) == (b.dtype, b.shape), \
            f"{where}: {a.dtype} {a.shape} against {b.dtype} {b.shape}"
        if a.dtype == object:
            for index, (x, y) in enumerate(zip(a, b)):
                assert_same(x, y, f"{where}[{index}]")
        else:
            assert np.array_equal(a, b), f"{where}: {a} against {b}"
    else:
        assert a == b, f"{where}: {a!r} against {b!r}"


def _batched(values):
    if isinstance(values[0], dict):
        return {key: _batched([v[key] for v in values]) for key in values[0]}
    return np.stack([np.asarray(v) for v in values])


def _gathered(infos, n):
    # Gymnasium's layout of per-game infos: each key an array over the games (zeros, or None in
    # an object array for final_obs, where a game did not report it) beside a bool "_key" mask;
    # a dict value (final_info) laid out the same way in turn.
    merged = {}
    for key in dict.fromkeys(key for info in infos if info for key in info):
        reported = np.array([bool(info) and key in info for info in infos])
        values = [info[key] if here else None for info, here in zip(infos, reported)]
        first = values[int(np.flatnonzero(reported)[0])]
        if key == "final_obs":
            array = np.full(n, None, dtype=object)
            for i in np.flatnonzero(reported):
                array[i] = values[i]
        elif isinstance(first, dict):
            array = _gathered(values, n)
        else:
            dtype = (type(first) if isinstance(first, (bool, int, float))
                     else np.asarray(first).dtype)
            array = np.zeros((n, *np.shape(first)), dtype=dtype)
            for i in np.flatnonzero(reported):
                array[i] = values[i]
        merged[key], merged["_" + key] = array, reported
    return merged


class SerialGames:
    """The test's own reference for VectorEnv: num_envs stakka.Env games played one after the other
    with Gymnasium's documented vector semantics (game i of reset(seed=s) seeded s + i; next-step
    autoreset restarts a game at the step after its end and ignores its action, same-step restarts
    it at once and reports final_obs and final_info), written out independently of both. The
    settings are those of every stakka.Env (observation, reward_scale, ...)."""

    def __init__(self, num_envs, mode, **settings):
        self.envs = [stakka.Env(**settings) for _ in range(num_envs)]
        self.mode = mode.name
        self.ended = [False] * num_envs
        self.obs = [None] * num_envs

    def reset(self, seed=None, options=None):
        n = len(self.envs)
        mask = (options or {}).get("reset_mask", np.ones(n, dtype=bool))
        seeds = (seed if isinstance(seed, list)
                 else [None if seed is None else seed + i for i in range(n)])
        infos = [None] * n
        for i, env in enumerate(self.envs):
            if mask[i]:
                self.obs[i], infos[i] = env.reset(seed=seeds[i])
                self.ended[i] = False
        return _batched(self.obs), _gathered(infos, n)

    def step(self, actions):
        n = len(self.envs)
        rewards = np.zeros(n)
        terminated, truncated = np.zeros(n, dtype=bool), np.zeros(n, dtype=bool)
        infos, finals = [None] * n, [None] * n
        for i, env in enumerate(self.envs):
            if self.mode == "NEXT_STEP" and self.ended[i]:
                self.obs[i], infos[i] = env.reset()
            else:
                (self.obs[i], rewards[i], terminated[i], truncated[i],
                 infos[i]) = env.step(actions[i])
                if self.mode == "SAME_STEP" and (terminated[i] or truncated[i]):
                    finals[i] = {"final_obs": self.obs[i], "final_info": infos[i]}
                    self.obs[i], infos[i] = env.reset()
        self.ended = list(terminated | truncated)
        merged = _gathered(finals, n)
        merged.update(_gathered(infos, n))
        return _batched(self.obs), rewards, terminated, truncated, merged
