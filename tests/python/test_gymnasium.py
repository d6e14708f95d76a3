"""With the real Gymnasium: its own checker passes on Env for many seeds, Env and VectorEnv are its
classes, gymnasium.make and make_vec build them, its wrappers run on them (vector wrappers giving
what they give over SyncVectorEnv, RecordVideo collecting the pictures), and the stand-in spaces
used without Gymnasium behave as its spaces do, drawing the same samples from the same seeds."""

import sys
import types
import warnings

import numpy as np
import pytest

import stakka
from stakka import _spaces
from conftest import GYMNASIUM as gym, assert_same, needs_gymnasium

pytestmark = needs_gymnasium

# Warnings Gymnasium's checker gives for this game and why they cannot be avoided; none do for a
# registered environment (gymnasium.make), so there are none here. Without a registration (a bare
# stakka.Env()) it notes that it cannot build the other render modes, which the last test checks.
ALLOWED_WARNINGS = []


@pytest.mark.parametrize("seed", range(40))
def test_gymnasiums_checker_passes_without_warnings(seed):
    from gymnasium.utils.env_checker import check_env
    env = gym.make("stakka/Stakka-v0").unwrapped
    env.action_space.seed(seed)  # the checker steps one sampled action: a different one each seed
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for allowed in ALLOWED_WARNINGS:
            warnings.filterwarnings("ignore", message=allowed)
        check_env(env)


def test_an_unregistered_env_only_misses_the_other_render_modes():
    from gymnasium.utils.env_checker import check_env
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        check_env(stakka.Env())
    assert [str(w.message) for w in caught if "render modes" not in str(w.message)] == []


def test_the_classes_and_spaces_are_gymnasiums():
    env, vec = stakka.Env(), stakka.VectorEnv(2)
    assert isinstance(env, gym.Env) and isinstance(vec, gym.vector.VectorEnv)
    assert isinstance(env.observation_space, gym.spaces.Dict)
    assert isinstance(vec.action_space, gym.spaces.MultiDiscrete)
    assert stakka.AutoresetMode is gym.vector.AutoresetMode
    sync = gym.vector.SyncVectorEnv([stakka.Env] * 2)
    assert vec.observation_space == sync.observation_space
    assert vec.action_space == sync.action_space
    assert vec.single_observation_space == sync.single_observation_space
    assert vec.metadata == sync.metadata
    assert "autoreset_mode" not in stakka.Env.metadata, \
        "SyncVectorEnv does not write into the class"


def test_make_and_make_vec_build_the_games():
    env = gym.make("stakka/Stakka-v0", render_mode="ansi", illegal_actions="raise")
    assert isinstance(env.unwrapped, stakka.Env) and env.unwrapped.illegal_actions == "raise"
    env.reset(seed=1)
    assert env.render().count("\n") == 4
    vec = gym.make_vec("stakka/Stakka-v0", num_envs=3, vectorization_mode="vector_entry_point",
                       autoreset_mode=gym.vector.AutoresetMode.SAME_STEP)
    assert isinstance(vec, stakka.VectorEnv) and vec.num_envs == 3
    assert vec.autoreset_mode is gym.vector.AutoresetMode.SAME_STEP
    assert vec.spec.id == "stakka/Stakka-v0"
    sync = gym.make_vec("stakka/Stakka-v0", num_envs=3, vectorization_mode="sync",
                        vector_kwargs={"autoreset_mode": gym.vector.AutoresetMode.SAME_STEP})
    assert_same(vec.reset(seed=4), sync.reset(seed=4))


def wrapped_runs(wrap, n=2, steps=10010, seed=0):
    """The outputs of the wrapper over VectorEnv and over SyncVectorEnv, step by step, for steps
    that include the end of every game."""
    ours = wrap(stakka.VectorEnv(n))
    theirs = wrap(gym.vector.SyncVectorEnv([stakka.Env] * n))
    assert_same(ours.reset(seed=seed), theirs.reset(seed=seed))
    rng = np.random.default_rng(seed)
    for step in range(steps):
        actions = rng.integers(0, 24, size=n)
        yield step, ours.step(actions), theirs.step(actions)


