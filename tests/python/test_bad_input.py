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
    (np.array([3]), TypeError, r"not an array of shape \(1,\)"),
    (np.array([[3]]), TypeError, r"not an array of shape \(1, 1\)"),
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


@pytest.mark.parametrize("seed, error", [
    (-1, ValueError), (1.5, TypeError), ("7", TypeError), (False, TypeError),
    (np.int64(-3), ValueError), (np.bool_(True), TypeError), (np.float32(3), TypeError),
])
def test_reset_rejects_bad_seeds(seed, error):
    with pytest.raises(error, match="seed"):
        stakka.Env().reset(seed=seed)
    with pytest.raises(error, match="seed"):
        stakka.Env(seed=seed)
    with pytest.raises(error, match="seed"):
        stakka.VectorEnv(2).reset(seed=seed)
    with pytest.raises(error, match="seed"):
        stakka.VectorEnv(2, seed=seed)
    with pytest.raises(error, match="seed"):
        stakka.VectorEnv(2).reset(seed=[0, seed])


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
    (np.zeros(4, dtype=bool), TypeError, "dtype bool"),
    ([0.0, 0, 0, 0], TypeError, "dtype float64"),
    ([0, 0, 0], ValueError, r"shape \(4,\)"),
    ("0000", TypeError, "dtype <U4"),
    (np.array([0, 0, -1, 0]), ValueError, "game 2: action -1 is outside 0..23"),
    (np.array([0, 0, 0, 24]), ValueError, "game 3: action 24 is outside 0..23"),
    ([0, 2**40, 0, 0], ValueError, "game 1: action 1099511627776 is outside"),
    # Unsigned actions of 2^63 and more are named as given, not as their signed cast.
    (np.array([0, 2**63, 0, 0], dtype=np.uint64), ValueError,
     "game 1: action 9223372036854775808 is outside"),
    (np.array([0, 0, 2**64 - 1, 0], dtype=np.uint64), ValueError,
     "game 2: action 18446744073709551615 is outside"),
])
def test_vector_step_rejects_bad_actions_before_stepping_any_game(actions, error, message):
    vec = stakka.VectorEnv(4, seed=2)
    vec.reset()
    with pytest.raises(error, match=message):
        vec.step(actions)
    after, _, _, _, _ = vec.step(np.zeros(4, dtype=np.int64))
    again = stakka.VectorEnv(4, seed=2)
    again.reset()
    expected, _, _, _, _ = again.step(np.zeros(4, dtype=np.int64))
    assert np.array_equal(after["code"], expected["code"]), "the refused step changed nothing"


@pytest.mark.parametrize("options, error, message", [
    # Gymnasium's own texts, and errors that are also the AssertionErrors it raises.
    ({"reset_mask": [True, False, True]}, TypeError, "must be a numpy array, got <class 'list'>"),
    ({"reset_mask": np.array([1, 0, 1])}, TypeError, "must have `dtype=np.bool_`, got int64"),
    ({"reset_mask": np.array([True, False])}, ValueError, r"must have shape `\(3,\)`, got \(2,\)"),
    ({"reset_mask": np.zeros(3, dtype=bool)}, ValueError, "at least one game"),
    ({"reset_mask": np.ones(3, dtype=bool), "level": 2}, ValueError, "unknown options"),
    ("fast", TypeError, "options must be a dict"),
])
def test_vector_reset_rejects_bad_options(options, error, message):
    vec = stakka.VectorEnv(3, seed=1)
    vec.reset()
    with pytest.raises(error, match=message) as caught:
        vec.reset(options=options)
    if isinstance(options, dict) and len(options) == 1:
        assert isinstance(caught.value, AssertionError), "as Gymnasium's vector environments"
    assert isinstance(options, str) or "reset_mask" in options, "the caller's options stay as given"


def test_vector_reset_rejects_seed_lists_of_another_length():
    with pytest.raises(ValueError, match="one seed per game: 3, got 2"):
        stakka.VectorEnv(3).reset(seed=[1, 2])


def test_the_first_vector_reset_resets_every_game():
    with pytest.raises(ValueError, match="first reset must reset every game"):
        stakka.VectorEnv(2).reset(options={"reset_mask": np.array([True, False])})
    # A mask of every game is a reset of every game, the first one too.
    marked, _ = stakka.VectorEnv(2, seed=5).reset(options={"reset_mask": np.ones(2, dtype=bool)})
    plain, _ = stakka.VectorEnv(2, seed=5).reset()
    assert np.array_equal(marked["piece"], plain["piece"])


