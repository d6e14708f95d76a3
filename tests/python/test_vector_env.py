"""stakka.VectorEnv: batched arrays, games that match single environments, the same results on
any number of threads, actions outside the mask, and the automatic reset at the time limit."""

import threading
import warnings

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
    assert obs["board"].shape == (5, 4, 6) and obs["board"].dtype == np.int8
    assert obs["code"].shape == obs["piece"].shape == (5,)
    assert obs["code"].dtype == obs["piece"].dtype == np.int64
    assert info["action_mask"].shape == (5, 24) and info["action_mask"].dtype == np.int8
    assert vec.observation_space.contains(obs)
    obs, reward, terminated, truncated, info = vec.step(first_legal_actions(info))
    assert vec.observation_space.contains(obs)
    assert reward.shape == terminated.shape == truncated.shape == info["rows"].shape == (5,)
    assert info["illegal_action"].dtype == np.bool_ and not info["illegal_action"].any()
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
    # Steps of about a millisecond without the GIL, until the two threads have met.
    vec = stakka.VectorEnv(65536, seed=6, threads=1)
    vec.reset()
    zeros = np.zeros(65536, dtype=np.int64)
    outcomes = []

    def stepping():
        for _ in range(1000):
            if len(outcomes) >= 200 and "refused" in outcomes:
                return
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
    assert "refused" in outcomes and "stepped" in outcomes


def played(mask, action):
    """The action a game plays for any action of the space: itself when the mask allows it, else
    the same rotation at the nearest legal column (every rotation's legal columns run from 0)."""
    if mask[action]:
        return action
    rotation = action // stakka.WIDTH
    columns = np.flatnonzero(mask[rotation * stakka.WIDTH:(rotation + 1) * stakka.WIDTH])
    return rotation * stakka.WIDTH + int(columns[np.argmin(np.abs(columns - action % stakka.WIDTH))])


def test_game_i_of_a_seeded_reset_is_the_env_seeded_with_seed_plus_i():
    # Actions from the whole space, about one in eight outside the mask: the game plays the legal
    # action an Env is given for it and says it was illegal.
    n, seed = 6, 40
    vec = stakka.VectorEnv(n, threads=2)
    obs, info = vec.reset(seed=seed)
    envs = [stakka.Env() for _ in range(n)]
    singles = [env.reset(seed=seed + i) for i, env in enumerate(envs)]
    rng = np.random.default_rng(8)
    for step in range(1500):
        for i, (single_obs, single_info) in enumerate(singles):
            assert np.array_equal(obs["board"][i], single_obs["board"]), (step, i)
            assert obs["code"][i] == single_obs["code"] and obs["piece"][i] == single_obs["piece"]
            assert np.array_equal(info["action_mask"][i], single_info["action_mask"]), (step, i)
        actions = rng.integers(0, stakka.ACTIONS, n)
        obs, reward, _, truncated, info = vec.step(actions)
        for i, env in enumerate(envs):
            mask = singles[i][1]["action_mask"]
            assert info["illegal_action"][i] == (not mask[actions[i]])
            single_obs, single_reward, _, single_truncated, single_info = env.step(played(mask, actions[i]))
            assert reward[i] == single_reward and truncated[i] == single_truncated
            singles[i] = (single_obs, single_info)


def test_an_action_outside_the_mask_plays_its_rotation_at_the_rightmost_column_it_fits(solution):
    vec = stakka.VectorEnv(24, seed=3)
    obs, info = vec.reset()
    for _ in range(40):
        codes, pieces = obs["code"].copy(), obs["piece"].copy()
        actions = np.arange(24)
        obs, _, _, _, info = vec.step(actions)
        legal = solution["legal"][codes, pieces, actions]
        assert np.array_equal(info["illegal_action"], ~legal)
        for i in np.flatnonzero(~legal):
            rotation = actions[i] // 6
            twin = rotation * 6 + np.flatnonzero(solution["legal"][codes[i], pieces[i], rotation * 6:rotation * 6 + 6])[-1]
            assert twin < actions[i]
            assert obs["code"][i] == solution["next"][codes[i], pieces[i], twin], "the legal twin's board"


def test_threads_beyond_the_processors_available_are_capped_with_a_warning():
    available = len(__import__("os").sched_getaffinity(0))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        vec = stakka.VectorEnv(4096, threads=available + 1)
    assert vec.threads <= available
    assert any(issubclass(w.category, RuntimeWarning) and "processors available" in str(w.message)
               for w in caught)


def test_a_batch_above_a_million_games_resets_and_steps():
    # The largest batch whose reset used to work was 1,048,560 games; the accepted range is the
    # working range (its cost per game is stakka.VectorEnv.bytes_per_game).
    n = 1_048_561
    vec = stakka.VectorEnv(n, seed=1, threads=2)
    obs, info = vec.reset()
    obs, reward, _, truncated, info = vec.step(np.zeros(n, dtype=np.int64))
    assert obs["code"].shape == (n,) and not truncated.any()
    assert stakka._stakka.VectorEnvCore.bytes_per_game <= 1024
