#include "VectorBinding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ArrayBlock.h"
#include "ArrayPool.h"
#include "BoundObjects.h"
#include "EnvBinding.h"
#include "stakka/vector/GameBatch.h"
#include "stakka/vector/GameEnv.h"

namespace stakka::binding {
namespace {

// A batch as Python holds it. Its calls release the GIL, so a second Python thread could call in
// while one runs; the batch's own Call turns that into an error before anything is read.
enum class VectorMode { NextStep = 0, SameStep = 1, Disabled = 2 };

template <int Width>
struct VectorCoreOf {
    using Batch = GameBatchOf<Width>;
    using Mode = VectorMode;

    VectorCoreOf(int games, int threads, Mode autoreset, bool raise, const EnvSettings& made)
        : batch(games, threads, made.landings),
          settings(made),
          mode(autoreset),
          raiseIllegal(raise),
          actions(static_cast<std::size_t>(games)),
          over(static_cast<std::size_t>(games), 0),
          finalCode(autoreset == Mode::SameStep ? static_cast<std::size_t>(games) : 0),
          finalPiece(autoreset == Mode::SameStep ? static_cast<std::size_t>(games) : 0) {}

    Batch batch;
    const EnvSettings settings;
    const Mode mode;
    const bool raiseIllegal;
    // What a call works on; used only by the call that holds the batch's Call. The private copy
    // of a step's actions (the caller's array may change while the games play without the GIL),
    // the games a step left over (next-step and disabled modes) and the final state of the games
    // a same-step step restarted (kept in same-step mode only).
    std::vector<std::int64_t> actions;
    std::vector<std::uint8_t> over;
    std::vector<std::int64_t> finalCode, finalPiece;
    // The buffers of the large arrays the calls hand out, used again once Python releases them.
    const std::shared_ptr<ArrayPool> pool = ArrayPool::make();

    // Bytes per game of one call's arrays (the dict layout's, the larger): board and mask, code,
    // piece, rows and reward, truncated, terminated, illegal_action and the three "_key" masks.
    static constexpr std::size_t OUTPUTBYTES =
        Batch::CELLS + Batch::ACTIONS + 4 * sizeof(std::int64_t) + 6 * sizeof(bool);
    // Memory of one game: the batch's and the call's, the final state of same-step mode and the
    // buffers of one call's arrays, which the pool keeps once Python has released them, included.
    static constexpr std::size_t bytesPerGame() {
        return Batch::bytesPerGame() + sizeof(std::uint8_t) + 2 * sizeof(std::int64_t) +
               OUTPUTBYTES;
    }

    // Bytes of the small arrays of a step (those below the pool's size): one buffer holds them
    // all (the final state's arrays of same-step mode take one more when games end).
    std::size_t smallBytes(int games) const {
        const auto n = static_cast<std::size_t>(games);
        const auto small = [](std::size_t bytes) {
            return bytes < ArrayPool::SMALLEST ? ArrayBlock::footprint(bytes) : 0;
        };
        const std::size_t masks = small(n * Batch::ACTIONS) * (settings.maskInObservation ? 2 : 1);
        const std::size_t layout =
            settings.flat ? small(n * Batch::FLAT) : small(n * Batch::CELLS) + 2 * small(n * 8);
        return masks + layout + 2 * small(n * 8) + 6 * small(n);
    }

