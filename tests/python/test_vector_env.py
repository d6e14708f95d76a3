"""stakka.VectorEnv: outputs equal to playing its games one by one with Gymnasium's vector
semantics (the tests' own reference, and gymnasium.vector.SyncVectorEnv itself when Gymnasium is
importable) in every autoreset mode, including resets of some games; the arrays and spaces; the
same results on any number of threads; Gymnasium's attributes and methods."""

import gc
import threading
import warnings

import os

import numpy as np
import pytest

import stakka
from conftest import GYMNASIUM, NO_GYMNASIUM, SerialGames, assert_same

MODES = [stakka.AutoresetMode.NEXT_STEP, stakka.AutoresetMode.SAME_STEP]


def reference(kind, n, mode):
    if kind == "serial":
        return SerialGames(n, mode)
    if GYMNASIUM is None:
        pytest.skip(NO_GYMNASIUM)
    return GYMNASIUM.vector.SyncVectorEnv([stakka.Env] * n, autoreset_mode=mode)


@pytest.mark.parametrize("kind", ["serial", "gymnasium"])
@pytest.mark.parametrize("mode", MODES, ids=lambda m: m.name)
@pytest.mark.parametrize("n", [1, 3])
def test_outputs_equal_the_games_played_one_by_one(kind, mode, n):
    # Random actions, a third of them outside the mask; a reset of some games early on, so that
    # the games end in different steps; resets with a seed list and without a seed; and both
    # ends of the 10000 landings of every game, compared step by step.
    vec = stakka.VectorEnv(n, threads=min(n, 2), autoreset_mode=mode)
    ref = reference(kind, n, mode)
    rng = np.random.default_rng(n)
    assert_same(vec.reset(seed=5), ref.reset(seed=5), "reset(seed=5)")
    some = np.arange(n) % 2 == 1 if n > 1 else np.ones(1, dtype=bool)
    for step in range(10250):
        actions = rng.integers(0, 24, size=n)
        if 300 <= step < 9900:  # the middle of the games, stepped without comparing every step
            vec.step(actions)
            ref.step(actions)
            continue
        assert_same(vec.step(actions), ref.step(actions), f"step {step}")
        if step == 120:
            options = {"reset_mask": some}
            assert_same(vec.reset(options=options), ref.reset(options={"reset_mask": some.copy()}),
                        "reset of some games")
    seeds = [7 + 3 * i for i in range(n)]
    assert_same(vec.reset(seed=list(seeds)), ref.reset(seed=list(seeds)), "reset(seed=[...])")
    assert_same(vec.step(np.zeros(n, dtype=np.int64)), ref.step(np.zeros(n, dtype=np.int64)))
    assert_same(vec.reset(), ref.reset(), "reset()")
    assert_same(vec.step(np.full(n, 23)), ref.step(np.full(n, 23)))


def test_disabled_autoreset_needs_a_reset_of_the_finished_games():
    vec = stakka.VectorEnv(2, seed=1, autoreset_mode=stakka.AutoresetMode.DISABLED)
    vec.reset()
    vec.reset(options={"reset_mask": np.array([False, True])})
    zeros = np.zeros(2, dtype=np.int64)
    for _ in range(10000):
        _, _, _, truncated, _ = vec.step(zeros)
    assert truncated.tolist() == [True, True]
    with pytest.raises(ValueError, match="game 0 is over and autoreset is disabled"):
        vec.step(zeros)
    obs, info = vec.reset(options={"reset_mask": np.array([True, False])})
    assert info["_action_mask"].tolist() == [True, False] and obs["code"][0] == 0
    with pytest.raises(ValueError, match="game 1 is over"):
        vec.step(zeros)


def test_arrays_have_the_dtypes_of_their_spaces():
    vec = stakka.VectorEnv(5, seed=1, threads=2)
    obs, info = vec.reset()
    assert vec.observation_space.contains(obs)
    assert obs["board"].shape == (5, 4, 6) and obs["board"].dtype == np.int8
    assert obs["code"].dtype == obs["piece"].dtype == np.int64 and obs["code"].shape == (5,)
    assert info["action_mask"].shape == (5, 24) and info["action_mask"].dtype == np.int8
    actions = vec.action_space.sample(mask=tuple(info["action_mask"]))
    assert vec.action_space.contains(actions)
    assert (info["action_mask"][np.arange(5), actions] == 1).all()
    obs, reward, terminated, truncated, info = vec.step(actions)
    assert vec.observation_space.contains(obs)
    assert reward.dtype == np.float64 and terminated.dtype == truncated.dtype == np.bool_
    assert np.array_equal(reward, -100.0 * info["rows"]) and not info["illegal_action"].any()
    assert info["_rows"].all() and info["_action_mask"].all() and info["_illegal_action"].all()
    assert "final_obs" not in info
    assert vec.single_action_space.n == 24 and vec.num_envs == 5
    assert vec.metadata["autoreset_mode"] is stakka.AutoresetMode.NEXT_STEP
    assert vec.metadata["render_fps"] > 0


