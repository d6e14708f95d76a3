"""The project's learning player and the exact solution of the game, from Python."""

import numbers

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
    if horizon < 1:
        raise ValueError(f"horizon must be at least 1, got {horizon}")
    return _stakka._optimum(float(tolerance), int(horizon))