    typename Batch::Autoreset batchMode() const {
        return mode == Mode::SameStep ? Batch::Autoreset::SameStep : Batch::Autoreset::NextStep;
    }
};

struct VectorCore {
    static constexpr const char* PYTHONNAME = "stakka.VectorEnv";
    VectorCore(int width, int games, int threads, VectorMode autoreset, bool raise,
               const EnvSettings& settings)
        : core(ofWidth<VectorCoreOf>(width, games, threads, autoreset, raise, settings)),
          live(this) {}
    OfEveryWidth<VectorCoreOf> core;
    LiveMark live;
};

// Marks a batch busy for one call, or refuses the call with ValueError.
template <class Batch>
typename Batch::Call batchCall(Batch& batch) {
    try {
        return typename Batch::Call(batch);
    } catch (const typename Batch::Busy&) {
        throw py::value_error("this VectorEnv is already stepping or resetting in another thread");
    }
}

// Games from which a step lets other Python threads run while it plays.
constexpr int GILFREEGAMES = 512;

// An empty dict with room for that many entries: a dict that grows while it is filled builds its
// table twice (an info's six entries outgrow a new dict's). CPython has no public call for it;
// the one it has is kept in the releases this module is built for, and a release without it
// makes a plain dict.
py::dict dictFor([[maybe_unused]] Py_ssize_t entries) {
#if PY_VERSION_HEX < 0x030F0000
    PyObject* made = _PyDict_NewPresized(entries);
#else
    PyObject* made = PyDict_New();
#endif
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(made);
}

// dict[key] = value through the dict's own call (a py::dict's operator[] takes the generic one).
void setItem(py::dict& dict, py::handle key, py::handle value) {
    if (PyDict_SetItem(dict.ptr(), key.ptr(), value.ptr()) != 0) throw py::error_already_set();
}

// The arrays a batch call writes for every game, fresh for every call (their memory from the
// call's block), and the pointers the batch writes them through: the board, code and piece of the
// dict layout, or the rows of the flat one, and the masks.
template <class Batch>
struct BatchArrays {
    BatchArrays(ArrayBlock& callBlock, npy_intp n, bool flatLayout)
        : block(callBlock), mask(block.array(NPY_INT8, {n, Batch::ACTIONS})) {
        if (flatLayout) {
            py::array rows = block.array(NPY_INT8, {n, Batch::FLAT});
            out.flat = dataOf<std::int8_t>(rows);
            flat = std::move(rows);
        } else {
            py::array cells = block.array(NPY_INT8, {n, Batch::HEIGHT, Batch::WIDTH});
            py::array codes = block.array(NPY_INT64, {n});
            py::array pieces = block.array(NPY_INT64, {n});
            out.board = dataOf<std::int8_t>(cells);
            out.code = dataOf<std::int64_t>(codes);
            out.piece = dataOf<std::int64_t>(pieces);
            board = std::move(cells);
            code = std::move(codes);
            piece = std::move(pieces);
        }
        out.mask = dataOf<std::int8_t>(mask);
    }
    // The observations in the layout; with the mask inside, a copy of the masks as written.
    py::object observation(const EnvSettings& settings) const {
        const Keys& k = keys();
        py::object layout = flat;
        if (!out.flat) {
            py::dict obs = dictFor(3);
            setItem(obs, k.board, board);
            setItem(obs, k.code, code);
            setItem(obs, k.piece, piece);
            layout = std::move(obs);
        }
        if (!settings.maskInObservation) return layout;
        py::dict wrapped;
        wrapped[k.observation] = std::move(layout);
        wrapped[k.actionMask] = block.copyOf(mask);
        return wrapped;
    }

