"""The settings a deep-learning user makes an environment with: the observation's layout (the dict,
a flat int8 row of the board's cells and the one-hot piece, either with the action mask inside),
the reward scale and the landings of a game. Each is held against the default game played with the
same seed and actions, through Gymnasium's checker, and VectorEnv against the same games played one
by one (Gymnasium's SyncVectorEnv when it is importable) in both autoreset modes."""

import math
import pickle

import numpy as np
import pytest

import stakka
from conftest import GYMNASIUM, SerialGames, assert_same, needs_gymnasium, random_legal

LAYOUTS = [dict(observation="dict"), dict(observation="flat"),
           dict(observation="flat", mask_in_observation=True),
           dict(observation="dict", mask_in_observation=True)]
LAYOUT_IDS = ["dict", "flat", "flat+mask", "dict+mask"]


def expected_layout(obs, info, settings):
    """The observation in the settings' layout, made from the default dict observation."""
    one_hot = np.eye(stakka.PIECES, dtype=np.int8)[obs["piece"]]
    flat = np.concatenate([obs["board"].ravel(), one_hot])
    layout = flat if settings.get("observation") == "flat" else obs
    if settings.get("mask_in_observation"):
        return {"observation": layout, "action_mask": info["action_mask"].copy()}
    return layout


@pytest.mark.parametrize("width", [6, 8])
@pytest.mark.parametrize("settings", LAYOUTS, ids=LAYOUT_IDS)
def test_each_layout_holds_the_default_games_state(settings, width):
    env, plain = stakka.Env(width=width, **settings), stakka.Env(width=width)
    rng = np.random.default_rng(width)
    obs, info = env.reset(seed=3)
    reference, reference_info = plain.reset(seed=3)
    for step in range(300):
        assert_same(obs, expected_layout(reference, reference_info, settings), f"step {step}")
        assert env.observation_space.contains(obs)
        assert_same(info, reference_info, f"step {step}")
        action = random_legal(info, rng) if step % 5 else int(rng.integers(4 * width))
        obs, reward, _, _, info = env.step(action)
        reference, reference_reward, _, _, reference_info = plain.step(action)
        assert reward == reference_reward
    if settings.get("observation") == "flat":
        space = env.observation_space["observation"] if settings.get("mask_in_observation") \
            else env.observation_space
        assert space.shape == (4 * width + 5,) and space.dtype == np.int8
    assert env.render_mode is None and stakka.Env(render_mode="ansi", **settings).reset(seed=1)


@needs_gymnasium
@pytest.mark.parametrize("settings", LAYOUTS, ids=LAYOUT_IDS)
def test_gymnasiums_checker_passes_for_each_layout(settings):
    import warnings
    from gymnasium.utils.env_checker import check_env
    for seed in range(5):
        env = GYMNASIUM.make("stakka/Stakka-v0", reward_scale=0.01, max_landings=50,
                             **settings).unwrapped
        env.action_space.seed(seed)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            check_env(env)


@pytest.mark.parametrize("mode", ["NEXT_STEP", "SAME_STEP"])
@pytest.mark.parametrize("settings", LAYOUTS, ids=LAYOUT_IDS)
def test_vector_env_plays_the_single_games_with_the_same_settings(settings, mode):
    # Games of 40 landings, rewards scaled, over 130 steps: every game ends three times.
    mode = getattr(stakka.AutoresetMode, mode)
    every = dict(settings, reward_scale=0.01, max_landings=40)
    n = 5
    vec = stakka.VectorEnv(n, autoreset_mode=mode, **every)
    if GYMNASIUM is not None:
        ref = GYMNASIUM.vector.SyncVectorEnv([lambda: stakka.Env(**every)] * n, autoreset_mode=mode)
        assert vec.single_observation_space == ref.single_observation_space
        assert vec.observation_space == ref.observation_space
    else:
        ref = SerialGames(n, mode, **every)
    assert_same(vec.reset(seed=20), ref.reset(seed=20), "reset")
    rng = np.random.default_rng(1)
    ended = 0
    for step in range(130):
        actions = rng.integers(4 * stakka.WIDTH, size=n)
        got, want = vec.step(actions), ref.step(actions)
        assert_same(got, want, f"step {step}")
        assert vec.observation_space.contains(got[0])
        ended += int(got[3].sum())
    assert ended == 3 * n
    for name in ("observation", "mask_in_observation", "reward_scale", "max_landings", "width"):
        assert vec.get_attr(name) == tuple(ref.get_attr(name) if GYMNASIUM is not None
                                           else [getattr(env, name) for env in ref.envs]), name
    mask = np.array([True, False, True, False, False])
    assert_same(vec.reset(seed=[1, 2, 3, 4, 5], options={"reset_mask": mask}),
                ref.reset(seed=[1, 2, 3, 4, 5], options={"reset_mask": mask}), "partial reset")


