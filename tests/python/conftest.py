"""Shared helpers of the stakka Python tests: the package comes from the build folder
(PYTHONPATH, set by CTest) and the exact solution is computed once per test file."""

import numpy as np
import pytest

import stakka


@pytest.fixture(scope="module")
def solution():
    return stakka.optimum()


def first_legal(info):
    return int(np.flatnonzero(info["action_mask"])[0])


def random_legal(info, rng):
    return int(rng.choice(np.flatnonzero(info["action_mask"])))
