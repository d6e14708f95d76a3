"""The project's learning player and the exact solution of the game, from Python."""

from __future__ import annotations

import numbers
import os
import tempfile
from typing import TYPE_CHECKING, Optional, TypedDict, Union, cast

import numpy as np
import numpy.typing as npt

from . import _stakka

if TYPE_CHECKING:
    from typing_extensions import NotRequired

# A path as os.fspath takes it.
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class PolicyFigures(TypedDict):
    """The exact figures of one policy from the empty well: its long-run rows per landing and the
    expected rows of a game of the horizon's landings, each with its error bound, the solver's
    iterations, whether it converged, and how many board codes the policy reaches."""

    rows_per_landing: float
    rows_per_landing_error: float
    score: float
    score_error: float
    iterations: int
    converged: bool
    codes_reached: int


class OptimalFigures(PolicyFigures):
    """The optimal stationary policy's figures, and the best that play aware of the game's end
    could reach (a little lower)."""

    end_aware_score: float
    end_aware_score_error: float


class Evaluation(PolicyFigures):
    """What evaluate and evaluate_table return: the policy's figures and the codes it reaches."""

    reachable: npt.NDArray[np.int64]


class Optimum(TypedDict):
    """What optimum returns (see there)."""

    width: int
    codes: int
    pieces: int
    placements: int
    reachable_codes: int
    horizon: int
    tolerance: float
    optimal: OptimalFigures
    myopic: PolicyFigures
    random: PolicyFigures
    next: npt.NDArray[np.int32]
    rows: npt.NDArray[np.int8]
    legal: npt.NDArray[np.bool_]
    policy: npt.NDArray[np.int64]
    values: npt.NDArray[np.float64]


class Training(TypedDict):
    """What train returns (see there); "table" only with save_table=True."""

    seed: int
    games: npt.NDArray[np.int64]
    scores: npt.NDArray[np.int64]
    phases: npt.NDArray[np.str_]
    table: NotRequired[npt.NDArray[np.float64]]


def optimum(tolerance: float = 1e-9, horizon: int = _stakka.LANDINGS,
            width: int = 6) -> Optimum:
    """Solves the game of a well `width` columns wide (6 to 10) exactly, as `stakka optimum
    --width` does.

    Returns a dict with the report's figures, "optimal", "myopic" and "random" (each a dict with
    rows_per_landing, its error bound, score: the expected rows of a game of `horizon` landings
    from an empty well, its error bound, iterations, converged, codes_reached: the codes that
    policy reaches). "optimal" is the returned stationary policy, and its score is what that policy
    scores; "end_aware_score" (and its error bound) beside it is the best that play aware of the
    game's end could reach, a little lower.
    "width", "reachable_codes", and arrays over (board code, piece, action), 4**width codes and
    4 * width actions (rotation * width + column): "next" (int32, the code the landing leaves, -1
    where the action is not legal), "rows" (int8, rows it removes), "legal"; "policy", shape
    (4**width, 5), the optimal action of every code and piece (-1 where the code cannot be reached
    from the empty well); "values", the relative value of every code under that policy. Ten
    columns take about 20 s and 3.1 GB.
    """
    tolerance, horizon = _checked_solver(tolerance, horizon)
    width = _integer(width, "width", 6, 10)
    return cast(Optimum, _stakka._optimum(tolerance, horizon, width))


def _checked_solver(tolerance: object, horizon: object) -> tuple[float, int]:
    if isinstance(tolerance, bool) or not isinstance(tolerance, numbers.Real):
        raise TypeError(f"tolerance must be a number, not {type(tolerance).__name__}")
    if isinstance(horizon, bool) or not isinstance(horizon, numbers.Integral):
        raise TypeError(f"horizon must be an integer, not {type(horizon).__name__}")
    real, whole = float(tolerance), int(horizon)
    if not real > 0:
        raise ValueError(f"tolerance must be positive, got {tolerance}")
    if not 1 <= whole <= 2**31 - 1:
        raise ValueError(f"horizon must be in 1..{2**31 - 1}, got {horizon}")
    return real, whole


