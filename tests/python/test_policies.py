"""Any policy scored exactly: all_states gives every (code, piece) in each observation layout as
stakka.Env shows it, and evaluate_policy plays a function's (or an array's) choices and
probabilities the way Env plays them: the optimal policy given as a function scores the optimum,
uniform play over the legal actions the random rule, and clipped choices what the same choices
score when Env's own clipping rule is applied to them one by one."""

import numpy as np
import pytest

import stakka
from conftest import random_legal

from test_layouts import LAYOUTS, LAYOUT_IDS, expected_layout


def optimal_function(policy, layout):
    """The optimal policy as a function of a batch of observations in the layout."""
    def choose(batch):
        inner = batch["observation"] if layout.get("mask_in_observation") else batch
        if layout.get("observation") == "flat":
            width = (inner.shape[1] - stakka.PIECES) // 4
            bits = inner[:, 2 * width:4 * width].astype(np.int64)
            code = (bits << np.arange(2 * width)).sum(axis=1)
            piece = np.argmax(inner[:, 4 * width:], axis=1)
        else:
            code, piece = inner["code"], inner["piece"]
        chosen = policy[code, piece]
        return np.where(chosen < 0, 0, chosen)  # a code never reached: any action, clipped
    return choose


@pytest.mark.parametrize("width", [6, 7])
@pytest.mark.parametrize("layout", LAYOUTS, ids=LAYOUT_IDS)
def test_every_state_is_shown_as_env_shows_it(layout, width):
    states = stakka.all_states(width, **layout)
    assert states.code.shape == states.piece.shape == (4**width * 5,)
    assert states.action_mask.shape == (4**width * 5, 4 * width)
    env, rng = stakka.Env(width=width, **layout), np.random.default_rng(width)
    plain = stakka.Env(width=width)
    obs, info = env.reset(seed=1)
    reference, _ = plain.reset(seed=1)
    space = env.observation_space
    for step in range(200):
        i = int(reference["code"]) * 5 + int(reference["piece"])
        np.testing.assert_equal(_row(states.observation, i),
                                expected_layout(reference, info, layout))
        assert np.array_equal(states.action_mask[i], info["action_mask"])
        assert space.contains(_row(states.observation, i))
        action = random_legal(info, rng)
        obs, _, _, _, info = env.step(action)
        reference, _, _, _, _ = plain.step(action)


def _row(batch, i):
    if isinstance(batch, dict):
        return {key: _row(value, i) for key, value in batch.items()}
    value = batch[i]
    return value if np.ndim(value) else np.int64(value)


@pytest.mark.parametrize("layout", LAYOUTS, ids=LAYOUT_IDS)
def test_the_optimal_policy_as_a_function_scores_the_optimum(layout, solution):
    result = stakka.evaluate_policy(optimal_function(solution["policy"], layout), **layout)
    best = solution["optimal"]
    assert result["score"] == pytest.approx(best["score"], abs=best["score_error"] + 1e-9)
    assert result["optimal_score"] == pytest.approx(best["score"])
    assert result["over_optimum"] == pytest.approx(1.0)
    assert result["codes_reached"] == best["codes_reached"]
    assert result["illegal_states"] == 0, "the optimum is always legal (and -1 became 0, clipped)"


def test_uniform_legal_probabilities_score_the_random_rule(solution):
    def uniform(batch):
        return batch["action_mask"] / batch["action_mask"].sum(axis=1, keepdims=True)
    result = stakka.evaluate_policy(uniform, observation="flat", mask_in_observation=True,
                                    chunk=1000)
    assert result["score"] == pytest.approx(solution["random"]["score"], abs=1e-6)
    assert result["illegal_states"] == 0


def test_illegal_choices_are_played_as_env_plays_them():
    # Uniform over all 24 actions, most of them illegal somewhere: each action's probability goes
    # to the action Env's clipping plays for it, checked against Env's own rule state by state.
    states = stakka.all_states()
    expected = np.zeros((4096 * 5, 24))
    masks = [int(np.dot(mask.astype(np.int64), 1 << np.arange(24))) for mask in states.action_mask]
    for i, bits in enumerate(masks):
        for action in range(24):
            expected[i, stakka._stakka._playable(bits, action)] += 1 / 24
    want = stakka.evaluate(expected.reshape(4096, 5, 24))
    got = stakka.evaluate_policy(lambda batch: np.full((len(batch["code"]), 24), 1 / 24))
    assert got["score"] == pytest.approx(want["score"], abs=1e-9)
    assert got["illegal_states"] == 20480 - (states.action_mask.sum(axis=1) == 24).sum()
    with pytest.raises(ValueError, match="not a legal placement"):
        stakka.evaluate_policy(lambda batch: np.full((len(batch["code"]), 24), 1 / 24),
                               illegal_actions="raise")
    # The same with actions: always action 23 (rotation 3 at the right wall), clipped.
    chosen = np.array([stakka._stakka._playable(bits, 23) for bits in masks])
    want = stakka.evaluate(chosen.reshape(4096, 5))
    got = stakka.evaluate_policy(np.full((4096, 5), 23))
    assert got["score"] == pytest.approx(want["score"], abs=1e-9)
    with pytest.raises(ValueError, match="action 23 for code 0, piece 2, which is not a legal"):
        stakka.evaluate_policy(np.full((4096, 5), 23), illegal_actions="raise")


def test_a_wider_well_and_an_array_policy(solution):
    wide = stakka.optimum(width=7)
    result = stakka.evaluate_policy(np.where(wide["policy"] < 0, 0, wide["policy"]), width=7)
    assert result["score"] == pytest.approx(wide["optimal"]["score"], abs=1e-6)
    assert result["over_optimum"] == pytest.approx(1.0)


@pytest.mark.parametrize("policy, error, message", [
    (lambda batch: np.zeros(3, dtype=np.int64), ValueError, "one action, or a row"),
    (lambda batch: np.full(len(batch["code"]), 24), ValueError, r"actions lie in 0\.\.23"),
    (lambda batch: np.full(len(batch["code"]), -1), ValueError, r"actions lie in 0\.\.23"),
    (lambda batch: np.full((len(batch["code"]), 24), 0.5), ValueError, "sum to 12"),
    (lambda batch: np.full((len(batch["code"]), 24), np.nan), ValueError, "finite"),
    (lambda batch: np.full((len(batch["code"]), 23), 1 / 23), ValueError, r"\(states, 24\)"),
    (lambda batch: np.full(len(batch["code"]), "a"), TypeError, "integers"),
    (np.zeros((4096, 4), dtype=np.int64), ValueError, r"shape \(4096, 5\)"),
])
def test_bad_policies_are_refused_naming_what_is_wrong(policy, error, message):
    with pytest.raises(error, match=message):
        stakka.evaluate_policy(policy)


def test_bad_settings_are_refused():
    with pytest.raises(ValueError, match="illegal_actions"):
        stakka.evaluate_policy(np.zeros((4096, 5), dtype=np.int64), illegal_actions="mask")
    with pytest.raises(ValueError, match="width must be in 6..10"):
        stakka.all_states(width=11)
    with pytest.raises(ValueError, match="observation must be"):
        stakka.all_states(observation="image")
    with pytest.raises(ValueError, match="chunk must be at least 1"):
        stakka.evaluate_policy(lambda batch: 0, chunk=0)
