"""stakka.optimum and stakka.train against the stakka program, and the exact arrays checked by
evaluating the optimal policy independently in numpy."""

import csv
import inspect
import json
import os
import re
import resource
import signal
import subprocess

import numpy as np
import pytest

import stakka
from stakka import _stakka

PROGRAM = os.environ.get("STAKKA_PROGRAM", "")


def run_program(*arguments, **kwargs):
    if not PROGRAM:
        pytest.skip("the stakka program is not built")
    return subprocess.run([PROGRAM, *arguments], capture_output=True, text=True, **kwargs)


def test_optimum_reports_the_figures_of_the_program(solution):
    result = run_program("optimum")
    assert result.returncode == 0, result.stderr
    assert f"{solution['placements']} placements" in result.stdout
    assert (f"reachable from the empty well by any play: {solution['reachable_codes']}"
            in result.stdout)
    for name, label in [("optimal", "optimal (stationary policy)"),
                        ("myopic", "fewest rows now"), ("random", "uniformly random")]:
        line = next(line for line in result.stdout.splitlines() if line.startswith(label))
        rate, score = (float(x) for x in re.findall(r"\d+\.\d+", line)[:2])
        assert solution[name]["rows_per_landing"] == pytest.approx(rate, abs=1e-9)
        assert solution[name]["score"] == pytest.approx(score, abs=1e-3)
        assert solution[name]["converged"]
        assert solution[name]["codes_reached"] == int(line.split()[-1])


def test_transition_arrays_describe_the_candidates(solution):
    legal, nxt, rows = solution["legal"], solution["next"], solution["rows"]
    assert legal.shape == nxt.shape == rows.shape == (4096, 5, 24)
    assert legal.sum() == solution["placements"]
    assert (nxt[~legal] == -1).all() and ((0 <= nxt[legal]) & (nxt[legal] < 4096)).all()
    assert (rows[~legal] == 0).all() and (rows >= 0).all()
    assert legal[:, :, 0].all(), "rotation 0 at the left wall is always a candidate"


def reachable_codes(nxt, legal):
    seen, frontier = {0}, [0]
    while frontier:
        code = frontier.pop()
        for target in np.unique(nxt[code][legal[code]]):
            if target not in seen:
                seen.add(int(target))
                frontier.append(int(target))
    return seen


def test_optimal_policy_evaluated_independently_has_the_optimal_rate(solution):
    check_policy_rate(solution)


def check_policy_rate(solution):
    policy, nxt, rows = solution["policy"], solution["next"], solution["rows"]
    codes_of_well = 4 ** solution["width"]
    reachable = reachable_codes(nxt, solution["legal"])
    assert len(reachable) == solution["reachable_codes"]
    unreached = np.ones(codes_of_well, dtype=bool)
    unreached[list(reachable)] = False
    assert (policy[unreached] == -1).all() and (policy[~unreached] >= 0).all()
    codes = np.flatnonzero(~unreached)
    chosen = policy[codes]
    assert solution["legal"][codes[:, None], np.arange(5), chosen].all()
    # The chain of board codes under the policy, pieces uniform: its stationary distribution,
    # by power iteration of the lazy chain, weights the mean rows removed per code.
    targets = nxt[codes[:, None], np.arange(5), chosen]
    removed = rows[codes[:, None], np.arange(5), chosen].mean(axis=1)
    distribution = np.zeros(codes_of_well)
    distribution[0] = 1.0
    for _ in range(3000):
        spread = np.bincount(targets.ravel(), weights=np.repeat(distribution[codes] / 5, 5),
                             minlength=codes_of_well)
        distribution = 0.5 * distribution + 0.5 * spread
    rate = float(distribution[codes] @ removed)
    assert rate == pytest.approx(solution["optimal"]["rows_per_landing"], abs=1e-6)