    ArrayBlock& block;
    // The arrays of the layout (py::object: an empty py::array would be a numpy array of its
    // own, made and dropped at every call); the others stay null.
    py::object board, code, piece, flat;
    py::array mask;
    typename Batch::Outputs out;
};

// The info of a batch call as Gymnasium's vector environments build it from every game's own:
// each key beside a bool array "_key" that marks the games that reported it.
py::dict batchInfo(ArrayBlock& block, py::array mask, py::array rows, py::array illegal,
                   const py::array& reported) {
    const Keys& k = keys();
    py::dict info = dictFor(6);
    setItem(info, k.actionMask, mask);
    setItem(info, k.actionMaskMask, reported);
    setItem(info, k.rows, rows);
    setItem(info, k.rowsMask, block.copyOf(reported));
    setItem(info, k.illegalAction, illegal);
    setItem(info, k.illegalActionMask, block.copyOf(reported));
    return info;
}

// The actions of a step, one integer per game, from a numpy array or anything numpy reads as one
// (a list), copied into the core's own buffer and checked to lie in the action space.
template <class Core>
void copyActions(const py::handle& value, Core& core) {
    constexpr int ACTIONS = Core::Batch::ACTIONS;
    const int n = core.batch.size();
    const auto asArray = [&value] {
        if (py::isinstance<py::array>(value)) return py::reinterpret_borrow<py::array>(value);
        PyObject* made = PyArray_FromAny(value.ptr(), nullptr, 0, 0, 0, nullptr);
        if (made == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::array>(made);
    };
    const py::array array = asArray();
    auto* raw = reinterpret_cast<PyArrayObject*>(array.ptr());
    const char kind = PyArray_DESCR(raw)->kind;
    const auto shapeText = [&] {
        return "actions must have shape (" + std::to_string(n) + ",), got " +
               py::str(py::tuple(array.attr("shape"))).cast<std::string>();
    };
    if (kind != 'i' && kind != 'u')
        raisePackageError("InvalidTypeError",
                          "actions must be integers, one per game, not of dtype " +
                              py::str(array.dtype()).cast<std::string>());
    if (array.ndim() == 0) raisePackageError("NotPerGameError", shapeText() + ": one per game");
    if (array.ndim() != 1 || array.shape(0) != n)
        raisePackageError("InvalidValueError", shapeText());
    if (PyArray_TYPE(raw) == NPY_INT64 && PyArray_ISCARRAY_RO(raw) && PyArray_ISNOTSWAPPED(raw)) {
        // The common case, the batch's own type in order: copied as it is.
        std::memcpy(core.actions.data(), PyArray_DATA(raw),
                    static_cast<std::size_t>(n) * sizeof(std::int64_t));
    } else {
        const auto given =
            py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(array);
        if (!given) throw py::error_already_set();
        std::copy_n(given.data(), n, core.actions.data());
    }
    // One pass without branches, as all are in range but for a mistake; the search after.
    std::uint64_t outside = 0;
    for (const std::int64_t a : core.actions) outside |= static_cast<std::uint64_t>(a) >= ACTIONS;
    if (outside == 0) return;
    for (int i = 0; i < n; ++i) {
        const std::int64_t a = core.actions[static_cast<std::size_t>(i)];
        // The action as given: an unsigned one of 2^63 or more reads negative once cast.
        if (a < 0 || a >= ACTIONS)
            raisePackageError("InvalidValueError",
                              "game " + std::to_string(i) + ": action " +
                                  py::str(array[py::int_(i)]).cast<std::string>() +
                                  " is outside 0.." + std::to_string(ACTIONS - 1));
    }
}

// A reset of a batch: every game, or those marked in which; seeds None, a first seed (game i
// takes seed + i, which the package keeps below 2**64) or one seed or None per game.
template <class Core>
py::tuple vectorResetOf(Core& core, const py::object& seeds, const py::object& which) {
    using Batch = typename Core::Batch;
    Batch& batch = core.batch;
    const typename Batch::Call call = batchCall(batch);
    const int n = batch.size();
    std::vector<std::optional<std::uint64_t>> gameSeeds;
    std::optional<std::uint64_t> first;  // game i seeded first + i, spelt out without the GIL
    if (py::isinstance<py::list>(seeds) || py::isinstance<py::tuple>(seeds)) {
        const auto list = py::reinterpret_borrow<py::sequence>(seeds);
        if (static_cast<int>(list.size()) != n)
            throw py::value_error("reset(seed=[...]) needs one seed per game: " +
                                  std::to_string(n) + ", got " + std::to_string(list.size()));
        for (const py::handle seed : list) gameSeeds.push_back(seedFrom(seed));
    } else if ((first = seedFrom(seeds))) {
        if (*first > UINT64_MAX - static_cast<std::uint64_t>(n - 1))
            throw py::value_error("the seeds of the games pass 2**64-1");
    }
    std::optional<py::array_t<bool, py::array::c_style>> chosen;
    if (!which.is_none()) {
        chosen = py::array_t<bool, py::array::c_style>::ensure(which);
        if (!*chosen || chosen->ndim() != 1 || chosen->shape(0) != n)
            throw py::value_error("reset_mask must be a bool array of shape (" + std::to_string(n) +
                                  ",)");
        if (!batch.started(call))
            throw py::value_error("the first reset must reset every game (no reset_mask)");
    }
    const bool* mask = chosen ? chosen->data() : nullptr;
    ArrayBlock block(*core.pool, core.smallBytes(n));
    BatchArrays<Batch> arrays(block, n, core.settings.flat);
    {
        py::gil_scoped_release release;
        if (first) {
            gameSeeds.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) gameSeeds.push_back(*first + static_cast<std::uint64_t>(i));
        }
        batch.reset(call, gameSeeds, mask, arrays.out);
    }
    // Before the info's masks of the games left out are cleared: their observations are the
    // games' own.
    py::object observation = arrays.observation(core.settings);
    py::array reported = block.boolArray(n, true);
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (mask != nullptr && !mask[i]) {
            // A game left out reports nothing: Gymnasium's zeros under a False "_key".
            std::memset(cellsOf(arrays.mask) + at * Batch::ACTIONS, 0, Batch::ACTIONS);
            dataOf<bool>(reported)[i] = false;
        } else {
            core.over[at] = 0;
        }
    }
    return py::make_tuple(std::move(observation),
                          batchInfo(block, arrays.mask, block.array(NPY_INT64, {n}, true),
                                    block.array(NPY_BOOL, {n}, true), reported));
}

// Refuses a step's actions before any game plays: a game left over when autoreset is disabled,
// and, when illegal actions raise, an action outside its game's mask.
template <class Core>
void checkStep(Core& core, const typename Core::Batch::Call& call) {
    using Batch = typename Core::Batch;
    using Masks = typename Batch::Masks;
    Batch& batch = core.batch;
    if (core.mode == VectorMode::Disabled) {
        const auto found = std::find(core.over.begin(), core.over.end(), 1);
        if (found != core.over.end())
            throw py::value_error("game " + std::to_string(found - core.over.begin()) +
                                  " is over and autoreset is disabled; reset it first "
                                  "(reset(options={\"reset_mask\": ...}))");
    }
    if (!core.raiseIllegal) return;
    // A game that is over plays no action this step (it restarts), so any action is fine.
    Masks& candidates = Masks::shared();
    for (int i = 0; i < batch.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (core.over[at]) continue;
        const int piece = batch.piece(call, i);
        const typename Masks::Mask mask = candidates.of(batch.code(call, i), piece);
        const auto action = static_cast<int>(core.actions[at]);
        if (((mask >> action) & 1u) == 0)
            throw py::value_error("game " + std::to_string(i) + ": " +
                                  illegalText(action, piece, mask, Batch::ACTIONS));
    }
}

// Gymnasium's same-step outputs for the games whose last landing a step was: the final
// observation (an object array, None for the other games) and the final info, added to info,
// while the step's own rows and illegal flags of those games become those of the new game's
// reset.
template <class Core>
void addFinals(const Core& core, ArrayBlock& block, const py::array& truncated,
               const py::array& rows, const py::array& illegal, py::dict& info) {
    using Batch = typename Core::Batch;
    using Masks = typename Batch::Masks;
    const Keys& k = keys();
    const int n = core.batch.size();
    const bool* ended = dataOf<bool>(truncated);
    // numpy fills a new object array with null references, which the loop replaces.
    py::array finalObs = newArray(NPY_OBJECT, {n});
    py::array finalMask = block.array(NPY_INT8, {n, Batch::ACTIONS}, true);
    py::array finalRows = block.array(NPY_INT64, {n}, true);
    py::array finalIllegal = block.array(NPY_BOOL, {n}, true);
    auto** slots = dataOf<PyObject*>(finalObs);
    std::array<bool, Batch::CELLS> board{};
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (!ended[i]) {
            slots[i] = Py_NewRef(Py_None);
            continue;
        }
        const int code = static_cast<int>(core.finalCode[at]);
        const int piece = static_cast<int>(core.finalPiece[at]);
        Masks::board(code, board.data());
        slots[i] =
            observationIn<typename Batch::Env>(core.settings, board, code, piece).release().ptr();
        Masks::spread(Masks::shared().of(code, piece), cellsOf(finalMask) + at * Batch::ACTIONS);
        std::int64_t& stepRows = dataOf<std::int64_t>(rows)[i];
        bool& stepIllegal = dataOf<bool>(illegal)[i];
        dataOf<std::int64_t>(finalRows)[i] = stepRows;
        dataOf<bool>(finalIllegal)[i] = stepIllegal;
        stepRows = 0;
        stepIllegal = false;
    }
    const py::array endedMask = block.copyOf(truncated);
    info[k.finalObs] = std::move(finalObs);
    info[k.finalObsMask] = endedMask;
    info[k.finalInfo] = batchInfo(block, std::move(finalMask), std::move(finalRows),
                                  std::move(finalIllegal), block.copyOf(endedMask));
    info[k.finalInfoMask] = block.copyOf(endedMask);
}

