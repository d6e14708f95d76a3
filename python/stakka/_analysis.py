"""The project's learning player and the exact solution of the game, from Python."""

import numbers
import os
import tempfile

from . import _stakka


def optimum(tolerance=1e-9, horizon=_stakka.LANDINGS):
    """Solves the game exactly, as `stakka optimum` does.

    Returns a dict with the report's figures, "optimal", "myopic" and "random" (each a dict with
    rows_per_landing, its error bound, score: the expected rows of a game of `horizon` landings
    from an empty well, its error bound, iterations, converged, codes_reached),
    "reachable_codes", and arrays over (board code, piece, action): "next" (the code the landing
    leaves, -1 where the action is not legal), "rows" (rows it removes), "legal"; "policy", shape
    (4096, 5), the optimal action of every code and piece (-1 where the code cannot be reached
    from the empty well); "values", the relative value of every code under that policy.
    """
    if isinstance(tolerance, bool) or not isinstance(tolerance, numbers.Real):
        raise TypeError(f"tolerance must be a number, not {type(tolerance).__name__}")
    if isinstance(horizon, bool) or not isinstance(horizon, numbers.Integral):
        raise TypeError(f"horizon must be an integer, not {type(horizon).__name__}")
    if not tolerance > 0:
        raise ValueError(f"tolerance must be positive, got {tolerance}")
    if not 1 <= horizon <= 2**31 - 1:
        raise ValueError(f"horizon must be in 1..{2**31 - 1}, got {horizon}")
    return _stakka._optimum(float(tolerance), int(horizon))


def _integer(value, name, low, high=None):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if value < low or (high is not None and value > high):
        bound = f"at least {low}" if high is None else f"in {low}..{high}"
        raise ValueError(f"{name} must be {bound}, got {value}")
    return int(value)


def train(seed=None, alpha=0.2, gamma=0.8, explore_odds=16, selection="greedy",
          explore_games=150, greedy_games=50, eval_games=0, score_log=None):
    """Trains the project's learning player in one seeded run, as `stakka train --seed` does:
    explore_games games exploring and learning, greedy_games with exploring off, eval_games with
    learning off too. The same seed and settings always give the same games.

    Returns a dict: "seed" (the seed used; drawn at random when None), and one entry per finished
    game, in order: "games" (numbers from 1), "scores" (rows removed; lower is better) and
    "phases" ("explore", "greedy" or "eval"). The player's score log goes to score_log when it is
    given, and otherwise to a temporary file that is removed. The GIL is released while it trains;
    Ctrl-C stops the run and raises KeyboardInterrupt.
    """
    if seed is None:
        seed = int.from_bytes(os.urandom(8), "little")
    seed = _integer(seed, "seed", 0, 2**64 - 1)
    # Each setting's type and range are checked by the engine, which describes every setting once.
    settings = dict(alpha=alpha, gamma=gamma, explore_odds=explore_odds, selection=selection,
                    explore_games=explore_games, greedy_games=greedy_games, eval_games=eval_games)
    if score_log is not None:
        return _stakka._train(seed, os.fspath(score_log), **settings)
    with tempfile.TemporaryDirectory(prefix="stakka-train-") as folder:
        return _stakka._train(seed, os.path.join(folder, "scores.log"), **settings)