def test_optimum_of_a_wider_well_is_that_of_the_program_and_its_policy_has_its_rate():
    wide = stakka.optimum(width=7)
    assert wide["width"] == 7 and wide["codes"] == 4 ** 7
    assert wide["next"].shape == wide["rows"].shape == wide["legal"].shape == (4 ** 7, 5, 28)
    assert wide["next"].dtype == np.int32 and wide["rows"].dtype == np.int8
    assert wide["policy"].shape == (4 ** 7, 5)
    assert wide["legal"].sum() == wide["placements"]
    result = run_program("optimum", "--width", "7")
    assert result.returncode == 0, result.stderr
    assert f"{wide['placements']} placements" in result.stdout
    assert f"reachable from the empty well by any play: {wide['reachable_codes']}" in result.stdout
    line = next(line for line in result.stdout.splitlines() if line.startswith("optimal"))
    assert wide["optimal"]["rows_per_landing"] == pytest.approx(
        float(re.findall(r"\d+\.\d+", line)[0]), abs=1e-9)
    check_policy_rate(wide)


def test_train_gives_the_games_of_the_program(tmp_path):
    settings = dict(seed=21, alpha=0.3, gamma=0.7, explore_odds=8, explore_games=3,
                    greedy_games=2, eval_games=1)
    ours = stakka.train(**settings)
    assert list(ours["phases"]) == ["explore"] * 3 + ["greedy"] * 2 + ["eval"]
    assert list(ours["games"]) == [1, 2, 3, 4, 5, 6] and ours["scores"].dtype == np.int64
    assert np.array_equal(stakka.train(**settings)["scores"], ours["scores"])
    assert not np.array_equal(stakka.train(**{**settings, "seed": 22})["scores"], ours["scores"])
    result = run_program("train", "--seed", "21", "--alpha", "0.3", "--gamma", "0.7",
                         "--explore-odds", "8", "--explore-games", "3", "--greedy-games", "2",
                         "--eval-games", "1", "--jobs", "1", "--out", str(tmp_path / "run"))
    assert result.returncode == 0, result.stderr
    with open(tmp_path / "run" / "scores.csv", newline="") as table:
        rows = list(csv.DictReader(table))
    assert [int(row["game"]) for row in rows] == list(ours["games"])
    assert [row["phase"] for row in rows] == list(ours["phases"])
    assert [int(row["score"]) for row in rows] == list(ours["scores"])


def test_results_hold_exactly_the_keys_their_types_declare(solution):
    def keys(kind):
        return set(kind.__annotations__)

    assert set(solution) == keys(stakka.Optimum)
    assert set(solution["optimal"]) == keys(stakka.OptimalFigures)
    assert set(solution["myopic"]) == set(solution["random"]) == keys(stakka.PolicyFigures)
    assert set(stakka.evaluate(solution["policy"])) == keys(stakka.Evaluation)
    short = dict(seed=1, explore_games=1, greedy_games=0)
    assert set(stakka.train(**short, save_table=True)) == keys(stakka.Training)
    assert set(stakka.train(**short)) == keys(stakka.Training) - {"table"}


