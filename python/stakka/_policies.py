"""Any policy scored exactly: every state of the game as one batch of observations, and a policy
given as a function of such a batch (a network's forward pass) or as an array, played the way
stakka.Env plays its choices and scored through the exact solver.

After every landing the stack stands at most two rows high, so a state is a board code (its bottom
two rows) and the falling piece: 4**width x 5 of them, 20480 on the built well.
"""

from __future__ import annotations

import functools
from collections.abc import Callable
from typing import Any, NamedTuple, Union, cast

import numpy as np
import numpy.typing as npt

from . import _stakka
from ._analysis import Evaluation, _checked_solver, _integer, evaluate, optimum
from ._env import HEIGHT, ILLEGAL_ACTIONS, PIECES, env_settings

Policy = Union[Callable[[Any], Any], npt.ArrayLike]
CHUNK = 65536  # states a policy function is called on at once, at most


class States(NamedTuple):
    """Every (board code, piece) of a well, state i being code i // 5 and piece i % 5."""
    observation: Any  # the batch in the chosen layout, one entry per state
    action_mask: npt.NDArray[np.int8]  # (states, 4 * width), 1 for a legal action
    code: npt.NDArray[np.int64]
    piece: npt.NDArray[np.int64]


class PolicyEvaluation(Evaluation):
    """What evaluate_policy returns: evaluate's figures, the optimum's score, the score over it
    and the number of states whose choice was not a legal action."""

    optimal_score: float
    over_optimum: float
    illegal_states: int


@functools.lru_cache(maxsize=2)
def _placements(width: int) -> dict[str, npt.NDArray[Any]]:
    # Kept for the last widths asked for: about 1 MB at six columns, 420 MB at ten.
    return _stakka._placements(width)


def all_states(width: int = 6, observation: str = "dict",
               mask_in_observation: bool = False) -> States:
    """Every state of a well `width` columns wide (6 to 10) as one batch, in the observation layout
    of stakka.Env(width=width, observation=observation, mask_in_observation=...): the dict of
    "board" (states, 4, width), "code" and "piece", or the flat int8 rows (states, 4 * width + 5),
    either inside {"observation": ..., "action_mask": ...}. Returns States: that batch, the action
    masks (int8, states x 4 * width) and each state's code and piece; state i is code i // 5 and
    piece i % 5, so arrays over the states reshape to (4**width, 5). Ten columns give 5.2 million
    states (about 450 MB in the flat layout with its masks)."""
    width = _integer(width, "width", 6, 10)
    settings = env_settings(observation, mask_in_observation, 1.0, 1)
    codes = 4**width
    code = np.repeat(np.arange(codes, dtype=np.int64), PIECES)
    piece = np.tile(np.arange(PIECES, dtype=np.int64), codes)
    # Bit k of a code is cell 2 * width + k: the bottom two rows, row by row; the rest is empty.
    cells = np.zeros((code.size, HEIGHT * width), dtype=np.int8)
    bits = 2 * width
    cells[:, HEIGHT * width - bits:] = (code[:, None] >> np.arange(bits)) & 1
    mask = _placements(width)["legal"].reshape(code.size, -1).astype(np.int8)
    batch: Any
    if settings.observation == "flat":
        batch = np.concatenate([cells, np.eye(PIECES, dtype=np.int8)[piece]], axis=1)
    else:
        batch = {"board": cells.reshape(-1, HEIGHT, width), "code": code, "piece": piece}
    if settings.mask_in_observation:
        batch = {"observation": batch, "action_mask": mask.copy()}
    return States(batch, mask, code, piece)


def _part(batch: Any, start: int, stop: int) -> Any:
    if isinstance(batch, dict):
        return {key: _part(value, start, stop) for key, value in batch.items()}
    return batch[start:stop]


def _as_array(result: Any) -> npt.NDArray[Any]:
    # A torch tensor (or another array library's) as numpy, detached from its graph.
    if hasattr(result, "detach"):
        result = result.detach()
    if hasattr(result, "cpu"):
        result = result.cpu()
    return np.asarray(result)