def test_python_lists_of_actions_are_actions():
    a, b = stakka.VectorEnv(3, seed=4), stakka.VectorEnv(3, seed=4)
    a.reset()
    b.reset()
    assert_same(a.step([0, 5, 23]), b.step(np.array([0, 5, 23], dtype=np.int32)))


def codes_of(vec, seed, steps, choose):
    obs, info = vec.reset(seed=seed)
    history = [obs["code"].copy()]
    for _ in range(steps):
        obs, _, _, _, info = vec.step(choose(info))
        history.append(obs["code"].copy())
    return np.array(history)


def test_threads_do_not_change_the_games():
    def random_legal(rng):
        return lambda info: np.argmax(rng.random(info["action_mask"].shape) + info["action_mask"],
                                      axis=1)

    many = codes_of(stakka.VectorEnv(64, threads=4), 77, 300,
                    random_legal(np.random.default_rng(3)))
    one = codes_of(stakka.VectorEnv(64, threads=1), 77, 300, random_legal(np.random.default_rng(3)))
    assert np.array_equal(one, many)
    assert len({tuple(column) for column in one.T}) == 64, "every game has its own pieces"
    # Enough games that a step is shared out between threads (one per GAMES_PER_THREAD games).
    games = 3 * stakka.GAMES_PER_THREAD
    shared = stakka.VectorEnv(games, threads=4)
    if len(os.sched_getaffinity(0)) > 1:
        assert shared.threads > 1
    many = codes_of(shared, 78, 40, random_legal(np.random.default_rng(4)))
    one = codes_of(stakka.VectorEnv(games, threads=1), 78, 40,
                   random_legal(np.random.default_rng(4)))
    assert np.array_equal(one, many)


def test_game_i_of_seed_s_is_a_single_game_of_seed_s_plus_i():
    vec = stakka.VectorEnv(3, seed=2**64 - 2)  # seeds past 2**64 - 1 are hashed as Env hashes them
    obs, _ = vec.reset()
    for i in range(3):
        single, _ = stakka.Env().reset(seed=2**64 - 2 + i)
        assert obs["piece"][i] == single["piece"]
    assert vec.np_random_seed == vec.get_attr("np_random_seed") == (2**64 - 2, 2**64 - 1, 2**64)
    assert [g.integers(1000) for g in vec.np_random] == \
        [np.random.default_rng(s).integers(1000) for s in vec.np_random_seed]
    vec.reset(seed=[None, 9, np.int64(4)])
    assert vec.get_attr("np_random_seed")[1:] == (9, 4)
    first, _ = vec.reset(seed=np.array([5, 6, 7], dtype=np.uint32))
    again, _ = stakka.VectorEnv(3).reset(seed=5)
    assert np.array_equal(first["piece"], again["piece"]), "an integer array is one seed per game"


def test_construction_seed_applies_to_the_first_reset():
    legal = lambda info: np.argmax(info["action_mask"], axis=1)  # noqa: E731
    assert np.array_equal(codes_of(stakka.VectorEnv(8, seed=12), None, 50, legal),
                          codes_of(stakka.VectorEnv(8), 12, 50, legal))


def test_attributes_and_methods_of_gymnasium_vector_envs():
    vec = stakka.VectorEnv(3, seed=3, render_mode="rgb_array")
    vec.reset()
    vec.step([0, 0, 0])
    assert vec.get_attr("landings") == (1, 1, 1)
    assert vec.get_attr("render_mode") == ("rgb_array",) * 3
    assert vec.get_attr("action_space")[0] == stakka.Env().action_space
    frames = vec.render()
    assert len(frames) == 3 and frames[0].shape == (64, 96, 3) and frames[0].dtype == np.uint8
    assert all(np.array_equal(a, b) for a, b in zip(vec.call("render"), frames))
    vec.set_attr("label", ["a", "b", "c"])
    assert vec.get_attr("label") == ("a", "b", "c")
    vec.set_attr("weight", 2)
    assert vec.call("weight") == (2, 2, 2)
    with pytest.raises(AttributeError, match="render_mode"):
        vec.set_attr("render_mode", None)
    with pytest.raises(ValueError, match="one value per game"):
        vec.set_attr("label", ["a"])
    with pytest.raises(AttributeError, match="no attribute 'nothing'"):
        vec.get_attr("nothing")
    assert vec.spec is None and vec.unwrapped is vec and not vec.closed
    assert "num_envs=3" in repr(vec)
    vec.close(terminate=True)  # keyword arguments, as Gymnasium's close takes them
    assert vec.closed
    vec.close()
    with pytest.raises(ValueError, match="closed") as caught:
        vec.step([0, 0, 0])
    if GYMNASIUM is not None:
        assert isinstance(caught.value, GYMNASIUM.error.ClosedEnvironmentError)
    # Gymnasium's close frees the games (close_extras) before it sets closed: another thread that
    # calls in between is told the VectorEnv is closed too.
    closing = stakka.VectorEnv(2)
    closing.reset(seed=0)
    closing.close_extras()
    with pytest.raises(ValueError, match="closed"):
        closing.step([0, 0])