// A step of a batch, with the outputs of Gymnasium's vector environments for the core's mode.
template <class Core>
py::tuple vectorStepOf(Core& core, const py::handle& value) {
    using Batch = typename Core::Batch;
    Batch& batch = core.batch;
    // The call first: nothing of the games is read before it holds the batch.
    const typename Batch::Call call = batchCall(batch);
    if (!batch.started(call)) throw py::value_error("call reset() before step()");
    const int n = batch.size();
    copyActions(value, core);
    checkStep(core, call);
    ArrayBlock block(*core.pool, core.smallBytes(n));
    BatchArrays<Batch> arrays(block, n, core.settings.flat);
    py::array rows = block.array(NPY_INT64, {n});
    py::array reward = block.array(NPY_FLOAT64, {n});
    py::array truncated = block.array(NPY_BOOL, {n});
    py::array illegal = block.array(NPY_BOOL, {n});
    const bool sameStep = core.mode == VectorMode::SameStep;
    arrays.out.rows = dataOf<std::int64_t>(rows);
    arrays.out.reward = dataOf<double>(reward);
    arrays.out.truncated = dataOf<bool>(truncated);
    arrays.out.illegal = dataOf<bool>(illegal);
    if (sameStep) {
        arrays.out.finalCode = core.finalCode.data();
        arrays.out.finalPiece = core.finalPiece.data();
    }
    {
        // Other Python threads run while the games play, but for a step too short to repay
        // handing the interpreter over and taking it back (a few microseconds).
        std::optional<py::gil_scoped_release> release;
        if (n >= GILFREEGAMES) release.emplace();
        batch.step(call, core.actions, arrays.out, core.batchMode());
        if (const double scale = core.settings.rewardScale; scale != 1.0) {
            double* rewards = arrays.out.reward;
            for (int i = 0; i < n; ++i) rewards[i] *= scale;
        }
    }
    const bool* ended = dataOf<bool>(truncated);
    int endedCount = 0;
    if (sameStep) {
        for (int i = 0; i < n; ++i) endedCount += ended[i];
    } else {
        std::memcpy(core.over.data(), ended, static_cast<std::size_t>(n));
    }
    py::array reported = block.boolArray(n, true);
    py::dict info;
    if (endedCount > 0) {
        // The final observations' keys first, then the step's own.
        addFinals(core, block, truncated, rows, illegal, info);
        const py::dict own =
            batchInfo(block, arrays.mask, std::move(rows), std::move(illegal), reported);
        for (const auto item : own) info[item.first] = item.second;
    } else {
        info = batchInfo(block, arrays.mask, std::move(rows), std::move(illegal), reported);
    }
    py::object observation = arrays.observation(core.settings);
    return py::make_tuple(std::move(observation), std::move(reward),
                          block.array(NPY_BOOL, {n}, true), std::move(truncated), std::move(info));
}

