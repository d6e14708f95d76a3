"""The examples in examples/python run and report their score beside the optimum."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(os.environ["STAKKA_SOURCE_DIR"]) / "examples" / "python"


@pytest.mark.parametrize("script, arguments, pattern", [
    ("random_agent.py", ["--games", "1"],
     r"random agent: mean score \d+\.\d over 1 game\(s\) .*\n"
     r"expected for uniformly random play: 8731\.9; optimum: 449\.1"),
    ("q_learning.py", ["--games", "2"], r"final greedy game: (\d+) rows; optimum 449\.1"),
])
def test_example_runs_and_prints_its_score_beside_the_optimum(script, arguments, pattern):
    result = subprocess.run([sys.executable, str(EXAMPLES / script), *arguments],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert re.search(pattern, result.stdout), result.stdout


def test_example_refuses_a_bad_argument():
    result = subprocess.run([sys.executable, str(EXAMPLES / "random_agent.py"), "--games", "0"],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 2 and "--games" in result.stderr