def test_a_second_thread_is_refused_while_a_call_holds_the_batch():
    # The first thread's step holds the batch while numpy reads its actions through __array__,
    # which waits without the GIL until a second thread has tried the batch: the two always meet,
    # however busy the machine (they used to meet only when the second thread happened to run
    # during a step's millisecond without the GIL).
    n = 64
    vec = stakka.VectorEnv(n, seed=6, threads=1)
    vec.reset()
    attempts = {}
    tried = threading.Event()

    def second():
        for name, call in (("step", lambda: vec.step(np.zeros(n, dtype=np.int64))),
                           ("reset", lambda: vec.reset(seed=1))):
            try:
                call()
                attempts[name] = "ran"
            except ValueError as error:
                attempts[name] = str(error)
        tried.set()

    class Actions:
        def __array__(self, dtype=None, copy=None):
            helper = threading.Thread(target=second)
            helper.start()
            assert tried.wait(timeout=60), "the second thread never tried"
            helper.join()
            return np.zeros(n, dtype=np.int64)

    before = vec.call("landings")
    vec.step(Actions())
    for name in ("step", "reset"):
        assert "another thread" in attempts[name], (name, attempts[name])
    # Only the first thread's step played; the batch is free again afterwards.
    assert [landings + 1 for landings in before] == list(vec.call("landings"))
    vec.step(np.zeros(n, dtype=np.int64))


