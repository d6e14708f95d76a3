"""stakka.VectorEnv: batched arrays, games that match single environments, the same results on
any number of threads, and the automatic reset at the time limit."""

import threading

import numpy as np

import stakka


def first_legal_actions(info):
    return np.argmax(info["action_mask"], axis=1)


def play(vec, seed, steps, choose=first_legal_actions):
    obs, info = vec.reset(seed=seed)
    history = [obs["code"].copy()]
    for _ in range(steps):
        obs, reward, terminated, truncated, info = vec.step(choose(info))
        history.append(obs["code"].copy())
    return np.array(history), obs, info


def test_step_returns_one_entry_per_game():
    vec = stakka.VectorEnv(5, seed=1, threads=2)
    obs, info = vec.reset()
    assert obs["board"].shape == (5, 4, 6) and obs["board"].dtype == np.bool_
    assert obs["code"].shape == obs["piece"].shape == (5,)
    assert info["action_mask"].shape == (5, 24) and info["action_mask"].dtype == np.bool_
    assert vec.observation_space.contains(obs)
    obs, reward, terminated, truncated, info = vec.step(first_legal_actions(info))
    assert reward.shape == terminated.shape == truncated.shape == info["rows"].shape == (5,)
    assert reward.dtype == np.float64 and terminated.dtype == np.bool_ and truncated.dtype == np.bool_
    assert not terminated.any() and not truncated.any()
    assert np.array_equal(reward, -100.0 * info["rows"])
    assert np.array_equal(info["final_code"], np.full(5, -1))
    assert vec.single_action_space.n == 24 and vec.num_envs == 5


def test_threads_do_not_change_the_games():
    rng = np.random.default_rng(3)

    def random_legal(info):
        noise = rng.random(info["action_mask"].shape) + info["action_mask"]
        return np.argmax(noise, axis=1)

    many, _, _ = play(stakka.VectorEnv(64, threads=4), 77, 300, random_legal)
    rng = np.random.default_rng(3)
    one, _, _ = play(stakka.VectorEnv(64, threads=1), 77, 300, random_legal)
    assert np.array_equal(one, many)
    assert len({tuple(column) for column in one.T}) == 64, "every game has its own pieces"


def test_construction_seed_applies_to_the_first_reset():
    a, _, _ = play(stakka.VectorEnv(8, seed=12), None, 50)
    b, _, _ = play(stakka.VectorEnv(8), 12, 50)
    assert np.array_equal(a, b)


def test_a_truncated_game_is_reset_in_the_same_step(solution):
    vec = stakka.VectorEnv(3, seed=4)
    obs, info = vec.reset()
    zeros = np.zeros(3, dtype=np.int64)
    for landing in range(1, 10001):
        before = obs
        obs, _, _, truncated, info = vec.step(zeros)
        assert truncated.all() == (landing == 10000) and truncated.any() == truncated.all()
    assert not obs["board"].any(), "the new games start on an empty well"
    # The final state is the one the last landing left, not the new game's first.
    assert np.array_equal(info["final_code"], solution["next"][before["code"], before["piece"], 0])
    assert ((0 <= info["final_piece"]) & (info["final_piece"] < 5)).all()
    obs, _, _, truncated, info = vec.step(zeros)
    assert not truncated.any() and (info["final_code"] == -1).all()


def test_a_second_thread_is_refused_while_a_step_runs_without_the_gil():
    vec = stakka.VectorEnv(4096, seed=6, threads=1)
    vec.reset()
    zeros = np.zeros(4096, dtype=np.int64)
    outcomes = []

    def stepping():
        for _ in range(100):
            try:
                vec.step(zeros)
                outcomes.append("stepped")
            except ValueError as error:
                assert "another thread" in str(error)
                outcomes.append("refused")

    threads = [threading.Thread(target=stepping) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(outcomes) == 200 and "refused" in outcomes
    assert "stepped" in outcomes