def evaluate(policy: npt.ArrayLike, tolerance: float = 1e-9, horizon: int = _stakka.LANDINGS,
             width: int = 6) -> Evaluation:
    """Evaluates a stationary policy exactly, through the transition table of `stakka optimum
    --width`, on a well of `width` columns (6 to 10).

    policy is either deterministic, an integer array of shape (4**width, 5) holding the action
    (rotation * width + column) of every (board code, piece), -1 for a pair the policy never
    meets, or stochastic, a float array of shape (4**width, 5, 4 * width) holding the probability
    of every action, a row of zeros for a pair it never meets: (4096, 5) and (4096, 5, 24) on the
    built well. Every pair the policy reaches from the empty well must be decided, with its
    probability on legal actions only (summing to 1, within the rounding of its float type: a
    float32 row may miss 1 by float32's epsilon per entry). Returns the figures that optimum() gives
    per policy (rows_per_landing, score of a game of `horizon` landings from the empty well, their
    error bounds, iterations, converged, codes_reached) and "reachable", the codes it reaches.
    stakka.evaluate(stakka.optimum(width=w)["policy"], width=w) gives optimum(width=w)["optimal"].
    The transition table of each width is built once per process (about 1.6 GB at 10 columns,
    kept); the GIL is released while it is built and while the solver runs.
    """
    tolerance, horizon = _checked_solver(tolerance, horizon)
    width = _integer(width, "width", 6, 10)
    array = np.asarray(policy)
    if array.dtype == np.bool_ or array.dtype.kind not in "iuf":
        raise TypeError(f"policy must be an array of integers (actions) or floats "
                        f"(probabilities), not of dtype {array.dtype}")
    codes, pieces, actions = 4**width, _stakka.PIECES, 4 * width
    if array.dtype.kind in "iu":
        if array.shape != (codes, pieces):
            raise ValueError(f"a policy of actions on {width} columns has shape "
                             f"({codes}, {pieces}), got {array.shape}")
        if ((array < -1) | (array >= actions)).any():
            raise ValueError(f"actions lie in 0..{actions - 1}, or -1 for a pair left open")
        return cast(Evaluation,
                    _stakka._evaluate(array.astype(np.int64), False, tolerance, horizon, width))
    if array.shape != (codes, pieces, actions):
        raise ValueError(f"a policy of probabilities on {width} columns has shape "
                         f"({codes}, {pieces}, {actions}), got {array.shape}")
    # In its own float type: the engine allows each entry the rounding of that type.
    return cast(Evaluation, _stakka._evaluate(array, True, tolerance, horizon, width))


def evaluate_table(table: npt.ArrayLike, tolerance: float = 1e-9,
                   horizon: int = _stakka.LANDINGS, width: int = 6,
                   coded_width: Optional[int] = None) -> Evaluation:
    """Evaluates exactly the frozen policy of a value table, as `stakka evaluate` does: the
    learning player's greedy choice with exploring and learning off, each candidate taking the
    probability that the player's near-tie rule gives it, on a well of `width` columns (6 to 10).
    table is a one-dimensional float array in the player's layout (train(save_table=True)["table"])
    of coded width C, 4**C * 5 * 4 * C entries: a table narrower than the well rates it by its
    sub-wells of C columns and keeps the best value of each placement, as the player does; one of
    the well's own width rates the whole well. coded_width (6 to width) says which C the table
    must have; None takes the one its length gives. Returns the figures of evaluate().
    """
    tolerance, horizon = _checked_solver(tolerance, horizon)
    width = _integer(width, "width", 6, 10)
    if coded_width is not None:
        coded_width = _integer(coded_width, "coded_width", 6, width)
    array = np.asarray(table)
    if array.dtype.kind != "f":
        raise TypeError(f"a value table is an array of floats, not of dtype {array.dtype}")
    values = array.astype(np.float64)
    # The player never plays a table that is not all finite numbers (stakka train --load-table
    # refuses one), so neither is one scored.
    bad = np.flatnonzero(~np.isfinite(values.ravel()))
    if bad.size:
        raise ValueError(f"a value table holds finite numbers only; entry {bad[0]} is "
                         f"{values.ravel()[bad[0]]} ({bad.size} "
                         f"{'entry is' if bad.size == 1 else 'entries are'} not finite)")
    return cast(Evaluation,
                _stakka._evaluate_table(values, tolerance, horizon, width, coded_width or 0))


def _integer(value: object, name: str, low: int, high: Optional[int] = None) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    whole = int(value)
    if whole < low or (high is not None and whole > high):
        bound = f"at least {low}" if high is None else f"in {low}..{high}"
        raise ValueError(f"{name} must be {bound}, got {value}")
    return whole


