"""Bad input from Python ends in a ValueError or TypeError naming the problem, never in a crash, a
silent clamp or a changed game."""

import numpy as np
import pytest

import stakka


@pytest.fixture
def env():
    env = stakka.Env()
    env.reset(seed=1)
    return env


@pytest.mark.parametrize("action, error, message", [
    (1.0, TypeError, "integer"),
    ("0", TypeError, "integer"),
    (None, TypeError, "integer"),
    (True, TypeError, "integer"),
    ([0], TypeError, "integer"),
    (np.float64(2.0), TypeError, "integer"),
    (np.bool_(True), TypeError, "integer"),
    (-1, ValueError, "outside 0..23"),
    (24, ValueError, "outside 0..23"),
    (2**70, ValueError, "outside 0..23"),
    (np.int64(99), ValueError, "outside 0..23"),
])
def test_step_rejects_what_is_not_an_action(env, action, error, message):
    obs_before = env._observe()[0]
    with pytest.raises(error, match=message):
        env.step(action)
    assert env.landings == 0 and env._observe()[0]["code"] == obs_before["code"]


def test_step_rejects_an_illegal_placement_naming_action_and_piece(env):
    obs, info = env._observe()
    while info["action_mask"].all():  # a single cell fits everywhere: wait for another piece
        obs, _, _, _, info = env.step(0)
    landings = env.landings
    illegal = int(np.flatnonzero(~info["action_mask"])[0])
    with pytest.raises(ValueError, match=f"action {illegal} .* piece {obs['piece']}"):
        env.step(illegal)
    assert env.landings == landings
    env.step(np.int64(np.flatnonzero(info["action_mask"])[0]))  # numpy integers are actions
    assert env.landings == landings + 1


@pytest.mark.parametrize("seed, error", [
    (-1, ValueError), (2**64, ValueError), (1.5, TypeError), ("7", TypeError), (False, TypeError),
    (np.int64(-3), ValueError),
])
def test_reset_rejects_bad_seeds(seed, error):
    with pytest.raises(error, match="seed"):
        stakka.Env().reset(seed=seed)
    with pytest.raises(error, match="seed"):
        stakka.VectorEnv(2).reset(seed=seed)
    with pytest.raises(error, match="seed"):
        stakka.VectorEnv(2, seed=seed)


def test_steps_need_a_reset_first():
    with pytest.raises(ValueError, match="reset"):
        stakka.Env().step(0)
    with pytest.raises(ValueError, match="reset"):
        stakka.VectorEnv(2).step(np.zeros(2, dtype=np.int64))


@pytest.mark.parametrize("options, error", [({"level": 2}, ValueError), ("fast", TypeError)])
def test_reset_rejects_options(options, error):
    with pytest.raises(error, match="options"):
        stakka.Env().reset(options=options)


@pytest.mark.parametrize("actions, error, message", [
    (np.zeros(3, dtype=np.int64), ValueError, r"shape \(4,\)"),
    (np.zeros((4, 1), dtype=np.int64), ValueError, r"shape \(4,\)"),
    (np.zeros(4, dtype=np.float64), TypeError, "dtype float64"),
    ([0, 0, 0, 0], TypeError, "numpy array"),
    (np.array([0, 0, -1, 0]), ValueError, "game 2: action -1"),
    (np.array([0, 0, 0, 24]), ValueError, "game 3: action 24"),
])
def test_vector_step_rejects_bad_action_arrays_before_stepping_any_game(actions, error, message):
    # A seed whose game 1 starts with a piece that has an illegal action (not the single cell).
    seed = next(s for s in range(2, 100)
                if not stakka.VectorEnv(4, seed=s).reset()[1]["action_mask"][1].all())
    vec = stakka.VectorEnv(4, seed=seed)
    obs, info = vec.reset()
    with pytest.raises(error, match=message):
        vec.step(actions)
    after, _, _, _, _ = vec.step(np.zeros(4, dtype=np.int64))
    again = stakka.VectorEnv(4, seed=seed)
    again.reset()
    expected, _, _, _, _ = again.step(np.zeros(4, dtype=np.int64))
    assert np.array_equal(after["code"], expected["code"]), "the refused step changed nothing"


@pytest.mark.parametrize("kwargs, error", [
    ({"num_envs": 0}, ValueError), ({"num_envs": 2.0}, TypeError),
    ({"num_envs": 2, "threads": 0}, ValueError), ({"num_envs": 2, "threads": "4"}, TypeError),
    ({"num_envs": 2**40}, ValueError), ({"num_envs": 2, "threads": 10**6}, ValueError),
])
def test_vector_env_rejects_bad_sizes(kwargs, error):
    with pytest.raises(error, match="num_envs|threads"):
        stakka.VectorEnv(**kwargs)


@pytest.mark.parametrize("kwargs, error", [
    ({"tolerance": 0}, ValueError), ({"tolerance": -1e-3}, ValueError),
    ({"tolerance": "small"}, TypeError), ({"horizon": 0}, ValueError), ({"horizon": 1.5}, TypeError),
    ({"horizon": 2**40}, ValueError), ({"tolerance": float("nan")}, ValueError),
    ({"width": 5}, ValueError), ({"width": 11}, ValueError), ({"width": 3}, ValueError),
    ({"width": 7.0}, TypeError), ({"width": True}, TypeError),
])
def test_optimum_rejects_bad_settings(kwargs, error):
    with pytest.raises(error, match="tolerance|horizon|width"):
        stakka.optimum(**kwargs)