def test_two_threads_stepping_one_batch_each_step_or_are_refused():
    # Steps of about a millisecond without the GIL from two threads at once: every call either
    # plays or is refused with the busy message, never another error (the games are read only
    # inside the batch's call). Whether the threads meet depends on the machine's load; the test
    # above makes them meet.
    vec = stakka.VectorEnv(65536, seed=6, threads=1)
    vec.reset()
    zeros = np.zeros(65536, dtype=np.int64)
    outcomes = []
    problems = []

    def stepping():
        for _ in range(100):
            try:
                vec.step(zeros)
                outcomes.append("stepped")
            except ValueError as error:
                outcomes.append("refused")
                if "another thread" not in str(error):
                    problems.append(str(error))
            except Exception as error:  # noqa: BLE001 - any other error is the fault looked for
                problems.append(repr(error))

    threads = [threading.Thread(target=stepping) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert problems == []
    assert len(outcomes) == 200 and "stepped" in outcomes


def played(mask, action):
    """The action a game plays for any action of the space: itself when the mask allows it, else
    the same rotation at the nearest legal column (every rotation's legal columns run from 0)."""
    if mask[action]:
        return action
    rotation = action // stakka.WIDTH
    columns = np.flatnonzero(mask[rotation * stakka.WIDTH:(rotation + 1) * stakka.WIDTH])
    nearest = np.argmin(np.abs(columns - action % stakka.WIDTH))
    return rotation * stakka.WIDTH + int(columns[nearest])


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
            single_obs, single_reward, _, single_truncated, single_info = env.step(
                played(mask, actions[i]))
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
            row = solution["legal"][codes[i], pieces[i], rotation * 6:rotation * 6 + 6]
            twin = rotation * 6 + np.flatnonzero(row)[-1]
            assert twin < actions[i]
            assert obs["code"][i] == solution["next"][codes[i], pieces[i], twin], \
                "the legal twin's board"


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


@pytest.mark.parametrize("n", [3, 4096])
def test_arrays_a_program_keeps_are_never_written_by_later_steps(n):
    # The large arrays' buffers serve later steps once Python releases them, and the small
    # arrays of a call share one buffer; those a program still holds, and their copies, must
    # stay as they were, and the steps must keep matching single games.
    vec = stakka.VectorEnv(n, seed=5, threads=1)
    obs, info = vec.reset()
    rng = np.random.default_rng(3)
    kept = []
    for step in range(12):
        actions = np.argmax(info["action_mask"] * rng.random((n, 24)), axis=1)
        obs, reward, terminated, truncated, info = vec.step(actions)
        if step % 3 == 0:
            held = (obs, reward, terminated, truncated, info)
            kept.append((held, {key: np.copy(value) for key, value in obs.items()},
                         np.copy(reward), np.copy(info["action_mask"]), np.copy(info["rows"])))
    for (held_obs, held_reward, _, _, held_info), obs_copy, reward_copy, mask_copy, rows_copy \
            in kept:
        for key, value in obs_copy.items():
            np.testing.assert_array_equal(held_obs[key], value)
        np.testing.assert_array_equal(held_reward, reward_copy)
        np.testing.assert_array_equal(held_info["action_mask"], mask_copy)
        np.testing.assert_array_equal(held_info["rows"], rows_copy)
    vec.close()


def arrays_in(value):
    """Every numpy array in a call's result, those inside dicts, tuples and object arrays too."""
    if isinstance(value, dict):
        value = list(value.values())
    if isinstance(value, (list, tuple)):
        return [array for item in value for array in arrays_in(item)]
    if isinstance(value, np.ndarray):
        inner = arrays_in([item for item in value if item is not None]) if value.dtype == object \
            else []
        return [value] + inner
    return []


@pytest.mark.parametrize("games", [1, 3, 700])  # at 700 the int64 arrays come from the pool
@pytest.mark.parametrize("options", [
    {}, {"observation": "flat"}, {"mask_in_observation": True},
    {"autoreset_mode": stakka.AutoresetMode.SAME_STEP}], ids=["dict", "flat", "mask", "same"])
def test_the_arrays_of_a_call_are_writable_and_share_no_memory(games, options):
    # Two landings a game: the second step ends every game, with same-step mode's final arrays.
    vec = stakka.VectorEnv(games, seed=1, threads=1, max_landings=2, **options)
    results = [vec.reset()]
    results += [vec.step(np.zeros(games, dtype=np.int64)) for _ in range(3)]
    results.append(vec._core._games())
    if options.get("autoreset_mode") == stakka.AutoresetMode.SAME_STEP:
        assert "final_obs" in results[2][4]
    # The results are all alive: no array may share a byte with another, of its call or of
    # another call.
    arrays = arrays_in(results)
    for array in arrays:
        assert array.flags.writeable and array.flags.c_contiguous and array.flags.aligned
    for i, first in enumerate(arrays):
        for second in arrays[i + 1:]:
            assert not np.may_share_memory(first, second), (first, second)
    vec.close()


def heap_in_use():
    """Bytes the C library's allocator has handed out and not taken back (glibc's mallinfo2), or
    None where there is no such call."""
    import ctypes

    class Info(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in (
            "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
            "fordblks", "keepcost")]

    try:
        call = ctypes.CDLL(None).mallinfo2
    except (OSError, AttributeError):
        return None
    call.restype = Info
    info = call()
    return info.uordblks + info.hblkhd


@pytest.mark.parametrize("mode", [stakka.AutoresetMode.NEXT_STEP, stakka.AutoresetMode.SAME_STEP],
                         ids=lambda m: m.name)
def test_a_batch_holds_no_more_than_bytes_per_game_for_each_game(mode):
    # Allocation sizes do not depend on timing: what a batch of 200,000 games takes from the heap,
    # built, reset and stepped (its results dropped, their buffers kept for the next step), is
    # its games times bytes_per_game, give or take a few kilobytes of fixed cost.
    if heap_in_use() is None:
        pytest.skip("no mallinfo2 in this C library")
    n = 200_000
    warm = stakka.VectorEnv(1, seed=1, threads=1)  # the process's candidate table, built once
    warm.reset()
    actions = np.zeros(n, dtype=np.int64)
    # No collection of the earlier tests' garbage inside the window, which would hide the batch.
    gc.collect()
    gc.disable()
    try:
        before = heap_in_use()
        vec = stakka.VectorEnv(n, seed=1, threads=1, autoreset_mode=mode)
        vec.reset()
        vec.step(actions)
        held = heap_in_use() - before
    finally:
        gc.enable()
    per_game = stakka._stakka.VectorEnvCore.bytes_per_game
    assert held <= n * per_game + 65536, (held / n, per_game)
    if mode == stakka.AutoresetMode.SAME_STEP:
        assert held >= n * per_game - 65536, (held / n, per_game)
    vec.close()
