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


TORCH_EXAMPLES = [(script, mask) for script in ("dqn.py", "ppo.py") for mask in ([], ["--mask"])]


@pytest.mark.parametrize("script, mask", TORCH_EXAMPLES,
                         ids=[f"{s}{' --mask' if m else ''}" for s, m in TORCH_EXAMPLES])
def test_the_network_examples_train_and_score_their_network_exactly(script, mask):
    # A few thousand landings in games of 200, so that episode statistics come in; CI installs
    # torch (STAKKA_EXPECT_TORCH=1), where its absence is a failure rather than a skip.
    if os.environ.get("STAKKA_EXPECT_TORCH") != "1":
        pytest.importorskip("torch", reason="the network examples need PyTorch (python3-torch)")
    options = ["--learning-starts", "1000"] if script == "dqn.py" else ["--rollout", "32"]
    result = subprocess.run([sys.executable, str(EXAMPLES / script), "--total-steps", "3000",
                             "--max-landings", "200", "--num-envs", "8", *options, *mask],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert re.search(r"landings \d+: \d+ games of 200 landings, \d+\.\d rows a game",
                     result.stdout), result.stdout
    assert re.search(r"exact score.*: \d+\.\d rows a game .* times the optimum 449\.1",
                     result.stdout), result.stdout


@pytest.mark.parametrize("script", ["dqn.py", "ppo.py"])
def test_the_network_examples_say_how_to_install_torch_without_it(script):
    hidden = ("import importlib.abc, runpy, sys\n"
              "class Hide(importlib.abc.MetaPathFinder):\n"
              "    def find_spec(self, name, path=None, target=None):\n"
              "        if name.split('.')[0] == 'torch':\n"
              "            raise ImportError('no torch here')\n"
              "sys.meta_path.insert(0, Hide())\n"
              f"sys.argv = [{str(EXAMPLES / script)!r}]\n"
              f"runpy.run_path(sys.argv[0], run_name='__main__')\n")
    result = subprocess.run([sys.executable, "-c", hidden], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 1
    assert "needs PyTorch" in result.stderr and "apt-get install python3-torch" in result.stderr
    assert "Traceback" not in result.stderr
