"""A pytest plugin that runs Gymnasium's own vector and checker tests on stakka's games, as a user
would point them there: every environment id those tests make (CartPole-v1 and the other classic
ones) is made as "stakka/Stakka-v0" instead, with the tests' own assertions unchanged.

STAKKA_SWAP chooses the vector environment:
- "sync": Gymnasium's own SyncVectorEnv and AsyncVectorEnv over stakka.Env games, the reference;
- "stakka": stakka.VectorEnv wherever the tests vectorise stakka games: SyncVectorEnv(fns) and
  AsyncVectorEnv(fns) over factories of stakka games become stakka.VectorEnv(len(fns)) with the
  games' settings (reset with the factories' seeds, and its action space seeded as theirs, when
  the factories seed their games), and gymnasium.make_vec uses the vector entry point, with
  vector_kwargs passed as the entry point's keywords. The tests of AsyncVectorEnv's own calls
  (reset_async, step_wait, ...), which no other vector environment has, are skipped there.

Load it with -p gymnasium_swap, the folder holding Gymnasium's tests/ first on sys.path. It never
changes Gymnasium's files: it replaces names in the imported modules before the tests import them.
"""

import os
import sys

import gymnasium
import gymnasium.vector
import pytest
from gymnasium.envs import registration

import stakka

ENV_ID = "stakka/Stakka-v0"
# The environment ids Gymnasium's vector and utility tests make.
SWAPPED_IDS = {"CartPole-v1", "FrozenLake-v1", "MountainCar-v0", "BipedalWalker-v3", "Pendulum-v1",
               "Acrobot-v1", "MountainCarContinuous-v0", "LunarLander-v3", "Taxi-v3",
               "CliffWalking-v1", "Blackjack-v1"}
MODE = os.environ.get("STAKKA_SWAP", "sync")
if MODE not in ("sync", "stakka"):
    raise RuntimeError(f"STAKKA_SWAP must be 'sync' or 'stakka', not {MODE!r}")

_make = registration.make
_make_vec = registration.make_vec
_sync = gymnasium.vector.SyncVectorEnv
_async = gymnasium.vector.AsyncVectorEnv


def _swapped_id(env_id):
    if isinstance(env_id, str) and env_id in SWAPPED_IDS:
        return ENV_ID
    return env_id


def make(env_id, *args, **kwargs):
    return _make(_swapped_id(env_id), *args, **kwargs)


def make_vec(env_id, num_envs=1, vectorization_mode=None, vector_kwargs=None, wrappers=None,
             **kwargs):
    env_id = _swapped_id(env_id)
    if MODE == "stakka" and env_id == ENV_ID:
        # A user of stakka's own vector environment: its settings are the entry point's keywords.
        kwargs.update(vector_kwargs or {})
        return _make_vec(env_id, num_envs=num_envs, vectorization_mode="vector_entry_point",
                         wrappers=wrappers, **kwargs)
    if env_id == ENV_ID and vectorization_mode is None:
        vectorization_mode = "sync"  # Gymnasium's own, where the tests leave the choice open
    return _make_vec(env_id, num_envs=num_envs, vectorization_mode=vectorization_mode,
                     vector_kwargs=vector_kwargs, wrappers=wrappers, **kwargs)


def _stakka_vector(env_fns, kwargs, fallback):
    fns = list(env_fns)
    if not fns:
        return fallback(fns, **kwargs)
    probe = fns[0]()
    if not isinstance(probe.unwrapped, stakka.Env):
        probe.close()
        return fallback(fns, **kwargs)
    settings = dict(probe.spec.kwargs) if probe.spec is not None else {}
    settings.setdefault("render_mode", probe.unwrapped.render_mode)
    if probe.spec is not None and probe.spec.max_episode_steps is not None:
        settings["max_episode_steps"] = probe.spec.max_episode_steps
    probe.close()
    if "autoreset_mode" in kwargs:
        settings["autoreset_mode"] = kwargs["autoreset_mode"]
    envs = stakka.VectorEnv(len(fns), **settings)
    seeds = [getattr(fn, "stakka_seed", None) for fn in fns]
    if all(seed is not None for seed in seeds):
        # As the factories reset their games and seed their action spaces; SyncVectorEnv batches
        # the first game's action space, generator included.
        envs.reset(seed=seeds)
        envs.single_action_space.seed(seeds[0])
    return envs


class SyncVectorEnv(_sync):
    def __new__(cls, env_fns, **kwargs):
        return _stakka_vector(env_fns, kwargs, _sync)


class AsyncVectorEnv(_async):
    def __new__(cls, env_fns, **kwargs):
        return _stakka_vector(env_fns, kwargs, _async)


def pytest_configure(config):
    # Before the tests are collected, so that their own imports take these names.
    gymnasium.make = registration.make = make
    gymnasium.make_vec = registration.make_vec = make_vec
    import tests.vector.testing_utils as testing_utils
    original = testing_utils.make_env

    def make_env(env_name, seed, **kwargs):
        factory = original(env_name, seed, **kwargs)
        factory.stakka_seed = seed  # the seed the factory resets its game with
        return factory

    testing_utils.make_env = make_env
    if MODE == "stakka":
        gymnasium.vector.SyncVectorEnv = SyncVectorEnv
        gymnasium.vector.AsyncVectorEnv = AsyncVectorEnv


# Tests of the calls only AsyncVectorEnv has: not part of the vector environments' interface.
ASYNC_ONLY = {"test_reset_out_of_order_async_vector_env", "test_step_out_of_order_async_vector_env"}


def pytest_collection_modifyitems(config, items):
    if MODE != "stakka":
        return
    for item in items:
        if getattr(item, "originalname", item.name) in ASYNC_ONLY:
            item.add_marker(pytest.mark.skip(
                reason="AsyncVectorEnv's own reset_async/step_wait calls, which stakka.VectorEnv "
                       "(like SyncVectorEnv) does not have"))


@pytest.hookimpl(tryfirst=True)
def pytest_report_header(config):
    return [f"stakka swap: {MODE} (Gymnasium {gymnasium.__version__} from "
            f"{os.path.dirname(gymnasium.__file__)}, tests from {sys.path[0]})"]