// Every game's observation now and its landings since its reset.
template <class Core>
py::tuple vectorGamesOf(Core& core) {
    using Batch = typename Core::Batch;
    Batch& batch = core.batch;
    const typename Batch::Call call = batchCall(batch);
    if (!batch.started(call)) throw py::value_error("call reset() first");
    const int n = batch.size();
    ArrayBlock block(*core.pool, core.smallBytes(n));
    BatchArrays<Batch> arrays(block, n, false);
    py::array landings = block.array(NPY_INT64, {n});
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const int code = batch.code(call, i);
        Batch::Masks::board(code, arrays.out.board + at * Batch::CELLS);
        arrays.out.code[i] = code;
        arrays.out.piece[i] = batch.piece(call, i);
        dataOf<std::int64_t>(landings)[i] = batch.landings(call, i);
    }
    return py::make_tuple(arrays.observation(EnvSettings{}), landings);
}

py::tuple vectorReset(VectorCore& self, const py::object& seeds, const py::object& which) {
    return std::visit([&](auto& core) { return vectorResetOf(core, seeds, which); },
                      constructed(self).core);
}

py::tuple vectorStep(VectorCore& self, py::handle value) {
    return std::visit([&](auto& core) { return vectorStepOf(core, value); }, self.core);
}

py::tuple vectorGames(VectorCore& self) {
    return std::visit([](auto& core) { return vectorGamesOf(core); }, constructed(self).core);
}

