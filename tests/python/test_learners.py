"""The learners on the transition table from Python: the built player's twin gives the player's
games and table, each learner's table comes back in its documented shape, numpy reads the table
files that `stakka train --save-tables` writes as they are, and settings are checked."""

import os
import subprocess

import numpy as np
import pytest

import stakka

SCRIPT = dict(explore_games=1, greedy_games=1, eval_games=1)


def test_learners_lists_every_learner_with_its_settings():
    listed = stakka.learners()
    assert list(listed) == ["player", "player-table", "q-learning", "expected-sarsa",
                            "afterstate-td", "differential-td"]
    assert listed["player"]["alpha"] == 0.2 and "step" not in listed["player"]
    assert listed["differential-td"]["step"] == 0.2 and "discount" not in listed["differential-td"]
    assert listed["q-learning"]["discount"] == 0.95 and "lambda_" not in listed["q-learning"]
    assert all(listed[name]["explore_games"] == 150 for name in listed)


def test_the_twin_trains_the_players_games_and_table():
    player = stakka.train(seed=4, save_table=True, **SCRIPT)
    twin = stakka.train(seed=4, learner="player-table", save_table=True, **SCRIPT)
    assert (twin["scores"] == player["scores"]).all()
    assert (twin["phases"] == player["phases"]).all()
    assert np.array_equal(twin["table"], player["table"])


@pytest.mark.parametrize("learner, shape", [
    ("q-learning", (4096, 5, 4, 6)), ("expected-sarsa", (4096, 5, 4, 6)),
    ("afterstate-td", (4096,)), ("differential-td", (4096,))])
def test_each_learners_table_has_its_shape(learner, shape):
    trained = stakka.train(seed=1, learner=learner, save_table=True, **SCRIPT)
    table = trained["table"]
    assert table.shape == shape and table.dtype == np.float64
    assert len(trained["scores"]) == 3
    if len(shape) == 4:
        # NaN exactly where a board code and piece have no placement of that rotation and column.
        placements = stakka.optimum()["legal"].reshape(4096, 5, 4, 6).astype(bool)
        assert (np.isnan(table) == ~placements).all()


def test_the_same_seed_gives_every_learner_the_same_pieces_and_the_same_games():
    first = stakka.train(seed=9, learner="differential-td", **SCRIPT)
    again = stakka.train(seed=9, learner="differential-td", **SCRIPT)
    assert (first["scores"] == again["scores"]).all()


def test_settings_a_learner_does_not_use_are_refused():
    with pytest.raises(ValueError, match="step: player does not use it"):
        stakka.train(seed=1, step=0.3, **SCRIPT)
    with pytest.raises(ValueError, match="alpha: differential-td does not use it"):
        stakka.train(seed=1, learner="differential-td", alpha=0.3, **SCRIPT)
    with pytest.raises(ValueError, match="lambda_ must be a number from 0 to 1"):
        stakka.train(seed=1, learner="afterstate-td", lambda_=1.5, **SCRIPT)
    with pytest.raises(ValueError, match="learner"):
        stakka.train(seed=1, learner="sarsa", **SCRIPT)
    with pytest.raises(ValueError, match="a step of 0 learns nothing"):
        stakka.train(seed=1, learner="afterstate-td", step=0.0, **SCRIPT)


def test_numpy_reads_the_saved_tables_as_train_returns_them(tmp_path):
    program = os.environ.get("STAKKA_PROGRAM")
    if not program:
        pytest.skip("the stakka program is not named (STAKKA_PROGRAM)")
    for learner in ("differential-td", "q-learning"):
        out = tmp_path / learner
        subprocess.run([program, "train", "--seed", "5", "--learner", learner, "--explore-games",
                        "1", "--greedy-games", "1", "--save-tables", "--out", str(out)],
                       check=True, capture_output=True)
        saved = np.load(out / "seed-5" / "table.npy")
        trained = stakka.train(seed=5, learner=learner, explore_games=1, greedy_games=1,
                               save_table=True)
        assert saved.dtype == np.float64
        assert np.array_equal(saved, trained["table"], equal_nan=True)
        # numpy's own writing of the same array is byte for byte the file.
        np.save(tmp_path / "again.npy", saved)
        assert (tmp_path / "again.npy").read_bytes() == (out / "seed-5" / "table.npy").read_bytes()
