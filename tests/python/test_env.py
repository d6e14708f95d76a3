"""stakka.Env: the observation and its spaces, seeding, the action mask against the learning
player's candidates, the engine's landings against the exact transition table, the time limit
and the pictures."""

import numpy as np
import pytest

import stakka
from stakka import _stakka
from conftest import first_legal, random_legal


def code_of(board):
    bottom = np.asarray(board[2:], dtype=bool).reshape(-1)
    return int(sum(1 << k for k, cell in enumerate(bottom) if cell))


def test_reset_and_step_return_values_of_exactly_their_spaces_dtypes():
    env = stakka.Env()
    obs, info = env.reset(seed=3)
    assert env.observation_space.contains(obs) and env.action_space.n == 24
    rng = np.random.default_rng(0)
    kept = []
    for _ in range(300):
        result = env.step(random_legal(info, rng))
        assert len(result) == 5
        obs, reward, terminated, truncated, info = result
        assert env.observation_space.contains(obs)
        assert obs["board"].dtype == np.int8 and obs["board"].shape == (4, 6)
        assert type(obs["code"]) is np.int64 and type(obs["piece"]) is np.int64
        assert obs["code"] == code_of(obs["board"])
        assert not obs["board"][:2].any(), "a landing leaves at most two rows"
        assert info["action_mask"].dtype == np.int8 and info["action_mask"].shape == (24,)
        assert set(np.unique(info["action_mask"])) <= {0, 1}
        assert type(reward) is float and reward == -100.0 * info["rows"]
        assert terminated is False and truncated is False and info["illegal_action"] is False
        kept.append((obs, info))
    # Every step hands out new objects, so kept observations stay as they were.
    kept[0][0]["board"][:] = 1
    kept[0][1]["action_mask"][:] = 0
    assert not kept[1][0]["board"][:2].any() and kept[1][1]["action_mask"].any()


def test_the_action_space_samples_legal_actions_through_the_mask():
    env = stakka.Env()
    obs, info = env.reset(seed=4)
    env.action_space.seed(4)
    for _ in range(300):
        action = env.action_space.sample(mask=info["action_mask"])
        assert info["action_mask"][action] == 1
        obs, _, _, _, info = env.step(action)
        assert info["illegal_action"] is False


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
    # The constructor's seed is the first reset's.
    assert pieces_and_codes(stakka.Env(seed=42), None, 500) == first


@pytest.mark.parametrize("seed, same_as", [
    (np.int64(42), 42), (np.uint64(42), 42), (np.int8(42), 42),
    (2**64, None), (10**30, None), (np.uint64(2**64 - 1), 2**64 - 1),
])
def test_any_non_negative_integer_seeds_the_game_and_np_random(seed, same_as):
    env = stakka.Env()
    games = pieces_and_codes(env, seed, 300)
    assert env.np_random_seed == int(seed), "np_random_seed reports the seed as given"
    assert type(env.np_random_seed) is int
    assert pieces_and_codes(stakka.Env(), seed, 300) == games
    if same_as is not None:
        assert pieces_and_codes(stakka.Env(), same_as, 300) == games
    else:
        assert pieces_and_codes(stakka.Env(), int(seed) + 1, 300) != games
        assert pieces_and_codes(stakka.Env(), int(seed) % 2**64, 300) != games, \
            "hashed, not wrapped"
    assert np.array_equal(env.np_random.integers(1000, size=5),
                          np.random.default_rng(int(seed)).integers(1000, size=5)), \
        "np_random is seeded with the seed itself, as Gymnasium seeds it"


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
        assert np.array_equal(info["action_mask"], solution["legal"][code, piece].astype(np.int8))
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


def test_render_draws_the_board_as_text_or_as_a_picture():
    text, picture = stakka.Env(render_mode="ansi"), stakka.Env(render_mode="rgb_array")
    for env in (text, picture):
        env.reset(seed=2)
        while env._observe()[0]["piece"] == 0:  # a piece of more than one cell, for the picture
            env.step(0)
        obs, *_ = env.step(5)
    board = text.render()
    assert board.count("\n") == 4 and set(board) <= {"#", ".", "\n"} and "#" in board
    assert ([[cell == "#" for cell in row] for row in board.splitlines()]
            == obs["board"].astype(bool).tolist())

    image = picture.render()
    assert image.dtype == np.uint8 and image.shape == (64, 96, 3)
    centres = image[8::16, 8::16]  # one pixel in the middle of every cell, (4, 6, 3)
    colours = {tuple(c) for c in centres.reshape(-1, 3)}
    filled = obs["board"].astype(bool)
    falling = np.zeros((4, 6), dtype=bool)
    falling[:2, :2] = _stakka._piece_cells()[obs["piece"]].astype(bool)
    assert falling.any() and filled.any() and not (falling & filled).any()
    for mask in (filled, falling, ~filled & ~falling):
        assert len({tuple(c) for c in centres[mask]}) == 1, "one colour for each kind of cell"
    assert len(colours) == 3, "empty cells, filled cells and the falling piece differ"
    assert stakka.Env().render() is None


@pytest.mark.parametrize("render_mode", ["human", "rgb", ""])
def test_unknown_render_modes_are_refused(render_mode):
    with pytest.raises(ValueError, match="render_mode"):
        stakka.Env(render_mode=render_mode)
