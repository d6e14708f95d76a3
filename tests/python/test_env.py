"""stakka.Env: the observation and its spaces, seeding, the action mask against the learning
player's candidates, the engine's landings against the exact transition table, and the time
limit."""

import numpy as np
import pytest

import stakka
from stakka import _stakka
from conftest import first_legal, random_legal


def code_of(board):
    bottom = np.asarray(board[2:], dtype=bool).reshape(-1)
    return int(sum(1 << k for k, cell in enumerate(bottom) if cell))


def test_reset_and_step_return_fresh_gymnasium_style_values():
    env = stakka.Env()
    obs, info = env.reset(seed=3)
    assert env.observation_space.contains(obs)
    assert env.action_space.n == 24
    rng = np.random.default_rng(0)
    kept = []
    for _ in range(300):
        result = env.step(random_legal(info, rng))
        assert len(result) == 5
        obs, reward, terminated, truncated, info = result
        assert obs["board"].dtype == np.bool_ and obs["board"].shape == (4, 6)
        assert isinstance(obs["code"], int) and isinstance(obs["piece"], int)
        assert obs["code"] == code_of(obs["board"])
        assert not obs["board"][:2].any(), "a landing leaves at most two rows"
        assert 0 <= obs["piece"] < 5
        assert info["action_mask"].dtype == np.bool_ and info["action_mask"].shape == (24,)
        assert isinstance(reward, float) and reward == -100.0 * info["rows"]
        assert terminated is False and truncated is False
        assert env.observation_space.contains(obs)
        kept.append((obs, info))
    # Every step hands out new objects, so kept observations stay as they were.
    kept[0][0]["board"][:] = True
    kept[0][1]["action_mask"][:] = False
    assert not kept[1][0]["board"][:2].any() and kept[1][1]["action_mask"].any()


def pieces_and_codes(env, seed, steps):
    obs, info = env.reset(seed=seed)
    seen = [(obs["piece"], obs["code"])]
    for _ in range(steps):
        obs, _, _, _, info = env.step(first_legal(info))
        seen.append((obs["piece"], obs["code"]))
    return seen


def test_same_seed_gives_the_same_game():
    a, b = stakka.Env(), stakka.Env()
    first = pieces_and_codes(a, 42, 500)
    assert pieces_and_codes(b, 42, 500) == first
    assert pieces_and_codes(a, 42, 500) == first, "reseeding an env that has played replays it"
    assert pieces_and_codes(b, 43, 500) != first
    # Without a seed, a reset continues from the last seed, deterministically.
    a.reset(seed=5)
    b.reset(seed=5)
    assert pieces_and_codes(a, None, 200) == pieces_and_codes(b, None, 200)


def test_action_mask_is_exactly_the_learning_players_candidates():
    env = stakka.Env()
    rng = np.random.default_rng(7)
    compared = set()
    for seed in range(4):
        obs, info = env.reset(seed=seed)
        for step in range(400):
            if step % 5 == 0:
                expected = sorted(_stakka._player_candidates(obs["board"], obs["piece"]))
                assert list(np.flatnonzero(info["action_mask"])) == expected, (obs, step)
                compared.add((obs["code"], obs["piece"]))
            obs, _, _, _, info = env.step(random_legal(info, rng))
    assert len(compared) > 200, "the sample should cover many boards"


def test_landings_follow_the_exact_transition_table(solution):
    env = stakka.Env()
    rng = np.random.default_rng(1)
    obs, info = env.reset(seed=9)
    for _ in range(3000):
        code, piece = obs["code"], obs["piece"]
        assert np.array_equal(info["action_mask"], solution["legal"][code, piece])
        action = random_legal(info, rng)
        obs, _, _, _, info = env.step(action)
        assert obs["code"] == solution["next"][code, piece, action]
        assert info["rows"] == solution["rows"][code, piece, action]


def test_the_ten_thousandth_landing_truncates_the_game():
    env = stakka.Env()
    obs, info = env.reset(seed=0)
    for landing in range(1, 10001):
        obs, _, terminated, truncated, info = env.step(0)
        assert not terminated
        assert truncated == (landing == 10000)
    with pytest.raises(ValueError, match="reset"):
        env.step(0)
    obs, info = env.reset()
    assert not obs["board"].any()
    _, _, _, truncated, _ = env.step(0)
    assert not truncated and env.landings == 1


def test_optimal_policy_removes_rows_at_the_computed_rate(solution):
    # Five seeded games of 10000 landings. One game's score varies with a standard deviation of
    # about 22 rows, so the mean of five lies within 40 rows (about four standard deviations) of
    # the exact expectation; the next best rule, fewest rows now, scores about 1907.
    env = stakka.Env()
    policy = solution["policy"]
    scores = []
    for seed in range(5):
        obs, info = env.reset(seed=1000 + seed)
        score, truncated = 0, False
        while not truncated:
            action = policy[obs["code"], obs["piece"]]
            assert action >= 0 and info["action_mask"][action]
            obs, _, _, truncated, info = env.step(action)
            score += info["rows"]
        scores.append(score)
    assert abs(np.mean(scores) - solution["optimal"]["score"]) < 40, scores


def test_render_draws_the_board():
    env = stakka.Env(render_mode="ansi")
    env.reset(seed=2)
    env.step(0)
    picture = env.render()
    assert picture.count("\n") == 4 and set(picture) <= {"#", ".", "\n"} and "#" in picture
    assert stakka.Env().render() is None