def test_reward_scale_and_max_landings_against_the_default_game():
    scaled = stakka.Env(reward_scale=0.01, max_landings=25)
    plain = stakka.Env()
    rng = np.random.default_rng(4)
    for game in range(3):
        obs, info = scaled.reset(seed=game)
        assert_same((obs, info), plain.reset(seed=game))
        for landing in range(1, 26):
            action = random_legal(info, rng)
            obs, reward, terminated, truncated, info = scaled.step(action)
            want_obs, want_reward, _, want_truncated, want_info = plain.step(action)
            assert reward == want_reward * 0.01 and reward == -info["rows"]
            assert truncated == (landing == 25) and not want_truncated and not terminated
            assert_same((obs, info), (want_obs, want_info))
        assert scaled.landings == 25
        with pytest.raises(ValueError, match="game is over"):
            scaled.step(0)
    # A copy keeps the settings and the game.
    scaled.reset(seed=7)
    scaled.step(random_legal(scaled._observe()[1], rng))
    twin = pickle.loads(pickle.dumps(scaled))
    assert (twin.reward_scale, twin.max_landings) == (0.01, 25)
    assert twin.landings == 1
    assert_same(twin.step(3), scaled.step(3))
    # The whole game of the default settings: truncated at the 10000th landing, as before.
    long = stakka.VectorEnv(2, reward_scale=0.5, max_landings=10000)
    unscaled = stakka.VectorEnv(2)
    (_, info), _ = long.reset(seed=0), unscaled.reset(seed=0)
    for landing in range(1, 10001):
        actions = np.argmax(info["action_mask"], axis=1)
        _, reward, _, truncated, info = long.step(actions)
        _, want, _, want_truncated, _ = unscaled.step(actions)
        assert np.array_equal(reward, 0.5 * want) and np.array_equal(truncated, want_truncated)
    assert truncated.all()


BAD_SETTINGS = [
    (dict(observation="pixels"), ValueError, "observation must be 'dict' or 'flat'"),
    (dict(observation=1), TypeError, "observation must be"),
    (dict(mask_in_observation=1), TypeError, "mask_in_observation must be True or False"),
    (dict(reward_scale=0), ValueError, "positive finite"),
    (dict(reward_scale=-1.0), ValueError, "positive finite"),
    (dict(reward_scale=math.nan), ValueError, "positive finite"),
    (dict(reward_scale=math.inf), ValueError, "positive finite"),
    (dict(reward_scale="0.01"), TypeError, "reward_scale must be a number"),
    (dict(max_landings=0), ValueError, r"max_landings must be in 1\.\.10000"),
    (dict(max_landings=10001), ValueError, r"max_landings must be in 1\.\.10000"),
    (dict(max_landings=2.5), TypeError, "max_landings must be an integer"),
]


@pytest.mark.parametrize("settings, error, message", BAD_SETTINGS)
def test_bad_settings_are_refused_by_both_environments(settings, error, message):
    with pytest.raises(error, match=message):
        stakka.Env(**settings)
    with pytest.raises(error, match=message):
        stakka.VectorEnv(2, **settings)


def test_max_episode_steps_is_max_landings_by_gymnasiums_name():
    assert stakka.VectorEnv(2, max_episode_steps=30).max_landings == 30
    assert stakka.VectorEnv(2, max_episode_steps=30, max_landings=30).max_landings == 30
    with pytest.raises(ValueError, match="same limit"):
        stakka.VectorEnv(2, max_episode_steps=30, max_landings=40)


@needs_gymnasium
@pytest.mark.parametrize("mode", ["NEXT_STEP", "SAME_STEP", "DISABLED"])
def test_make_vec_passes_its_keywords_to_the_vector_entry_point(mode):
    mode = getattr(stakka.AutoresetMode, mode)
    vec = GYMNASIUM.make_vec("stakka/Stakka-v0", num_envs=3,
                             vectorization_mode="vector_entry_point", max_episode_steps=12,
                             autoreset_mode=mode.value, observation="flat", reward_scale=0.01)
    assert isinstance(vec, stakka.VectorEnv)
    assert (vec.max_landings, vec.autoreset_mode, vec.reward_scale) == (12, mode, 0.01)
    obs, info = vec.reset(seed=0)
    assert obs.shape == (3, 29) and obs.dtype == np.int8
    for landing in range(1, 13):
        obs, _, _, truncated, info = vec.step(np.argmax(info["action_mask"], axis=1))
    assert truncated.all()
    single = GYMNASIUM.make("stakka/Stakka-v0", observation="flat", max_landings=12)
    assert single.observation_space == vec.single_observation_space