def _choices(policy: Policy, states: States, chunk: int) -> npt.NDArray[Any]:
    """The policy's choice for every state: an array of actions (states,) or of probabilities
    (states, actions)."""
    count = states.code.size
    if not callable(policy):
        given = np.asarray(policy)
        if given.shape[:2] != (count // PIECES, PIECES):
            raise ValueError(f"a policy array has shape ({count // PIECES}, {PIECES}) of actions "
                             f"or ({count // PIECES}, {PIECES}, actions) of probabilities, got "
                             f"{given.shape}")
        return given.reshape(count, *given.shape[2:])
    parts = []
    for start in range(0, count, chunk):
        stop = min(start + chunk, count)
        part = _as_array(policy(_part(states.observation, start, stop)))
        if part.shape[:1] != (stop - start,):
            raise ValueError(f"the policy returned shape {part.shape} for {stop - start} states; "
                             f"it returns one action, or a row of probabilities, per state")
        parts.append(part)
    return np.concatenate(parts)


def _played_policy(choices: npt.NDArray[Any], width: int, illegal_actions: str
                   ) -> tuple[npt.NDArray[Any], int]:
    """The policy as stakka.evaluate takes it, each choice played as stakka.Env plays it, and the
    number of states whose choice (or part of whose probability) was not a legal action."""
    actions = 4 * width
    tables = _placements(width)
    legal = tables["legal"].reshape(-1, actions)
    played = tables["played"].reshape(-1, actions).astype(np.int64)
    count = legal.shape[0]
    codes = count // PIECES
    if choices.ndim == 1:
        if choices.dtype == np.bool_ or choices.dtype.kind not in "iu":
            raise TypeError(f"a policy's actions are integers, not of dtype {choices.dtype}")
        chosen = choices.astype(np.int64)
        outside = np.flatnonzero((chosen < 0) | (chosen >= actions))
        if outside.size:
            i = int(outside[0])
            raise ValueError(f"the policy chose action {chosen[i]} for code {i // PIECES}, piece "
                             f"{i % PIECES}: actions lie in 0..{actions - 1}")
        rows = np.arange(count)
        illegal = np.flatnonzero(~legal[rows, chosen])
        if illegal.size and illegal_actions == "raise":
            i = int(illegal[0])
            raise ValueError(f"the policy chose action {chosen[i]} for code {i // PIECES}, piece "
                             f"{i % PIECES}, which is not a legal placement; legal actions: "
                             f"{np.flatnonzero(legal[i]).tolist()}")
        return played[rows, chosen].reshape(codes, PIECES), int(illegal.size)
    if choices.ndim != 2 or choices.shape[1] != actions:
        raise ValueError(f"a policy's probabilities have shape (states, {actions}), got "
                         f"{choices.shape}")
    if choices.dtype.kind not in "fiu" or choices.dtype == np.bool_:
        raise TypeError(f"a policy's probabilities are numbers, not of dtype {choices.dtype}")
    weights = choices.astype(np.float64)
    if not np.isfinite(weights).all() or (weights < 0).any():
        raise ValueError("a policy's probabilities are finite and not negative")
    totals = weights.sum(axis=1)
    bad = np.flatnonzero(np.abs(totals - 1.0) > 1e-6)
    if bad.size:
        i = int(bad[0])
        raise ValueError(f"the policy's probabilities of code {i // PIECES}, piece {i % PIECES} "
                         f"sum to {totals[i]}, not 1")
    weights /= totals[:, None]
    off = (weights > 0) & ~legal
    off_states = int(off.any(axis=1).sum())
    if off_states and illegal_actions == "raise":
        i = int(np.flatnonzero(off.any(axis=1))[0])
        raise ValueError(f"the policy gives probability to action "
                         f"{int(np.flatnonzero(off[i])[0])} for code {i // PIECES}, piece "
                         f"{i % PIECES}, which is not a legal placement")
    # Each action's probability goes to the action Env plays for it (itself where it is legal).
    moved = np.zeros_like(weights)
    rows = np.arange(count)
    for action in range(actions):
        moved[rows, played[:, action]] += weights[:, action]
    return moved.reshape(codes, PIECES, actions), off_states


@functools.lru_cache(maxsize=4)
def _optimal_score(width: int, tolerance: float, horizon: int) -> float:
    return float(optimum(tolerance, horizon, width)["optimal"]["score"])


def evaluate_policy(policy: Policy, width: int = 6, *, observation: str = "dict",
                    mask_in_observation: bool = False, illegal_actions: str = "clip",
                    chunk: int = CHUNK, tolerance: float = 1e-9,
                    horizon: int = _stakka.LANDINGS) -> PolicyEvaluation:
    """Scores a policy exactly on a well `width` columns wide, as stakka.Env would play it.

    policy is a function called on batches of at most `chunk` states of all_states(width,
    observation, mask_in_observation).observation (a network's forward pass: a torch tensor it
    returns is read as numpy), returning per state either an integer action or a row of
    probabilities over the 4 * width actions; or an array over (code, piece) of actions
    (4**width, 5) or probabilities (4**width, 5, 4 * width). Each choice is played as stakka.Env
    plays it: an action outside the state's mask plays the same rotation at the nearest legal
    column (illegal_actions="clip"), or raises ValueError ("raise"); a probability on such an
    action goes to the action played for it.

    Returns the figures of stakka.evaluate (rows_per_landing, score: the expected rows of a game of
    `horizon` landings from the empty well, their error bounds, iterations, converged,
    codes_reached, reachable), "optimal_score" (stakka.optimum's), "over_optimum" (score over it)
    and "illegal_states" (the states whose choice was not legal, all of them, reached or not).
    """
    width = _integer(width, "width", 6, 10)
    chunk = _integer(chunk, "chunk", 1)
    tolerance, horizon = _checked_solver(tolerance, horizon)
    if illegal_actions not in ILLEGAL_ACTIONS:
        raise ValueError(f"illegal_actions must be 'clip' or 'raise', not {illegal_actions!r}")
    if callable(policy):
        states = all_states(width, observation, mask_in_observation)
    else:
        count = 4**width * PIECES
        states = States(None, np.zeros((0, 0), np.int8), np.zeros(count, np.int64),
                        np.zeros(count, np.int64))
    played, illegal = _played_policy(_choices(policy, states, chunk), width, illegal_actions)
    figures = evaluate(played, tolerance, horizon, width)
    best = _optimal_score(width, tolerance, horizon)
    result = cast(PolicyEvaluation, dict(figures))
    result["optimal_score"] = best
    result["over_optimum"] = figures["score"] / best
    result["illegal_states"] = illegal
    return result