@pytest.mark.parametrize("actions, kinds", [
    (0, (TypeError, ValueError, AssertionError)),  # one action where a step takes one per game
    (np.zeros(3, dtype=np.int64), (ValueError, AssertionError)),
    (np.zeros(4, dtype=np.float64), (TypeError, AssertionError)),
    (np.array([0, 0, 24, 0]), (ValueError, AssertionError)),
])
def test_vector_step_errors_are_also_those_gymnasium_raises(actions, kinds):
    vec = stakka.VectorEnv(4, seed=2)
    vec.reset()
    with pytest.raises(kinds[0]) as caught:
        vec.step(actions)
    assert all(isinstance(caught.value, kind) for kind in kinds), type(caught.value).__mro__


@pytest.mark.parametrize("kwargs, error, message", [
    ({"autoreset_mode": "next"}, ValueError, "autoreset_mode"),
    ({"autoreset_mode": 1}, ValueError, "autoreset_mode"),
    ({"illegal_actions": "ignore"}, ValueError, "illegal_actions"),
    ({"render_mode": "human"}, ValueError, "render_mode"),
])
def test_vector_env_rejects_bad_settings(kwargs, error, message):
    with pytest.raises(error, match=message):
        stakka.VectorEnv(2, **kwargs)
    assert (stakka.VectorEnv(2, autoreset_mode="SameStep").autoreset_mode
            is stakka.AutoresetMode.SAME_STEP)


def test_env_rejects_an_unknown_illegal_action_rule():
    with pytest.raises(ValueError, match="illegal_actions"):
        stakka.Env(illegal_actions="ignore")


@pytest.mark.parametrize("cls, calls", [
    (stakka.Env, ["reset(seed=1)", "step(0)", "render()", "close()", "landings", "_observe()",
                  "_state()", "copy.deepcopy(obj)"]),
    (stakka.VectorEnv,
     ["reset(seed=1)", "step([0])", "render()", "threads", "get_attr('landings')"]),
    (stakka._stakka.EnvCore, ["_reset(1)", "step(0)", "landings", "_restore((False, 0, b'', 0))"]),
    (stakka._stakka.VectorEnvCore, ["_reset(1)", "step([0])", "num_envs", "_games()"]),
])
def test_objects_whose_init_never_ran_refuse_every_method(cls, calls):
    import copy  # noqa: F401  (used by the calls)
    obj = cls.__new__(cls)  # noqa: F841  (used by the calls)
    for call in calls:
        with pytest.raises(TypeError, match="without its __init__"):
            eval(call if call.startswith("copy.") else f"obj.{call}")


class Reentrant:
    """An action whose __index__ plays the same game to its end first."""

    def __init__(self, env):
        self.env = env

    def __index__(self):
        while not self.env.step(0)[3]:
            pass
        return 0


def test_an_action_converted_by_playing_the_same_game_is_refused_afterwards():
    env = stakka.Env()
    env.reset(seed=3)
    with pytest.raises(ValueError, match="the game is over"):
        env.step(Reentrant(env))
    assert env.landings == 10000, "no landing beyond the game's last"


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
    ({"tolerance": "small"}, TypeError), ({"horizon": 0}, ValueError),
    ({"horizon": 1.5}, TypeError),
    ({"horizon": 2**40}, ValueError), ({"tolerance": float("nan")}, ValueError),
    ({"width": 5}, ValueError), ({"width": 11}, ValueError), ({"width": 3}, ValueError),
    ({"width": 7.0}, TypeError), ({"width": True}, TypeError),
])
def test_optimum_rejects_bad_settings(kwargs, error):
    with pytest.raises(error, match="tolerance|horizon|width"):
        stakka.optimum(**kwargs)


@pytest.mark.parametrize("nvec, mask, message", [
    ([1], (np.ones(2, dtype=np.int8),), "a mask entry must have 1 value, not 2"),
    ([3], (np.ones(2, dtype=np.int8),), "a mask entry must have 3 values, not 2"),
    ([4], (np.ones(4, dtype=np.int8),) * 2, "a mask must have 1 entry, not 2"),
    ([4, 4], (np.ones(4, dtype=np.int8),), "a mask must have 2 entries, not 1"),
])
def test_a_stand_in_space_names_the_mask_it_wants(nvec, mask, message):
    from stakka import _spaces
    with pytest.raises(ValueError, match=f"^{message}$"):
        _spaces.MultiDiscrete(np.array(nvec)).sample(mask=mask)