def _writable_log(path: object) -> str:
    """The score log's path as a string, once it is known to open for appending: an OSError names
    a path that cannot be written (a missing folder, a folder of that name, no permission, a FIFO
    without a reader), before any game is played."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"score_log must be a path or None, not {type(path).__name__}")
    path = os.fsdecode(os.fspath(path))
    if "\0" in path:
        raise ValueError("score_log must not contain a NUL character")
    # O_NONBLOCK: a FIFO without a reader fails at once instead of waiting for one.
    descriptor = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_NONBLOCK, 0o666)
    os.close(descriptor)
    return path


def train(seed: Optional[int] = None, alpha: float = 0.2, gamma: float = 0.8,
          explore_odds: int = 16, selection: str = "greedy", width: int = 6, coded_width: int = 6,
          explore_games: int = 150, greedy_games: int = 50, eval_games: int = 0,
          score_log: Optional[Path] = None, save_table: bool = False,
          eval_width: int = 0, learner: str = "player", step: float = 0.2,
          step_decay: float = 30.0, step_power: float = 1.0, discount: float = 0.95,
          lambda_: float = 0.0, backup: str = "greedy", gain_step: float = 0.001,
          explore_start: float = 0.6, explore_end: float = 0.0, explore_fraction: float = 0.75,
          initial: str = "zero") -> Training:
    """Trains the project's learning player in one seeded run, as `stakka train --seed` does:
    explore_games games exploring and learning, greedy_games with exploring off, eval_games with
    learning off too. The same seed and settings always give the same games. The well is width
    columns wide (6 to 10); the player's table codes coded_width columns (6 to width): 6 rates
    sub-wells of six columns and learns nothing on a wider well, width learns on the whole well
    (a table of 4**coded_width * 160 * coded_width bytes: 84 MB at 8, 1.7 GB at 10). eval_width
    (6 to 10; 0: width itself) plays the eval_games with the trained table, frozen, on a well of
    that width.

    Returns a dict: "seed" (the seed used; drawn at random when None), and one entry per finished
    game, in order: "games" (numbers from 1), "scores" (rows removed; lower is better) and
    "phases" ("explore", "greedy" or "eval"). The player's score log goes to score_log when it is
    given, and otherwise to a temporary file that is removed; a score_log that cannot be opened
    for appending raises OSError before any game, one that does not take a game's line (a full
    disk, a file-size limit) OSError after the run naming the games it lost, and one with a NUL
    character ValueError. With
    save_table=True the dict also holds "table", the player's final value table (a float array in
    the player's own layout), which evaluate_table() scores exactly. The GIL is released while it
    trains; Ctrl-C stops the run and raises KeyboardInterrupt.

    learner chooses who learns (learners() lists them with the settings each uses): "player",
    the built player, as above; "player-table", its twin on the game's transition table (the same
    games and table, with coded_width equal to width); "q-learning", "expected-sarsa",
    "afterstate-td" and "differential-td", the learners on the transition table, whose settings
    are step, step_decay, step_power (the step of an entry after n visits: step / (1 + n /
    step_decay)**step_power; step_decay 0 keeps it constant), discount, lambda_, backup,
    gain_step, explore_start, explore_end, explore_fraction and initial, as `stakka train --help`
    describes them. A setting the learner does not use must keep its default (ValueError). With
    save_table=True their "table" is in the learner's own shape, float64, values in rows to come
    (lower is better): (4**width,) for the afterstate learners, (4**width, 5, 4, width) by board
    code, piece, rotation and column for the action-value learners (NaN where no placement is),
    as `stakka train --save-tables` writes it to table.npy.
    """
    if seed is None:
        seed = int.from_bytes(os.urandom(8), "little")
    seed = _integer(seed, "seed", 0, 2**64 - 1)
    # Each setting's type and range are checked by the engine, which describes every setting once.
    settings: dict[str, Union[float, int, str]] = dict(
        alpha=alpha, gamma=gamma, explore_odds=explore_odds, selection=selection, width=width,
        coded_width=coded_width, explore_games=explore_games, greedy_games=greedy_games,
        eval_games=eval_games, eval_width=eval_width, learner=learner, step=step,
        step_decay=step_decay, step_power=step_power, discount=discount, lambda_=lambda_,
        backup=backup, gain_step=gain_step, explore_start=explore_start, explore_end=explore_end,
        explore_fraction=explore_fraction, initial=initial)
    if not isinstance(save_table, bool):
        raise TypeError(f"save_table must be True or False, not {type(save_table).__name__}")
    if score_log is not None:
        return cast(Training, _stakka._train(seed, _writable_log(score_log), save_table,
                                             **settings))
    with tempfile.TemporaryDirectory(prefix="stakka-train-") as folder:
        return cast(Training, _stakka._train(seed, os.path.join(folder, "scores.log"),
                                             save_table, **settings))


def learners() -> dict[str, dict[str, Union[float, int, str]]]:
    """The learners train() takes, by name, each with the keywords of the settings it uses and
    their defaults (the script's settings, explore_games and the rest, included)."""
    return {name: dict(settings) for name, settings in _stakka.LEARNERS}