def test_record_episode_statistics_sees_every_game_end():
    from gymnasium.wrappers.vector import RecordEpisodeStatistics
    ended, returns = 0, np.zeros(2)
    for step, mine, reference in wrapped_runs(RecordEpisodeStatistics):
        # The times differ; everything else is the same.
        for info in (mine[4], reference[4]):
            if "episode" in info:
                info["episode"].pop("t")
        assert_same(mine, reference, f"step {step}")
        returns += mine[1]
        if "episode" in mine[4]:
            ended += 1
            assert mine[4]["episode"]["l"].tolist() == [10000, 10000]
            assert np.allclose(mine[4]["episode"]["r"], returns)
    assert ended == 1


def test_normalize_reward_and_dict_info_to_list_give_what_they_give_over_sync():
    from gymnasium.wrappers.vector import DictInfoToList, NormalizeReward
    for step, mine, reference in wrapped_runs(lambda env: DictInfoToList(NormalizeReward(env)),
                                              n=3):
        assert isinstance(mine[4], list) and len(mine[4]) == 3
        assert_same(mine, reference, f"step {step}")


def test_vectorized_observation_transforms_run_on_it():
    from gymnasium.wrappers import TransformObservation
    from gymnasium.wrappers.vector import VectorizeTransformObservation
    space = gym.spaces.Dict({"board": gym.spaces.Box(0.0, 1.0, (4, 6)),
                             "code": gym.spaces.Discrete(4096), "piece": gym.spaces.Discrete(5)})

    def as_float(obs):
        return {**obs, "board": obs["board"].astype(np.float32)}

    vec = VectorizeTransformObservation(stakka.VectorEnv(4), wrapper=TransformObservation,
                                        func=as_float, observation_space=space)
    obs, _ = vec.reset(seed=2)
    assert obs["board"].dtype == np.float32 and obs["board"].shape == (4, 4, 6)
    obs, *_ = vec.step(np.zeros(4, dtype=np.int64))
    assert vec.observation_space.contains(obs)


def test_record_video_collects_the_pictures(tmp_path, monkeypatch):
    from gymnasium.wrappers import RecordVideo
    # RecordVideo imports moviepy when it is made; the test never writes a video, so an empty
    # stand-in module does (Debian packages no moviepy).
    monkeypatch.setitem(sys.modules, "moviepy", types.ModuleType("moviepy"))
    env = RecordVideo(stakka.Env(render_mode="rgb_array"), str(tmp_path / "videos"),
                      step_trigger=lambda step: step == 0, video_length=1000)
    env.reset(seed=3)
    for action in range(20):
        env.step(action)
    frames = env.recorded_frames
    assert len(frames) == 20 and env.frames_per_sec == stakka.Env.metadata["render_fps"]
    assert all(frame.dtype == np.uint8 and frame.shape == (64, 96, 3) for frame in frames)
    assert np.array_equal(frames[-1], env.unwrapped.render())
    assert len({frame.tobytes() for frame in frames}) > 10, "the pictures change with the game"
    env.recording, env.recorded_frames = False, []  # nothing to write


def same_samples(make, draws, **kwargs):
    """The samples of a Gymnasium space and of its stand-in made alike and seeded alike."""
    ours, theirs = make(_spaces), make(gym.spaces)
    ours.seed(7)
    theirs.seed(7)
    for _ in range(draws):
        assert_same(ours.sample(**kwargs), theirs.sample(**kwargs))
    return ours, theirs


MASK = np.array([0, 1, 1, 0, 0, 1], dtype=np.int8)


