"""Every action of the action space can be stepped: one outside the mask plays the same rotation at
the nearest legal column, which the tests find from the mask themselves and hold against the
engine's own landing of that twin; Env(illegal_actions="raise") keeps the ValueError."""

import copy

import numpy as np
import pytest

import stakka
from conftest import assert_same, random_legal


def twin(mask, action):
    """The legal action of the same rotation whose column is nearest (the right one of a tie)."""
    rotation, column = divmod(action, 6)
    legal = [c for c in range(6) if mask[rotation * 6 + c]]
    return rotation * 6 + min(legal, key=lambda c: (abs(c - column), -c))


def test_an_illegal_action_lands_exactly_as_its_legal_twin(solution):
    env = stakka.Env()
    obs, info = env.reset(seed=31)
    rng = np.random.default_rng(31)
    tried = set()
    for _ in range(400):
        illegal = np.flatnonzero(info["action_mask"] == 0)
        for action in illegal:
            expected = twin(info["action_mask"], int(action))
            assert expected % 6 < action % 6, "a piece only ever sticks out past the right wall"
            clipped, legal = copy.deepcopy(env), copy.deepcopy(env)
            got = clipped.step(int(action))
            want = legal.step(expected)
            assert got[4].pop("illegal_action") is True and want[4].pop("illegal_action") is False
            assert_same(got, want)
            code, piece = obs["code"], obs["piece"]
            assert got[0]["code"] == solution["next"][code, piece, expected]
            assert got[4]["rows"] == solution["rows"][code, piece, expected]
            tried.add((int(piece), int(action)))
        obs, _, _, _, info = env.step(random_legal(info, rng))
    assert {piece for piece, _ in tried} == {1, 2, 3, 4}, "every piece but the single cell has some"


def test_the_rule_in_the_extension_matches_the_tests_own(solution):
    legal = solution["legal"]
    for code in range(0, 4096, 97):
        for piece in range(5):
            mask = legal[code, piece]
            bits = int(sum(1 << a for a in np.flatnonzero(mask)))
            for action in range(24):
                assert stakka._stakka._playable(bits, action) == twin(mask, action)


def test_raise_keeps_the_error_and_leaves_the_game_as_it_was():
    env = stakka.Env(illegal_actions="raise")
    obs, info = env.reset(seed=1)
    while info["action_mask"].all():  # a single cell fits everywhere: wait for another piece
        obs, _, _, _, info = env.step(0)
    landings = env.landings
    illegal = int(np.flatnonzero(info["action_mask"] == 0)[0])
    with pytest.raises(ValueError,
                       match=f"action {illegal} is not a legal placement of piece {obs['piece']}"):
        env.step(illegal)
    assert env.landings == landings
    _, _, _, _, info = env.step(np.int64(np.flatnonzero(info["action_mask"])[0]))
    assert env.landings == landings + 1 and info["illegal_action"] is False


@pytest.mark.parametrize("raising", [False, True])
def test_vector_env_follows_the_same_rule(raising):
    rule = "raise" if raising else "clip"
    vec = stakka.VectorEnv(4, seed=8, threads=2, illegal_actions=rule)
    singles = [stakka.Env(illegal_actions=rule) for _ in range(4)]
    _, info = vec.reset()
    for i, env in enumerate(singles):
        env.reset(seed=8 + i)
    rng = np.random.default_rng(8)
    clipped = 0
    for _ in range(200):
        actions = rng.integers(0, 24, size=4)
        illegal = info["action_mask"][np.arange(4), actions] == 0
        if raising and illegal.any():
            game = int(np.flatnonzero(illegal)[0])
            with pytest.raises(ValueError,
                               match=f"game {game}: action {actions[game]} is not a legal"):
                vec.step(actions)
            actions = np.where(illegal, 0, actions)
        obs, reward, _, _, info = vec.step(actions)
        clipped += int(info["illegal_action"].sum())
        for i, env in enumerate(singles):
            single, single_reward, _, _, single_info = env.step(int(actions[i]))
            assert obs["code"][i] == single["code"] and reward[i] == single_reward
            assert info["illegal_action"][i] == single_info["illegal_action"]
    assert (clipped == 0) == raising
