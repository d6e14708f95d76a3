"""Environments of wider wells: Env(width=W) and VectorEnv(n, width=W) for W = 7 to 10 have boards
(4, W), codes of 2W bits and 4W actions, masks that are the exact table's candidates, landings that
follow that table, the batch's games those of Env with the same seeds, and the same clipping of
actions outside the mask as the built well; bad widths are refused."""

import copy
import csv
import os
import pickle
import subprocess

import numpy as np
import pytest

import stakka
from conftest import random_legal


@pytest.fixture(scope="module")
def seven():
    return stakka.optimum(width=7)


def code_of(board):
    bits = board[2:].ravel().astype(np.int64)
    return int(bits @ (1 << np.arange(bits.size)))


@pytest.mark.parametrize("width", [7, 8, 10])
def test_env_has_the_shapes_of_its_width_and_codes_its_bottom_rows(width):
    env = stakka.Env(width=width)
    assert env.width == width
    assert env.action_space.n == 4 * width
    assert env.observation_space["board"].shape == (4, width)
    assert env.observation_space["code"].n == 4 ** width
    obs, info = env.reset(seed=3)
    rng = np.random.default_rng(width)
    for _ in range(200):
        assert obs["board"].shape == (4, width) and info["action_mask"].shape == (4 * width,)
        assert obs["code"] == code_of(obs["board"]) and not obs["board"][:2].any()
        obs, reward, terminated, truncated, info = env.step(random_legal(info, rng))
        assert reward == -100.0 * info["rows"] and not terminated and not truncated


def test_masks_and_landings_follow_the_exact_table_of_seven_columns(seven):
    env = stakka.Env(width=7)
    obs, info = env.reset(seed=8)
    rng = np.random.default_rng(1)
    for _ in range(500):
        code, piece = obs["code"], obs["piece"]
        assert np.array_equal(info["action_mask"], seven["legal"][code, piece])
        action = random_legal(info, rng)
        obs, _, _, _, info = env.step(action)
        assert obs["code"] == seven["next"][code, piece, action]
        assert info["rows"] == seven["rows"][code, piece, action]


@pytest.mark.parametrize("width", [7, 10])
def test_game_i_of_a_wide_batch_is_the_env_seeded_with_seed_plus_i(width):
    actions_of_well = 4 * width
    vec = stakka.VectorEnv(5, threads=2, width=width)
    assert vec.single_action_space.n == actions_of_well
    assert vec.observation_space["board"].shape == (5, 4, width)
    envs = [stakka.Env(width=width) for _ in range(5)]
    obs, info = vec.reset(seed=40)
    singles = [env.reset(seed=40 + i) for i, env in enumerate(envs)]
    rng = np.random.default_rng(width)
    for _ in range(300):
        for i, (single_obs, single_info) in enumerate(singles):
            assert np.array_equal(obs["board"][i], single_obs["board"])
            assert obs["code"][i] == single_obs["code"] and obs["piece"][i] == single_obs["piece"]
            assert np.array_equal(info["action_mask"][i], single_info["action_mask"])
        # Any action, legal or not: the batch plays an illegal one at the nearest candidate
        # column of its rotation (the rightmost of two as near), which the single game then
        # plays as a legal action.
        actions = rng.integers(0, actions_of_well, size=5)
        obs, rewards, _, _, info = vec.step(actions)
        for i, env in enumerate(envs):
            played = int(actions[i])
            mask = singles[i][1]["action_mask"]
            assert info["illegal_action"][i] == (not mask[played])
            if not mask[played]:
                first = played // width * width
                columns = np.flatnonzero(mask[first:first + width])
                assert columns.size, "every rotation of these pieces fits somewhere"
                distance = np.abs(columns - played % width)
                played = first + int(columns[distance == distance.min()].max())
            single_obs, reward, _, _, single_info = env.step(played)
            assert rewards[i] == reward
            singles[i] = (single_obs, single_info)


@pytest.mark.parametrize("make", [
    lambda width: stakka.Env(width=width),
    lambda width: stakka.VectorEnv(2, width=width),
])
@pytest.mark.parametrize("width, error", [
    (3, ValueError), (5, ValueError), (11, ValueError), (7.0, TypeError), (True, TypeError),
    ("8", TypeError),
])
def test_a_width_outside_six_to_ten_is_refused(make, width, error):
    with pytest.raises(error, match="width"):
        make(width)


def test_actions_of_a_wide_env_are_checked_against_its_own_range():
    env = stakka.Env(width=9)
    env.reset(seed=1)
    with pytest.raises(ValueError, match="outside 0..35"):
        env.step(36)
    vec = stakka.VectorEnv(2, width=9)
    vec.reset(seed=1)
    with pytest.raises(ValueError, match="outside 0..35"):
        vec.step(np.array([0, 36]))


def test_a_wide_env_copies_and_draws_at_its_own_width():
    env = stakka.Env(render_mode="rgb_array", width=8)
    obs, info = env.reset(seed=5)
    for action in (3, 17, 30, 8):
        obs, *_, info = env.step(action)
    twins = (copy.deepcopy(env), pickle.loads(pickle.dumps(env)))
    after = env.step(31)[0]
    for twin in twins:
        assert twin.width == 8 and twin.action_space.n == 32
        twin_obs, _ = twin._observe()
        assert np.array_equal(twin_obs["board"], obs["board"]) and twin_obs["code"] == obs["code"]
        assert np.array_equal(twin.step(31)[0]["board"], after["board"])
    assert env.render().shape == (4 * 16, 8 * 16, 3)
    vec = stakka.VectorEnv(2, width=8, render_mode="rgb_array")
    vec.reset(seed=1)
    assert all(picture.shape == (64, 128, 3) for picture in vec.render())


def test_train_evaluates_on_another_width_as_the_program_does(tmp_path):
    program = os.environ.get("STAKKA_PROGRAM", "")
    if not program:
        pytest.skip("the stakka program is not built")
    ours = stakka.train(seed=6, explore_games=2, greedy_games=1, eval_games=2, eval_width=8)
    assert list(ours["phases"]) == ["explore", "explore", "greedy", "eval", "eval"]
    assert list(ours["games"]) == [1, 2, 3, 4, 5]
    result = subprocess.run([program, "train", "--seed", "6", "--explore-games", "2",
                             "--greedy-games", "1", "--eval-games", "2", "--eval-width", "8",
                             "--out", str(tmp_path / "run")], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    with open(tmp_path / "run" / "scores.csv") as scores:
        theirs = [int(row["score"]) for row in csv.DictReader(scores)]
    assert theirs == list(ours["scores"])
    with pytest.raises(ValueError, match="eval width"):
        stakka.train(seed=1, explore_games=0, greedy_games=0, eval_width=3)