def test_train_keeps_the_score_log_only_when_asked(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    stakka.train(seed=1, explore_games=1, greedy_games=0)
    assert list(tmp_path.iterdir()) == []
    log = tmp_path / "kept.log"
    stakka.train(seed=1, explore_games=1, greedy_games=1, score_log=log)
    assert log.read_text().count("\n") > 2


def test_train_refuses_a_score_log_it_cannot_write(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    for path, error in [(tmp_path, IsADirectoryError), (tmp_path / "no" / "log", FileNotFoundError),
                        (fifo, OSError), (str(tmp_path / "a\0b"), ValueError),
                        (os.fsencode(tmp_path), IsADirectoryError), (3.5, TypeError)]:
        with pytest.raises(error):
            stakka.train(seed=1, explore_games=1, greedy_games=0, score_log=path)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo"], "nothing was written elsewhere"


def test_train_raises_when_the_score_log_loses_games(tmp_path):
    # It opens, but takes no line: every game is named, and none is lost without a word.
    with pytest.raises(OSError, match=r"/dev/full could not take the lines of games 1-3 of 3"):
        stakka.train(seed=1, explore_games=2, greedy_games=1, score_log="/dev/full")
    # A log that stops taking lines part of the way: only the games it lost are named.
    log = tmp_path / "small.log"
    stakka.train(seed=1, explore_games=1, greedy_games=0, score_log=log)
    size = log.stat().st_size
    limit = resource.getrlimit(resource.RLIMIT_FSIZE)
    previous = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    try:
        resource.setrlimit(resource.RLIMIT_FSIZE, (size + 150, limit[1]))
        with pytest.raises(OSError,
                           match=r"could not take the lines of games \d+-40 of 40") as lost:
            stakka.train(seed=1, explore_games=40, greedy_games=0, score_log=log)
        assert int(re.search(r"games (\d+)-", str(lost.value)).group(1)) > 1
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, limit)
        signal.signal(signal.SIGXFSZ, previous)
    assert log.read_text().endswith("\n")


@pytest.mark.parametrize("kwargs, error, message", [
    ({"seed": -1}, ValueError, "seed"), ({"seed": 2**64}, ValueError, "seed"),
    ({"seed": 1.0}, TypeError, "seed"), ({"alpha": 1.5}, ValueError, "alpha"),
    ({"alpha": float("nan")}, ValueError, "alpha"), ({"gamma": -0.1}, ValueError, "gamma"),
    ({"gamma": "0.8"}, TypeError, "gamma"), ({"explore_odds": 0}, ValueError, "explore_odds"),
    ({"explore_odds": 2.5}, TypeError, "explore_odds"),
    ({"selection": "best"}, ValueError, "selection"),
    ({"explore_games": -1}, ValueError, "explore_games"),
    ({"greedy_games": -5}, ValueError, "greedy_games"),
    ({"eval_games": 1.0}, TypeError, "eval_games"),
    ({"explore_games": 2**40}, ValueError, "explore_games"),
    ({"explore_games": 2**31 - 1, "greedy_games": 2**31 - 1, "eval_games": 2**31 - 1}, ValueError,
     "in all"),
    ({"width": 5}, ValueError, "width"), ({"coded_width": 12}, ValueError, "coded_width"),
    ({"width": 7, "coded_width": 8}, ValueError, "well's width of 7 columns"),
])
def test_train_rejects_bad_settings(kwargs, error, message):
    with pytest.raises(error, match=message):
        stakka.train(**{"explore_games": 0, "greedy_games": 0, **kwargs})


def test_train_defaults_are_the_engines():
    # The package's signature shows the engine's own defaults, setting by setting.
    parameters = inspect.signature(stakka.train).parameters
    engine = dict(_stakka.SETTINGS)
    assert engine and all(parameters[name].default == value for name, value in engine.items())
    with pytest.raises(TypeError, match="colour"):
        _stakka._train(1, "unused.log", False, colour=3)


def test_evaluate_gives_the_optimum_its_own_figures(solution):
    optimal = stakka.evaluate(solution["policy"])
    assert optimal["score"] == pytest.approx(solution["optimal"]["score"], abs=1e-9)
    assert optimal["rows_per_landing"] == pytest.approx(solution["optimal"]["rows_per_landing"],
                                                        abs=1e-12)
    assert optimal["codes_reached"] == solution["optimal"]["codes_reached"] == len(
        optimal["reachable"])
    assert optimal["codes_reached"] < solution["reachable_codes"]
    # The end-aware bound is lower, but only just.
    end_aware = solution["optimal"]["end_aware_score"]
    assert end_aware <= optimal["score"] + optimal["score_error"]
    assert optimal["score"] - end_aware < 0.1
    # Only the codes the policy reaches need a choice.
    trimmed = np.full_like(solution["policy"], -1)
    reached = optimal["reachable"]
    trimmed[reached] = solution["policy"][reached]
    assert stakka.evaluate(trimmed)["score"] == optimal["score"]


def test_stochastic_policies_weigh_their_candidates(solution):
    legal = solution["legal"].astype(float)
    uniform = legal / legal.sum(axis=2, keepdims=True)
    random = stakka.evaluate(uniform)
    assert random["score"] == pytest.approx(solution["random"]["score"], abs=1e-6)
    # The optimal policy as probabilities: one candidate with probability 1.
    one_hot = np.zeros((4096, 5, 24))
    codes = np.flatnonzero((solution["policy"] >= 0).all(axis=1))
    pieces = np.arange(5)
    one_hot[codes[:, None], pieces, solution["policy"][codes]] = 1.0
    assert stakka.evaluate(one_hot)["score"] == pytest.approx(solution["optimal"]["score"],
                                                              abs=1e-9)
    # Half optimal, half uniform: between the two.
    mixed = stakka.evaluate(0.5 * one_hot + 0.5 * uniform * (one_hot.sum(axis=2) > 0)[..., None])
    assert solution["optimal"]["score"] < mixed["score"] < solution["random"]["score"]


def test_float32_policies_sum_to_1_within_their_rounding(solution):
    # The uniform choice worked out in float32: its rows miss 1 by float32 rounding, which a
    # float64 policy may not.
    legal = solution["legal"].astype(np.float32)
    uniform = legal / legal.sum(axis=2, keepdims=True)
    sums = uniform.astype(np.float64).sum(axis=2)
    assert np.abs(sums - 1.0).max() > 1e-9, "a row that misses 1 by more than float64's tolerance"
    assert stakka.evaluate(uniform)["score"] == pytest.approx(solution["random"]["score"], abs=1e-3)
    with pytest.raises(ValueError, match=r"sums to 1\.0000\d*[1-9]"):
        stakka.evaluate(uniform.astype(np.float64) * (1 + 1e-6))
    with pytest.raises(ValueError, match="sums to 1.001"):
        stakka.evaluate((uniform * np.float32(1.001)))


def test_evaluate_table_scores_a_trained_table():
    run = stakka.train(seed=3, explore_games=2, greedy_games=0, save_table=True)
    table = run["table"]
    assert table.dtype == np.float64 and table.shape == (4096 * 5 * 4 * 6,)
    figures = stakka.evaluate_table(table)
    assert figures["converged"] and figures["score"] > 0
    assert "table" not in stakka.train(seed=3, explore_games=1, greedy_games=0)
    # A table of equal values ties everywhere: the player then chooses uniformly.
    assert stakka.evaluate_table(np.zeros_like(table))["score"] == pytest.approx(
        stakka.optimum()["random"]["score"], abs=1e-6)


@pytest.mark.parametrize("policy, error, message", [
    (np.zeros((4096, 5), dtype=bool), TypeError, "dtype"),
    (np.zeros((4096, 6), dtype=np.int64), ValueError, "shape"),
    (np.zeros((4096, 5, 23)), ValueError, "shape"),
    (np.full((4096, 5), 24), ValueError, "0..23"),
    (np.full((4096, 5), -1), ValueError, "no choice for board code 0"),
    (np.full((4096, 5, 24), 1.0 / 24), ValueError, "illegal action"),
    (np.full((4096, 5, 24), -0.1), ValueError, "at least 0"),
    (np.full((4096, 5, 24), np.nan), ValueError, "at least 0"),
])
def test_evaluate_rejects_bad_policies(policy, error, message):
    with pytest.raises(error, match=message):
        stakka.evaluate(policy)


def test_evaluate_rejects_illegal_choices_and_bad_tables(solution):
    bad = solution["policy"].copy()
    code = 0
    piece = int(np.flatnonzero(~solution["legal"][code].all(axis=1))[0])
    bad[code, piece] = int(np.flatnonzero(~solution["legal"][code, piece])[0])
    with pytest.raises(ValueError, match="not a legal action"):
        stakka.evaluate(bad)
    short = solution["legal"].astype(float) * 0.5
    with pytest.raises(ValueError, match="sums to"):
        stakka.evaluate(short)
    with pytest.raises(ValueError, match="1000 entries fits no coded width"):
        stakka.evaluate_table(np.zeros(1000))
    with pytest.raises(TypeError, match="dtype"):
        stakka.evaluate_table(np.zeros(10, dtype=np.int64))
    # A table the player would refuse to load (stakka train --load-table) is refused here too.
    for bad in (np.nan, np.inf, -np.inf):
        table = np.zeros(4096 * 5 * 4 * 6)
        table[777] = bad
        with pytest.raises(ValueError, match="entry 777 is"):
            stakka.evaluate_table(table)
    with pytest.raises(TypeError, match="save_table"):
        stakka.train(seed=1, explore_games=0, greedy_games=0, save_table="yes")


def test_evaluate_on_a_wider_well_gives_its_optimum_and_random_play_their_figures():
    seven = stakka.optimum(width=7)
    optimal = stakka.evaluate(seven["policy"], width=7)
    assert optimal["score"] == pytest.approx(seven["optimal"]["score"], abs=1e-9)
    assert optimal["codes_reached"] == seven["optimal"]["codes_reached"]
    legal = seven["legal"].astype(float)
    assert legal.shape == (4**7, 5, 28)
    random = seven["random"]["score"]
    assert stakka.evaluate(legal / legal.sum(axis=2, keepdims=True), width=7)["score"] == \
        pytest.approx(random, abs=1e-6)
    # A table of equal values ties everywhere, whether it codes six columns (rated by sub-wells)
    # or the whole well: the player then chooses uniformly among all placements.
    for coded in (6, 7):
        flat = np.full(4**coded * 5 * 4 * coded, 0.5)
        for asked in (None, coded):
            figures = stakka.evaluate_table(flat, width=7, coded_width=asked)
            assert figures["score"] == pytest.approx(random, abs=1e-6), (coded, asked)


def test_evaluate_table_on_eight_columns_gives_the_figure_of_the_program(tmp_path):
    result = run_program("train", "--seed", "3", "--explore-games", "2", "--greedy-games", "0",
                         "--eval-games", "1", "--eval-width", "8", "--exact-eval",
                         "--out", str(tmp_path / "run"))
    assert result.returncode == 0, result.stderr
    recorded = json.loads((tmp_path / "run" / "seed-3" / "run.json").read_text())["exact"]
    table = stakka.train(seed=3, explore_games=2, greedy_games=0, save_table=True)["table"]
    figures = stakka.evaluate_table(table, width=8)
    assert figures["score"] == pytest.approx(recorded["score"], abs=1e-9)
    assert figures["codes_reached"] == recorded["codes_reached"]


@pytest.mark.parametrize("call, error, message", [
    (lambda: stakka.evaluate(np.zeros((4096, 5), dtype=np.int64), width=7), ValueError,
     r"on 7 columns has shape \(16384, 5\)"),
    (lambda: stakka.evaluate(np.zeros((4096, 5, 24)), width=8), ValueError,
     r"\(65536, 5, 32\)"),
    (lambda: stakka.evaluate(np.zeros((4096, 5), dtype=np.int64), width=5), ValueError,
     "width must be in 6..10, got 5"),
    (lambda: stakka.evaluate(np.zeros((4096, 5), dtype=np.int64), width=True), TypeError,
     "width must be an integer"),
    (lambda: stakka.evaluate_table(np.zeros(491520), width=11), ValueError,
     "width must be in 6..10, got 11"),
    (lambda: stakka.evaluate_table(np.zeros(491520), width=7, coded_width=8), ValueError,
     "coded_width must be in 6..7, got 8"),
    (lambda: stakka.evaluate_table(np.zeros(491520), width=7, coded_width=5), ValueError,
     "coded_width must be in 6..7, got 5"),
    (lambda: stakka.evaluate_table(np.zeros(491520), width=7, coded_width=6.0), TypeError,
     "coded_width must be an integer"),
    (lambda: stakka.evaluate_table(np.zeros(491520), width=7, coded_width=7), ValueError,
     "491520 entries, not the 2293760 of coded width 7"),
    (lambda: stakka.evaluate_table(np.zeros(2293760)), ValueError,
     "coded width 7 .2293760 entries., wider than the well of 6 columns"),
])
def test_evaluation_on_other_widths_refuses_bad_input(call, error, message):
    with pytest.raises(error, match=message):
        call()
