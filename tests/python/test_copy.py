"""Copies of an Env in the middle of a game (pickle at every protocol, copy.deepcopy, cloudpickle)
continue the same game: the same pieces and observations for the same actions, and the same next
games after it. A VectorEnv refuses to be copied with a TypeError that says why."""

import copy
import pickle

import numpy as np
import pytest

import stakka
from conftest import assert_same

try:
    import cloudpickle
except ImportError:
    cloudpickle = None

COPIES = {f"pickle {p}": (lambda env, p=p: pickle.loads(pickle.dumps(env, protocol=p)))
          for p in range(pickle.HIGHEST_PROTOCOL + 1)}
COPIES["deepcopy"] = copy.deepcopy
COPIES["cloudpickle"] = lambda env: cloudpickle.loads(cloudpickle.dumps(env))


def played(env, steps, seed=None):
    """Steps of actions drawn from every action of the space (only legal ones for an env that
    raises on the others), then a new game."""
    rng = np.random.default_rng(seed)
    mask = env._observe()[1]["action_mask"]
    outputs = []
    for _ in range(steps):
        choices = np.flatnonzero(mask) if env.illegal_actions == "raise" else np.arange(24)
        outputs.append(env.step(int(rng.choice(choices))))
        mask = outputs[-1][4]["action_mask"]
    outputs.append(env.reset())
    outputs.append(env.step(0))
    return outputs


@pytest.mark.parametrize("how", COPIES)
def test_a_copy_continues_the_same_game(how):
    if how == "cloudpickle" and cloudpickle is None:
        pytest.skip("cloudpickle is not installed (Debian's python3-cloudpickle)")
    env = stakka.Env(render_mode="ansi", illegal_actions="clip")
    env.reset(seed=11)
    for action in np.random.default_rng(1).integers(24, size=137):
        env.step(int(action))
    env.note = "kept"  # an attribute of the caller's own
    twin = COPIES[how](env)
    assert type(twin) is stakka.Env and twin is not env
    assert twin.landings == env.landings == 137 and twin.note == "kept"
    assert twin.render() == env.render() and twin.render_mode == "ansi"
    assert twin.np_random_seed == env.np_random_seed == 11
    assert np.array_equal(twin.np_random.random(3), env.np_random.random(3))
    assert_same(twin._observe(), env._observe())
    assert_same(played(twin, 300, seed=2), played(env, 300, seed=2))


@pytest.mark.parametrize("state", ["never reset", "finished", "raising"])
def test_copies_of_an_env_in_any_state(state):
    env = stakka.Env(illegal_actions="raise" if state == "raising" else "clip", seed=4)
    if state == "finished":
        env.reset()
        while not env.step(0)[3]:
            pass
    if state == "raising":
        env.reset()
    twin = copy.deepcopy(env)
    if state == "finished":
        with pytest.raises(ValueError, match="game is over"):
            twin.step(0)
    if state == "raising":
        info = twin._observe()[1]
        while info["action_mask"].all():
            info = twin.step(0)[4]
            env.step(0)
        with pytest.raises(ValueError, match="not a legal placement"):
            twin.step(int(np.flatnonzero(info["action_mask"] == 0)[0]))
    assert_same(twin.reset(), env.reset())
    assert_same(played(twin, 50, seed=3), played(env, 50, seed=3))


class Labelled(stakka.Env):
    def __init__(self, label):
        super().__init__()
        self.label = label


def test_a_subclass_copies_as_itself():
    env = Labelled("mine")
    env.reset(seed=2)
    env.step(3)
    twin = pickle.loads(pickle.dumps(env))
    assert type(twin) is Labelled and twin.label == "mine"
    assert_same(twin.step(4), env.step(4))


@pytest.mark.parametrize("state, error, message", [
    ((True, 1, bytes([24]), 0), ValueError, "not legal"),
    ((True, 1, bytes([0]) * 10001, 0), ValueError, "more actions than landings"),
    ((False, 1, bytes([0]), 0), ValueError, "actions without a game"),
    ((True, 1, b"", 12345), ValueError, "seeds disagree"),
    ((True, 1), ValueError, "expected 4 entries"),
    ((True, -1, b"", 0), ValueError, r"0\.\.2\*\*64-1, got -1"),
    ((True, 2**64, b"", 0), ValueError, r"0\.\.2\*\*64-1, got 18446744073709551616"),
    ((False, 0, b"", -1), ValueError, r"got -1"),
    ((False, 0, b"", 2**64), ValueError, r"got 18446744073709551616"),
    ((True, None, b"", 0), TypeError, "not None"),
    ((True, 1.5, b"", 0), TypeError, "not float"),
    ((1, 1, b"", 0), TypeError, "True or False, not int"),
    ((True, 1, "ab", 0), TypeError, "bytes, not str"),
])
def test_a_damaged_state_is_refused(state, error, message):
    with pytest.raises(error, match=message):
        stakka.Env()._restore(state)


@pytest.mark.parametrize("edit", ["width", "observation_space", "action_space", "layout"])
def test_an_edited_pickle_cannot_pair_a_width_with_the_spaces_of_another(edit):
    env = stakka.Env(width=7)
    env.reset(seed=1)
    rebuild, (cls, attributes, raise_illegal, state, width, settings) = env.__reduce_ex__(2)
    other = stakka.Env(width=8)
    edited = dict(settings)
    if edit == "width":
        width = 8
    elif edit == "layout":
        edited["flat"] = True
    else:
        attributes[edit] = getattr(other, edit)
    with pytest.raises(ValueError, match="spaces are not those of a well of"):
        rebuild(cls, attributes, raise_illegal, state, width, edited)
    assert rebuild(cls, dict(env.__dict__), raise_illegal, state, 7, settings).width == 7


def test_a_vector_env_says_why_it_cannot_be_copied():
    vec = stakka.VectorEnv(2, seed=1)
    vec.reset()
    for how in (pickle.dumps, copy.deepcopy, copy.copy):
        with pytest.raises(TypeError, match="cannot be pickled or copied: its games live in C"):
            how(vec)