std::unique_ptr<VectorCore> makeVectorCore(int games, int threads, int mode, bool raiseIllegal,
                                           int width, bool flat, bool maskInObservation,
                                           double rewardScale, int landings) {
    if (games < 1 || games > GameBatch::MAXGAMES)
        throw py::value_error("num_envs must be in 1.." + std::to_string(GameBatch::MAXGAMES) +
                              ", got " + std::to_string(games));
    if (threads < 1)
        throw py::value_error("threads must be at least 1, got " + std::to_string(threads));
    if (mode < 0 || mode > 2) throw py::value_error("autoreset mode must be 0, 1 or 2");
    if (const int available = StepPool::processorsAvailable(); threads > available) {
        const std::string text = "threads=" + std::to_string(threads) + " exceeds the " +
                                 std::to_string(available) + " processors available; using " +
                                 std::to_string(available);
        if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 2) != 0) throw py::error_already_set();
    }
    checkWidth(width);
    if (landings < 1 || landings > GameBatch::LANDINGS)
        throw py::value_error("max_landings must be in 1.." + std::to_string(GameBatch::LANDINGS) +
                              ", got " + std::to_string(landings));
    return std::make_unique<VectorCore>(width, games, threads, static_cast<VectorMode>(mode),
                                        raiseIllegal,
                                        EnvSettings{.flat = flat,
                                                    .maskInObservation = maskInObservation,
                                                    .rewardScale = rewardScale,
                                                    .landings = landings});
}