@pytest.mark.parametrize("make, kwargs", [
    (lambda s: s.Discrete(6), {}),
    (lambda s: s.Discrete(6, start=3), {"mask": MASK}),
    (lambda s: s.Discrete(6), {"mask": np.zeros(6, dtype=np.int8)}),
    (lambda s: s.Discrete(6), {"probability": np.array([0.5, 0, 0.25, 0.25, 0, 0])}),
    (lambda s: s.MultiBinary((2, 3)), {}),
    (lambda s: s.MultiBinary(3), {"mask": np.array([2, 0, 1], dtype=np.int8)}),
    (lambda s: s.MultiDiscrete(np.full(3, 6)), {}),
    (lambda s: s.MultiDiscrete(np.full(3, 6)), {"mask": (MASK, MASK, np.ones(6, dtype=np.int8))}),
    (lambda s: s.Box(0, 1, (3, 4, 6), np.int8), {}),
    (lambda s: stakka._vector.batch_space(stakka._env.observation_space(), 3) if s is gym.spaces
     else _spaces.batch_space(_spaces.Dict({"board": _spaces.MultiBinary((4, 6)),
                                            "code": _spaces.Discrete(4096),
                                            "piece": _spaces.Discrete(5)}), 3), {}),
])
def test_stand_in_spaces_draw_gymnasiums_samples(make, kwargs):
    ours, theirs = same_samples(make, 50, **kwargs)
    assert repr(ours) == repr(theirs)
    assert ours.shape == theirs.shape and ours.dtype == theirs.dtype


def test_stand_in_dict_spaces_seed_their_parts_as_gymnasium_does():
    ours = _spaces.Dict({"b": _spaces.Discrete(9), "a": _spaces.MultiBinary(4)})
    theirs = gym.spaces.Dict({"b": gym.spaces.Discrete(9), "a": gym.spaces.MultiBinary(4)})
    assert list(ours.keys()) == list(theirs.keys()) == ["a", "b"]
    assert ours.seed(3) == theirs.seed(3)
    for _ in range(20):
        assert_same(ours.sample(), theirs.sample())


@pytest.mark.parametrize("space", [
    lambda s: s.Discrete(5), lambda s: s.Discrete(4096), lambda s: s.MultiBinary((4, 6)),
    lambda s: s.MultiDiscrete(np.full(3, 24)), lambda s: s.Box(0, 1, (2, 4, 6), np.int8),
])
def test_stand_in_spaces_hold_what_gymnasiums_hold(space):
    ours, theirs = space(_spaces), space(gym.spaces)
    candidates = [0, 4, 5, -1, 4095, 4096, np.int64(3), np.int8(3), np.uint64(3), np.float64(1.0),
                  True, "3", None, np.array(2), np.zeros((4, 6), np.int8), np.ones((4, 6), bool),
                  np.full((4, 6), 2, np.int8), np.zeros((4, 6), np.float32), [[0] * 6] * 4,
                  np.array([1, 2, 23]), np.array([1, 2, 24]), np.array([1.0, 2.0, 3.0]),
                  np.zeros((2, 4, 6), np.int8), np.zeros((2, 4, 6), np.int64), [0, 1, 2]]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # Gymnasium's Box warns as it casts a list
        for x in candidates:
            assert ours.contains(x) == theirs.contains(x), repr(x)
    assert ours == space(_spaces) and not ours == _spaces.Discrete(2)


@pytest.mark.parametrize("space, mask", [
    (lambda s: s.Discrete(6), np.ones(6, dtype=bool)),
    (lambda s: s.Discrete(6), np.ones(5, dtype=np.int8)),
    (lambda s: s.Discrete(6), [1, 1, 1, 1, 1, 1]),
    (lambda s: s.Discrete(6), np.full(6, 3, dtype=np.int8)),
    (lambda s: s.MultiDiscrete(np.full(2, 6)), np.ones((2, 6), dtype=np.int8)),
])
def test_stand_in_spaces_refuse_the_masks_gymnasium_refuses(space, mask):
    with pytest.raises(AssertionError):
        space(gym.spaces).sample(mask=mask)
    with pytest.raises(AssertionError):
        space(_spaces).sample(mask=mask)
    with pytest.raises(ValueError):
        space(_spaces).sample(mask=mask)