// VectorEnvCore.step(actions) as a method of CPython's own: pybind11's dispatch of a call (its
// argument lists on the heap, the type's lookup by name, the conversions) took a tenth of the
// fixed cost of a step. The descriptor that calls it has checked that self is a VectorEnvCore.
PyObject* stepMethod(PyObject* self, PyObject* const* args, Py_ssize_t positional,
                     PyObject* names) {
    try {
        const Py_ssize_t named = names == nullptr ? 0 : PyTuple_GET_SIZE(names);
        if (positional + named != 1)
            throw py::type_error("step() takes one argument, actions (" +
                                 std::to_string(positional + named) + " given)");
        if (named == 1 &&
            PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(names, 0), "actions") != 0)
            throw py::type_error("step() got an unexpected keyword argument " +
                                 py::repr(PyTuple_GET_ITEM(names, 0)).cast<std::string>());
        // The type's record, found once; the value of an object made by __new__ alone is null.
        static const py::detail::type_info* const type =
            py::detail::get_type_info(typeid(VectorCore), true);
        auto* object = reinterpret_cast<py::detail::instance*>(self);
        auto* core = static_cast<VectorCore*>(object->get_value_and_holder(type).value_ptr());
        return vectorStep(constructed(core), py::handle(args[0])).release().ptr();
    } catch (...) {
        // As pybind11 turns the exceptions of its own functions into Python's.
        if (!py::detail::apply_exception_translators(
                py::detail::get_local_internals().registered_exception_translators) &&
            !py::detail::apply_exception_translators(
                py::detail::get_internals().registered_exception_translators))
            PyErr_SetString(PyExc_SystemError, "an exception escaped every translator");
        return nullptr;
    }
}

}  // namespace

void initVectorEnv(py::module_& m) {
    m.attr("GAMES_PER_THREAD") = GameBatch::GAMESPERTHREAD;
    py::class_<VectorCore> cls(m, "VectorEnvCore",
                               "Many games stepped at once; the C++ half of stakka.VectorEnv.");
    cls.def(py::init(&makeVectorCore), py::arg("num_envs"), py::arg("threads"),
            py::arg("autoreset"), py::arg("raise_illegal"), py::arg("width") = GameEnv::WIDTH,
            py::kw_only(), py::arg("flat") = false, py::arg("mask_in_observation") = false,
            py::arg("reward_scale") = 1.0, py::arg("max_landings") = GameBatch::LANDINGS)
        .def_property_readonly(
            "num_envs",
            [](VectorCore& self) {
                return std::visit([](const auto& core) { return core.batch.size(); },
                                  constructed(self).core);
            },
            "Games of the batch.")
        .def_property_readonly(
            "threads",
            [](VectorCore& self) {
                return std::visit([](const auto& core) { return core.batch.threads(); },
                                  constructed(self).core);
            },
            "Threads that step the games.")
        .def_property_readonly(
            "width",
            [](VectorCore& self) {
                return std::visit([](const auto& core) { return core.batch.WIDTH; },
                                  constructed(self).core);
            },
            "Columns of the games' well.")
        .def_property_readonly(
            "max_landings",
            [](VectorCore& self) {
                return std::visit([](const auto& core) { return core.batch.limit(); },
                                  constructed(self).core);
            },
            "Landings of a game: its last one returns truncated=True.")
        .def_property_readonly_static(
            "bytes_per_game",
            [](const py::object&) { return VectorCoreOf<GameBatch::WIDTH>::bytesPerGame(); },
            "Memory of one game of a batch of the built width, in bytes (same-step mode; the "
            "other modes keep 16 bytes less), with the buffers of one step's arrays, which the "
            "batch keeps for the next steps once they are released.")
        .def("_reset", &vectorReset, py::arg("seeds") = py::none(), py::arg("which") = py::none(),
             "Resets every game, or those marked in which; seeds: None, the first game's seed "
             "(game i takes seed + i) or a list of one seed or None per game.")
        .def("_games", &vectorGames,
             "Every game's observation now and its landings since its reset.");
    static PyMethodDef step = {
        "step", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&stepMethod)),
        METH_FASTCALL | METH_KEYWORDS,
        "step($self, /, actions)\n--\n\nSteps every game; returns (observations, rewards, "
        "terminations, "
        "truncations, infos)."};
    PyObject* method = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), &step);
    if (method == nullptr) throw py::error_already_set();
    cls.attr("step") = py::reinterpret_steal<py::object>(method);
}

}  // namespace stakka::binding
