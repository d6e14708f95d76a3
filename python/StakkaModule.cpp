// The extension module _stakka behind the Python package stakka: the game as an environment, many
// games stepped at once, and the helpers the package wraps. Everything that runs per step is built
// here in C++ with numpy's own C interface, so a step from Python costs little more than the call.
// Observations and masks are int8 arrays holding 0 and 1, written from the engine's bools (one
// byte each, the same bytes).
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/agent/SettingDescriptor.h"
#include "stakka/agent/TrainingRun.h"
#include "stakka/analysis/GameAnalysis.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/vector/GameBatch.h"
#include "stakka/vector/GameEnv.h"

namespace py = pybind11;

namespace stakka {
namespace {

const char* pieceName(int type) {
    static constexpr const char* names[] = {"single", "double", "L", "square", "diagonal"};
    return type >= 0 && type < CandidateMasks::TYPES ? names[type] : "unknown";
}

std::string typeName(py::handle value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

// True and False, Python's or numpy's: integers to Python, but never meant as an action or seed.
bool isTruthValue(py::handle value) {
    return PyBool_Check(value.ptr()) || PyArray_IsScalar(value.ptr(), Bool);
}

// The Python int of an object that claims to be an integer (__index__), which may still refuse.
py::object integerOf(py::handle value) {
    PyObject* number = PyNumber_Index(value.ptr());
    if (number == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(number);
}

// An action from Python as a Python int: an integer (Python or numpy), nothing else. Converting
// it may run the object's own __index__, which may do anything, so callers convert before they
// look at a game, and check its range against the game's actions after (actionIn).
py::object actionInteger(py::handle value) {
    if (PyLong_CheckExact(value.ptr())) return py::reinterpret_borrow<py::object>(value);
    if (isTruthValue(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error("an action must be an integer, not " + typeName(value));
    // An array names one action only without dimensions, as Gymnasium's Discrete holds it.
    if (PyArray_Check(value.ptr()) &&
        PyArray_NDIM(reinterpret_cast<PyArrayObject*>(value.ptr())) != 0)
        throw py::type_error("an action must be an integer, not an array of shape " +
                             py::str(value.attr("shape")).cast<std::string>());
    return integerOf(value);
}

// The action of a game of `actions` actions that an actionInteger names.
int actionIn(const py::object& number, int actions) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow == 0 && value >= 0 && value < actions) return static_cast<int>(value);
    throw py::value_error("action " + py::str(number).cast<std::string>() + " is outside 0.." +
                          std::to_string(actions - 1));
}

std::string legalList(std::uint64_t mask, int actions) {
    std::string text;
    for (int a = 0; a < actions; ++a) {
        if (((mask >> a) & 1u) == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(a);
    }
    return text;
}

std::string illegalText(int action, int piece, std::uint64_t mask, int actions) {
    return "action " + std::to_string(action) + " is not a legal placement of piece " +
           std::to_string(piece) + " (" + pieceName(piece) +
           ") on this board; legal actions: " + legalList(mask, actions);
}

// A game seed from Python: None or an integer in 0..2**64-1 (the package folds larger seeds into
// that range first).
std::optional<std::uint64_t> seedFrom(py::handle value) {
    if (value.is_none()) return std::nullopt;
    if (isTruthValue(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error("a seed must be a non-negative integer or None, not " +
                             typeName(value));
    const py::object number = integerOf(value);
    const unsigned long long seed = PyLong_AsUnsignedLongLong(number.ptr());
    if (seed == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        throw py::value_error("a seed must lie in 0..2**64-1, got " +
                              py::str(number).cast<std::string>());
    }
    return seed;
}

// Interned keys of the observation and info dicts. The references are kept for the life of the
// process: a static object releasing them would run after the interpreter has gone.
py::handle interned(const char* text) { return PyUnicode_InternFromString(text); }
struct Keys {
    py::handle board = interned("board");
    py::handle code = interned("code");
    py::handle piece = interned("piece");
    py::handle actionMask = interned("action_mask");
    py::handle rows = interned("rows");
    py::handle illegalAction = interned("illegal_action");
    py::handle actionMaskMask = interned("_action_mask");
    py::handle rowsMask = interned("_rows");
    py::handle illegalActionMask = interned("_illegal_action");
    py::handle finalObs = interned("final_obs");
    py::handle finalObsMask = interned("_final_obs");
    py::handle finalInfo = interned("final_info");
    py::handle finalInfoMask = interned("_final_info");
};
const Keys& keys() {
    static const Keys values;
    return values;
}

// numpy int64 scalars of every board code of the built well (and so of every piece type), made
// once: observations hand them out as their space's dtype without making a new object per step.
// Kept for the life of the process, as the keys are. The codes of wider wells are made as met.
py::object int64Scalar(int value) {
    // A handle, kept for the life of the process like the scalars: a static object would release
    // its reference after the interpreter has gone.
    static const py::handle int64 =
        py::object(py::module_::import("numpy").attr("int64")).release();
    static const std::vector<py::handle> scalars = [] {
        std::vector<py::handle> made;
        for (int k = 0; k < CandidateMasks::CODES; ++k) made.push_back(int64(k).release());
        return made;
    }();
    if (value >= 0 && value < CandidateMasks::CODES)
        return py::reinterpret_borrow<py::object>(scalars[static_cast<std::size_t>(value)]);
    return int64(value);
}

// A new C-ordered numpy array of the type number's elements, uninitialised or zeroed.
py::array newArray(int type, std::initializer_list<npy_intp> shape, bool zeroed = false) {
    constexpr std::size_t MAXDIMS = 3;
    if (shape.size() > MAXDIMS) throw std::logic_error("newArray: too many dimensions");
    npy_intp dims[MAXDIMS] = {};
    std::copy(shape.begin(), shape.end(), dims);
    const int nd = static_cast<int>(shape.size());
    PyObject* made = zeroed ? PyArray_ZEROS(nd, dims, type, 0) : PyArray_SimpleNew(nd, dims, type);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(made);
}
template <typename T>
T* dataOf(const py::array& array) {
    return static_cast<T*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.ptr())));
}
// Bools and int8s of 0 and 1 are the same bytes; the engine writes bools into int8 arrays.
bool* cellsOf(const py::array& array) { return dataOf<bool>(array); }
py::array boolArray(npy_intp n, bool value) {
    py::array made = newArray(NPY_BOOL, {n});
    std::memset(dataOf<bool>(made), value ? 1 : 0, static_cast<std::size_t>(n));
    return made;
}
py::array copyOf(const py::array& array) {
    PyObject* made = PyArray_NewCopy(reinterpret_cast<PyArrayObject*>(array.ptr()), NPY_CORDER);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(made);
}

// The objects of this module whose constructor has run, by address. pybind11 hands a method an
// object made by __new__ alone (its __init__ never ran) as uninitialised memory, so every method
// of a class with state looks its object up here first. Read and written with the GIL held.
std::unordered_set<const void*>& liveObjects() {
    static std::unordered_set<const void*> objects;  // guarded by the GIL
    return objects;
}
template <typename T>
T& constructed(T& object) {
    if (liveObjects().count(&object) == 0)
        throw py::type_error(std::string("this ") + T::PYTHONNAME +
                             " was made without its __init__ (for example by __new__ alone); "
                             "make one by calling the class");
    return object;
}
// Registers the object while it lives; a member of each class with state.
class LiveMark {
  public:
    explicit LiveMark(const void* owner) : object(owner) { liveObjects().insert(object); }
    LiveMark(const LiveMark&) = delete;
    LiveMark& operator=(const LiveMark&) = delete;
    ~LiveMark() { liveObjects().erase(object); }

  private:
    const void* object;
};

// One game as Python holds it: the game, whether an action outside the mask raises, and what a
// copy is rebuilt from (the seed the game was reset with and the actions it has played: the
// engine's landings are deterministic, so replaying them rebuilds every bit of the game).
// One game or one batch of a width chosen when it is made, 6 to 10 columns: every call is passed
// on to the game or batch of that width (std::visit).
template <template <int> class Of>
using OfEveryWidth = std::variant<Of<6>, Of<7>, Of<8>, Of<9>, Of<10>>;

template <template <int> class Of, typename... Args>
OfEveryWidth<Of> ofWidth(int width, Args&&... args) {
    switch (width) {
        case 6:
            return OfEveryWidth<Of>(std::in_place_index<0>, std::forward<Args>(args)...);
        case 7:
            return OfEveryWidth<Of>(std::in_place_index<1>, std::forward<Args>(args)...);
        case 8:
            return OfEveryWidth<Of>(std::in_place_index<2>, std::forward<Args>(args)...);
        case 9:
            return OfEveryWidth<Of>(std::in_place_index<3>, std::forward<Args>(args)...);
        case 10:
            return OfEveryWidth<Of>(std::in_place_index<4>, std::forward<Args>(args)...);
        default:
            throw py::value_error("width must be in 6..10, got " + std::to_string(width));
    }
}

struct EnvCore {
    static constexpr const char* PYTHONNAME = "stakka.Env";
    explicit EnvCore(int width) : env(ofWidth<GameEnvOf>(width)), live(this) {
        played.reserve(ContourStakka::TETROMINOLIMIT);
    }

    OfEveryWidth<GameEnvOf> env;
    bool raiseIllegal = false;
    std::uint64_t startSeed = 0;       // the seed the current game was reset with
    std::vector<std::uint8_t> played;  // the actions the current game has played, in order
    LiveMark live;

    void reset(std::optional<std::uint64_t> seed) {
        std::visit(
            [&](auto& game) {
                startSeed = seed ? *seed : game.nextSeed();
                game.reset(startSeed);
            },
            env);
        played.clear();
    }
};

template <class Env>
void requireStarted(const Env& env) {
    if (!env.started()) throw py::value_error("call reset() before step()");
    if (env.over())
        throw py::value_error(
            "the game is over after its last landing; call reset() for a new one");
}

// The observation of a game of the width of Env: its board as int8, its board code and piece as
// numpy int64.
template <class Env>
py::dict observationOf(std::span<const bool> board, int code, int piece) {
    const Keys& k = keys();
    py::array cells = newArray(NPY_INT8, {Env::HEIGHT, Env::WIDTH});
    std::memcpy(cellsOf(cells), board.data(), Env::CELLS);
    py::dict obs;
    obs[k.board] = std::move(cells);
    obs[k.code] = int64Scalar(code);
    obs[k.piece] = int64Scalar(piece);
    return obs;
}
template <class Env>
py::dict infoOf(typename Env::Mask mask, int rows, bool illegal) {
    const Keys& k = keys();
    py::array actionMask = newArray(NPY_INT8, {Env::ACTIONS});
    Env::Masks::spread(mask, cellsOf(actionMask));
    py::dict info;
    info[k.actionMask] = std::move(actionMask);
    info[k.rows] = rows;
    info[k.illegalAction] = py::bool_(illegal);
    return info;
}

// A batch as Python holds it. Its calls release the GIL, so a second Python thread could call in
// while one runs; the batch's own Call turns that into an error before anything is read.
enum class VectorMode { NextStep = 0, SameStep = 1, Disabled = 2 };

template <int Width>
struct VectorCoreOf {
    using Batch = GameBatchOf<Width>;
    using Mode = VectorMode;

    VectorCoreOf(int games, int threads, Mode autoreset, bool raise)
        : batch(games, threads),
          mode(autoreset),
          raiseIllegal(raise),
          actions(static_cast<std::size_t>(games)),
          over(static_cast<std::size_t>(games), 0),
          finalCode(autoreset == Mode::SameStep ? static_cast<std::size_t>(games) : 0),
          finalPiece(autoreset == Mode::SameStep ? static_cast<std::size_t>(games) : 0) {}

    Batch batch;
    const Mode mode;
    const bool raiseIllegal;
    // What a call works on; used only by the call that holds the batch's Call. The private copy
    // of a step's actions (the caller's array may change while the games play without the GIL),
    // the games a step left over (next-step and disabled modes) and the final state of the games
    // a same-step step restarted (kept in same-step mode only).
    std::vector<std::int64_t> actions;
    std::vector<std::uint8_t> over;
    std::vector<std::int64_t> finalCode, finalPiece;

    // Memory of one game: the batch's and the call's, the final state of same-step mode included.
    static constexpr std::size_t bytesPerGame() {
        return Batch::bytesPerGame() + sizeof(std::uint8_t) + 2 * sizeof(std::int64_t);
    }

    typename Batch::Autoreset batchMode() const {
        return mode == Mode::SameStep ? Batch::Autoreset::SameStep : Batch::Autoreset::NextStep;
    }
};

struct VectorCore {
    static constexpr const char* PYTHONNAME = "stakka.VectorEnv";
    VectorCore(int width, int games, int threads, VectorMode autoreset, bool raise)
        : core(ofWidth<VectorCoreOf>(width, games, threads, autoreset, raise)), live(this) {}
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

// The arrays a batch call writes for every game, fresh for every call, and the pointers the
// batch writes them through.
template <class Batch>
struct BatchArrays {
    explicit BatchArrays(npy_intp n)
        : board(newArray(NPY_INT8, {n, Batch::HEIGHT, Batch::WIDTH})),
          code(newArray(NPY_INT64, {n})),
          piece(newArray(NPY_INT64, {n})),
          mask(newArray(NPY_INT8, {n, Batch::ACTIONS})) {
        out.board = dataOf<std::int8_t>(board);
        out.code = dataOf<std::int64_t>(code);
        out.piece = dataOf<std::int64_t>(piece);
        out.mask = dataOf<std::int8_t>(mask);
    }
    py::dict observation() const {
        const Keys& k = keys();
        py::dict obs;
        obs[k.board] = board;
        obs[k.code] = code;
        obs[k.piece] = piece;
        return obs;
    }

    py::array board, code, piece, mask;
    typename Batch::Outputs out;
};

// The info of a batch call as Gymnasium's vector environments build it from every game's own:
// each key beside a bool array "_key" that marks the games that reported it.
py::dict batchInfo(py::array mask, py::array rows, py::array illegal, const py::array& reported) {
    const Keys& k = keys();
    py::dict info;
    info[k.actionMask] = std::move(mask);
    info[k.actionMaskMask] = reported;
    info[k.rows] = std::move(rows);
    info[k.rowsMask] = copyOf(reported);
    info[k.illegalAction] = std::move(illegal);
    info[k.illegalActionMask] = copyOf(reported);
    return info;
}

// The actions of a step, one integer per game, from a numpy array or anything numpy reads as one
// (a list), copied into the core's own buffer and checked to lie in the action space.
template <class Core>
void copyActions(const py::handle& value, Core& core) {
    constexpr int ACTIONS = Core::Batch::ACTIONS;
    const int n = core.batch.size();
    py::array array;
    if (py::isinstance<py::array>(value)) {
        array = py::reinterpret_borrow<py::array>(value);
    } else {
        PyObject* made = PyArray_FromAny(value.ptr(), nullptr, 0, 0, 0, nullptr);
        if (made == nullptr) throw py::error_already_set();
        array = py::reinterpret_steal<py::array>(made);
    }
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u')
        throw py::type_error("actions must be integers, one per game, not of dtype " +
                             py::str(array.dtype()).cast<std::string>());
    if (array.ndim() != 1 || array.shape(0) != n)
        throw py::value_error("actions must have shape (" + std::to_string(n) + ",), got " +
                              py::str(py::tuple(array.attr("shape"))).cast<std::string>());
    const auto given =
        py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(array);
    if (!given) throw py::error_already_set();
    std::copy_n(given.data(), n, core.actions.data());
    // One pass without branches, as all are in range but for a mistake; the search after.
    std::uint64_t outside = 0;
    for (const std::int64_t a : core.actions) outside |= static_cast<std::uint64_t>(a) >= ACTIONS;
    if (outside == 0) return;
    for (int i = 0; i < n; ++i) {
        const std::int64_t a = core.actions[static_cast<std::size_t>(i)];
        // The action as given: an unsigned one of 2^63 or more reads negative once cast.
        if (a < 0 || a >= ACTIONS)
            throw py::value_error("game " + std::to_string(i) + ": action " +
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
    BatchArrays<Batch> arrays(n);
    {
        py::gil_scoped_release release;
        if (first) {
            gameSeeds.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) gameSeeds.push_back(*first + static_cast<std::uint64_t>(i));
        }
        batch.reset(call, gameSeeds, mask, arrays.out);
    }
    py::array reported = boolArray(n, true);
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
    return py::make_tuple(arrays.observation(),
                          batchInfo(arrays.mask, newArray(NPY_INT64, {n}, true),
                                    newArray(NPY_BOOL, {n}, true), reported));
}

// A step of a batch, with the outputs of Gymnasium's vector environments for the core's mode.
template <class Core>
py::tuple vectorStepOf(Core& core, const py::handle& value) {
    using Batch = typename Core::Batch;
    using Masks = typename Batch::Masks;
    Batch& batch = core.batch;
    // The call first: nothing of the games is read before it holds the batch.
    const typename Batch::Call call = batchCall(batch);
    if (!batch.started(call)) throw py::value_error("call reset() before step()");
    const int n = batch.size();
    copyActions(value, core);
    if (core.mode == VectorMode::Disabled) {
        const auto found = std::find(core.over.begin(), core.over.end(), 1);
        if (found != core.over.end())
            throw py::value_error("game " + std::to_string(found - core.over.begin()) +
                                  " is over and autoreset is disabled; reset it first "
                                  "(reset(options={\"reset_mask\": ...}))");
    }
    if (core.raiseIllegal) {
        // A game that is over plays no action this step (it restarts), so any action is fine.
        Masks& candidates = Masks::shared();
        for (int i = 0; i < n; ++i) {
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
    BatchArrays<Batch> arrays(n);
    py::array rows = newArray(NPY_INT64, {n});
    py::array reward = newArray(NPY_FLOAT64, {n});
    py::array truncated = newArray(NPY_BOOL, {n});
    py::array illegal = newArray(NPY_BOOL, {n});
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
        py::gil_scoped_release release;
        batch.step(call, core.actions, arrays.out, core.batchMode());
    }
    const bool* ended = dataOf<bool>(truncated);
    int endedCount = 0;
    if (sameStep) {
        for (int i = 0; i < n; ++i) endedCount += ended[i];
    } else {
        std::memcpy(core.over.data(), ended, static_cast<std::size_t>(n));
    }
    py::array reported = boolArray(n, true);
    py::dict info;
    if (endedCount > 0) {
        // Gymnasium's same-step outputs for the games whose last landing this was: the final
        // observation (an object array, None for the other games) and the final info, while the
        // info proper is that of the new game's reset.
        const Keys& k = keys();
        // numpy fills a new object array with null references, which the loop replaces.
        py::array finalObs = newArray(NPY_OBJECT, {n});
        py::array finalMask = newArray(NPY_INT8, {n, Batch::ACTIONS}, true);
        py::array finalRows = newArray(NPY_INT64, {n}, true);
        py::array finalIllegal = newArray(NPY_BOOL, {n}, true);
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
            slots[i] = observationOf<typename Batch::Env>(board, code, piece).release().ptr();
            Masks::spread(Masks::shared().of(code, piece),
                          cellsOf(finalMask) + at * Batch::ACTIONS);
            std::int64_t& stepRows = dataOf<std::int64_t>(rows)[i];
            bool& stepIllegal = dataOf<bool>(illegal)[i];
            dataOf<std::int64_t>(finalRows)[i] = stepRows;
            dataOf<bool>(finalIllegal)[i] = stepIllegal;
            stepRows = 0;
            stepIllegal = false;
        }
        const py::array endedMask = copyOf(truncated);
        info[k.finalObs] = std::move(finalObs);
        info[k.finalObsMask] = endedMask;
        info[k.finalInfo] = batchInfo(std::move(finalMask), std::move(finalRows),
                                      std::move(finalIllegal), copyOf(endedMask));
        info[k.finalInfoMask] = copyOf(endedMask);
    }
    const py::dict own = batchInfo(arrays.mask, std::move(rows), std::move(illegal), reported);
    for (const auto item : own) info[item.first] = item.second;
    return py::make_tuple(arrays.observation(), std::move(reward), newArray(NPY_BOOL, {n}, true),
                          std::move(truncated), std::move(info));
}

py::tuple vectorReset(VectorCore& self, const py::object& seeds, const py::object& which) {
    return std::visit([&](auto& core) { return vectorResetOf(core, seeds, which); },
                      constructed(self).core);
}

py::tuple vectorStep(VectorCore& self, const py::handle& value) {
    return std::visit([&](auto& core) { return vectorStepOf(core, value); },
                      constructed(self).core);
}

// The rotation-0 cells of every piece type, (types, 2, 2), row 0 at the top: the falling piece
// as it enters the well at the left wall, for pictures.
py::array pieceCells() {
    TwoSource set;
    const int side = set.getMaxBlockSize();
    py::array cells = newArray(NPY_INT8, {CandidateMasks::TYPES, side, side});
    for (int type = 0; type < CandidateMasks::TYPES; ++type) {
        const Tetromino& piece = set.createBlock(std::make_unique<Tetromino>(side), type);
        std::memcpy(cellsOf(cells) + type * side * side, piece.tetArray.data(),
                    static_cast<std::size_t>(side * side));
    }
    return cells;
}

py::dict policyFigures(const AverageCostSolver::Result& result) {
    py::dict figures;
    figures["rows_per_landing"] = result.gain();
    figures["rows_per_landing_error"] = result.gainError();
    figures["score"] = result.horizonScore;
    figures["score_error"] = result.horizonError;
    figures["iterations"] = result.iterations;
    figures["converged"] = result.converged;
    figures["codes_reached"] = result.reachable.size();
    return figures;
}

// A well's width in the range the engine builds, or ValueError.
void checkWidth(int width) {
    if (width < ContourStakka::MINFULLWIDTH || width > ContourStakka::MAXFULLWIDTH)
        throw py::value_error("width must be in " + std::to_string(ContourStakka::MINFULLWIDTH) +
                              ".." + std::to_string(ContourStakka::MAXFULLWIDTH) + ", got " +
                              std::to_string(width));
}

// The figures of the optimum report of a well width columns wide and, as arrays over (code,
// piece, action), the transition table and the optimal action of every reachable code. The
// arrays are int32 codes and int8 rows, so that those of the widest well (2^20 codes x 5 pieces x
// 40 actions) take 1.3 GB and not 3.6.
py::dict optimum(double tolerance, int horizon, int width) {
    if (!(tolerance > 0.0))
        throw py::value_error("tolerance must be positive, got " + std::to_string(tolerance));
    if (horizon < 1)
        throw py::value_error("horizon must be at least 1, got " + std::to_string(horizon));
    checkWidth(width);
    AverageCostSolver::Settings settings;
    settings.tolerance = tolerance;
    settings.horizon = horizon;
    std::unique_ptr<GameAnalysis> analysis;
    {
        py::gil_scoped_release release;
        analysis = std::make_unique<GameAnalysis>(settings, width);
    }
    const TransitionTable& table = analysis->table();
    const int codes = table.codes();
    const int types = table.types();
    const int actions = BoardGeometry(width).actions();
    py::array_t<std::int32_t> next(std::vector<py::ssize_t>{codes, types, actions});
    py::array_t<std::int8_t> rows(std::vector<py::ssize_t>{codes, types, actions});
    py::array_t<bool> legal(std::vector<py::ssize_t>{codes, types, actions});
    py::array_t<std::int64_t> policy(std::vector<py::ssize_t>{codes, types});
    auto n = next.mutable_unchecked<3>();
    auto r = rows.mutable_unchecked<3>();
    auto l = legal.mutable_unchecked<3>();
    auto p = policy.mutable_unchecked<2>();
    const AverageCostSolver::Result& best = analysis->optimum();
    {
        // Filling the arrays touches no Python object (a second or more on the widest wells).
        py::gil_scoped_release release;
        std::vector<bool> reachable(static_cast<std::size_t>(codes), false);
        for (const int code : best.reachable) reachable[static_cast<std::size_t>(code)] = true;
        for (int code = 0; code < codes; ++code) {
            for (int type = 0; type < types; ++type) {
                for (int a = 0; a < actions; ++a) {
                    n(code, type, a) = -1;
                    r(code, type, a) = 0;
                    l(code, type, a) = false;
                }
                const std::span<const Placement> list = table.candidates(code, type);
                for (const Placement& placement : list) {
                    const int a = placement.rot * width + placement.mov;
                    n(code, type, a) = static_cast<std::int32_t>(placement.next);
                    r(code, type, a) = placement.rows;
                    l(code, type, a) = true;
                }
                const int choice = best.policy.choice(code, type);
                p(code, type) = -1;
                if (reachable[static_cast<std::size_t>(code)] && choice >= 0 &&
                    choice < static_cast<int>(list.size())) {
                    const Placement& chosen = list[static_cast<std::size_t>(choice)];
                    p(code, type) = chosen.rot * width + chosen.mov;
                }
            }
        }
    }
    py::dict result;
    result["width"] = width;
    result["codes"] = codes;
    result["pieces"] = types;
    result["placements"] = table.size();
    result["reachable_codes"] = analysis->reachableCodes();
    result["horizon"] = horizon;
    result["tolerance"] = tolerance;
    // "optimal": what the returned policy scores; the end-aware bound beside it.
    py::dict optimal = policyFigures(analysis->stationaryOptimum());
    optimal["end_aware_score"] = best.horizonScore;
    optimal["end_aware_score_error"] = best.horizonError;
    result["optimal"] = optimal;
    result["myopic"] = policyFigures(analysis->myopic());
    result["random"] = policyFigures(analysis->random());
    result["next"] = next;
    result["rows"] = rows;
    result["legal"] = legal;
    result["policy"] = policy;
    result["values"] = py::array_t<double>(static_cast<py::ssize_t>(best.relativeValues.size()),
                                           best.relativeValues.data());
    return result;
}

// The transition table of a well of width columns, played through the engine once per process
// and width, the first time an evaluation asks for it (the caller has released the GIL). The
// widest well's takes about 1.6 GB and stays for the life of the process.
const TransitionTable& tableOf(int width) {
    static std::mutex lock;
    // By width, each built once; guarded by lock (the tables themselves are only read).
    static std::map<int, std::unique_ptr<const TransitionTable>> tables;
    std::lock_guard hold(lock);
    std::unique_ptr<const TransitionTable>& table = tables[width];
    if (!table) table = std::make_unique<const TransitionTable>(PlacementSimulator(width).build());
    return *table;
}

// A policy's figures and the codes it reaches.
py::dict evaluationFigures(const AverageCostSolver::Result& result) {
    py::dict figures = policyFigures(result);
    const std::vector<std::int64_t> reached(result.reachable.begin(), result.reachable.end());
    figures["reachable"] =
        py::array_t<std::int64_t>(static_cast<py::ssize_t>(reached.size()), reached.data());
    return figures;
}

// The index in the candidate list of (code, type) of an action of a well width columns wide, -1
// when it is not a candidate.
int candidateOf(std::span<const Placement> list, std::int64_t action, int width) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].rot * width + list[i].mov == action) return static_cast<int>(i);
    }
    return -1;
}

// The exact figures of a policy given as actions (codes x pieces, -1 for a pair it leaves open)
// or as probabilities over the actions (codes x pieces x actions, a row of zeros for a pair left
// open), over the table of a well width columns wide. A pair the policy reaches must be decided,
// with its mass on candidates only. A row of probabilities with one positive entry is read as
// that action, so that a deterministic policy given as probabilities keeps no list per pair.
py::dict evaluate(const py::array& given, bool stochastic, double tolerance, int horizon,
                  int width) {
    checkWidth(width);
    AverageCostSolver::Settings settings;
    settings.tolerance = tolerance;
    settings.horizon = horizon;
    const TransitionTable* table = nullptr;
    {
        py::gil_scoped_release release;
        table = &tableOf(width);
    }
    Policy policy = Policy::undecided(*table);
    const int codes = table->codes();
    const int types = table->types();
    const int actions = BoardGeometry(width).actions();
    const auto expect = [&](const py::array& array, std::vector<py::ssize_t> shape) {
        if (array.ndim() != static_cast<py::ssize_t>(shape.size()) ||
            !std::equal(shape.begin(), shape.end(), array.shape()))
            throw py::value_error("the policy's shape is not that of a well of " +
                                  std::to_string(width) + " columns");
    };
    if (!stochastic) {
        const auto choices =
            py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(given);
        expect(choices, {codes, types});
        const auto a = choices.unchecked<2>();
        for (int code = 0; code < codes; ++code) {
            for (int type = 0; type < types; ++type) {
                const std::int64_t action = a(code, type);
                if (action == -1) continue;
                const int index = candidateOf(table->candidates(code, type), action, width);
                if (index < 0)
                    throw py::value_error("policy[" + std::to_string(code) + ", " +
                                          std::to_string(type) + "] = " + std::to_string(action) +
                                          " is not a legal action there (-1 leaves a pair open)");
                policy.setChoice(code, type, index);
            }
        }
    } else {
        const auto weights =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(given);
        expect(weights, {codes, types, actions});
        const auto w = weights.unchecked<3>();
        for (int code = 0; code < codes; ++code) {
            for (int type = 0; type < types; ++type) {
                const std::span<const Placement> list = table->candidates(code, type);
                const auto where = [&] {
                    return "policy[" + std::to_string(code) + ", " + std::to_string(type) + "]";
                };
                double total = 0.0;
                int positive = 0;
                for (int action = 0; action < actions; ++action) {
                    const double p = w(code, type, action);
                    if (!(p >= 0.0) || !std::isfinite(p))
                        throw py::value_error(where() + " holds " + std::to_string(p) +
                                              "; probabilities are finite and at least 0");
                    if (p > 0.0 && candidateOf(list, action, width) < 0)
                        throw py::value_error(where() + " gives the illegal action " +
                                              std::to_string(action) + " a probability");
                    total += p;
                    if (p > 0.0) ++positive;
                }
                if (total == 0.0) continue;  // left open
                if (std::abs(total - 1.0) > 1e-9)
                    throw py::value_error(where() + " sums to " + std::to_string(total) +
                                          ", not 1 (a row of zeros leaves a pair open)");
                std::vector<double> probabilities;
                for (const Placement& placement : list) {
                    probabilities.push_back(w(code, type, placement.rot * width + placement.mov) /
                                            total);
                }
                if (positive == 1) {
                    const auto only = std::find_if(probabilities.begin(), probabilities.end(),
                                                   [](double p) { return p > 0.0; });
                    policy.setChoice(code, type, static_cast<int>(only - probabilities.begin()));
                } else {
                    policy.setProbabilities(code, type, std::move(probabilities));
                }
            }
        }
    }
    std::optional<AverageCostSolver::Result> result;
    {
        py::gil_scoped_release release;
        result = AverageCostSolver(*table, settings).evaluate(policy);
    }
    return evaluationFigures(*result);
}

// The exact figures of the frozen greedy policy of a value table in the player's layout, on a
// well of width columns; codedWidth 0 takes the coded width the table's length gives.
py::dict evaluateTable(const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
                       double tolerance, int horizon, int width, int codedWidth) {
    checkWidth(width);
    if (values.ndim() != 1)
        throw py::value_error("a value table is one-dimensional, got " +
                              std::to_string(values.ndim()) + " dimensions");
    AverageCostSolver::Settings settings;
    settings.tolerance = tolerance;
    settings.horizon = horizon;
    const std::span<const double> entries(values.data(), static_cast<std::size_t>(values.size()));
    const std::optional<int> asked = codedWidth == 0 ? std::nullopt : std::optional(codedWidth);
    if (const auto problem =
            ValueTablePolicy::problem(entries.size(), CandidateMasks::TYPES, width, asked))
        throw py::value_error(*problem);
    const int coded = asked.value_or(
        ValueTablePolicy::codedWidthOf(entries.size(), CandidateMasks::TYPES).value_or(width));
    std::optional<AverageCostSolver::Result> result;
    {
        py::gil_scoped_release release;
        const TransitionTable& table = tableOf(width);
        const ValueTablePolicy frozen(width, tableOf(coded), entries);
        result = AverageCostSolver(table, settings).evaluate(frozen.policy(table));
    }
    return evaluationFigures(*result);
}

// The learning player's own candidates for a piece on a board, as actions: a real game with that
// board and piece and a fresh player over it, asked to rate its placements. For tests that hold
// the environment's action mask against the player.
std::vector<int> playerCandidates(
    const py::array_t<bool, py::array::c_style | py::array::forcecast>& board, int piece) {
    if (board.ndim() != 2 || board.shape(0) != GameEnv::HEIGHT || board.shape(1) != GameEnv::WIDTH)
        throw py::value_error("board must have shape (4, 6)");
    if (piece < 0 || piece >= CandidateMasks::TYPES)
        throw py::value_error("piece must lie in 0..4");
    ContourStakka game;
    const std::span<bool> cells = game.getBlocks();
    std::memcpy(cells.data(), board.data(), GameEnv::CELLS);
    game.setCurrentTetromino(
        &game.getSource().createBlock(std::make_unique<Tetromino>(game.getMaxBlockSize()), piece));
    ContourRLGuru player(game);
    ContourRLGuru::CandidateList list;
    player.findTransitions(list);
    std::vector<int> actions;
    for (const ContourRLGuru::PosMovRot& candidate : list)
        actions.push_back(candidate.rot * GameEnv::WIDTH + candidate.mov);
    return actions;
}

// A setting's value from Python, by its descriptor's kind: a real number, an integer or a string
// (never True or False); TypeError for another type, ValueError outside the setting's range.
SettingDescriptor::Value settingFrom(const SettingDescriptor& setting, py::handle value) {
    const std::string name = setting.keyword;
    const auto refuseType = [&](const char* wanted) {
        return py::type_error(
            name + " must be " + wanted + ", not " +
            py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    };
    const auto refuseValue = [&] {
        return py::value_error(name + " must be " + setting.rangeText() + ", got " +
                               py::repr(value).cast<std::string>());
    };
    std::optional<SettingDescriptor::Value> read;
    switch (setting.kind) {
        case SettingDescriptor::Kind::number: {
            const py::object real = py::module_::import("numbers").attr("Real");
            if (isTruthValue(value) || !py::isinstance(value, real)) throw refuseType("a number");
            read = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
            break;
        }
        case SettingDescriptor::Kind::whole: {
            if (isTruthValue(value) || !PyIndex_Check(value.ptr())) throw refuseType("an integer");
            int overflow = 0;
            const long long whole = PyLong_AsLongLongAndOverflow(integerOf(value).ptr(), &overflow);
            if (overflow != 0) throw refuseValue();
            read = static_cast<std::int64_t>(whole);
            break;
        }
        case SettingDescriptor::Kind::choice:
            if (!py::isinstance<py::str>(value)) throw refuseType("a string");
            read = value.cast<std::string>();
            break;
    }
    if (!setting.allows(*read)) throw refuseValue();
    return *read;
}

// The descriptors' keywords and the library's defaults, in order, for the package's train().
py::tuple settingDefaults() {
    py::list entries;
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        py::object value =
            std::visit([](const auto& held) { return py::cast(held); }, setting.defaultValue());
        entries.append(py::make_tuple(setting.keyword, value));
    }
    return py::tuple(entries);
}

// One seeded training run. The run plays on a thread of its own while the caller, without the
// GIL, waits for it and every tenth of a second looks for a signal (Ctrl-C): then it stops the
// run and raises what the signal handler raised. The settings come as keyword arguments, by the
// descriptors' keywords; one left out keeps the library's default.
py::dict train(std::uint64_t seed, const std::string& scoreLog, bool saveTable,
               const py::kwargs& given) {
    TrainingRun::Settings settings;
    settings.seed = seed;
    settings.player.scoreLog = scoreLog;
    for (const auto& [keyword, value] : given) {
        const std::string name = py::str(keyword).cast<std::string>();
        const SettingDescriptor* setting = nullptr;
        for (const SettingDescriptor& candidate : SettingDescriptor::all()) {
            if (name == candidate.keyword) setting = &candidate;
        }
        if (setting == nullptr)
            throw py::type_error("train() got an unexpected keyword argument '" + name + "'");
        setting->set(settings, settingFrom(*setting, value));
    }
    if (const auto problem = settings.problem()) throw py::value_error(*problem);

    TrainingRun run(settings);
    std::vector<GameRecord> records;
    std::exception_ptr failure;
    bool signalled = false;
    {
        py::gil_scoped_release release;
        std::mutex lock;
        std::condition_variable ended;
        bool finished = false;  // guarded by lock
        std::thread player([&] {
            try {
                records = run.run();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard hold(lock);
            finished = true;
            ended.notify_one();
        });
        for (;;) {
            {
                std::unique_lock hold(lock);
                if (ended.wait_for(hold, std::chrono::milliseconds(100), [&] { return finished; }))
                    break;
            }
            py::gil_scoped_acquire acquire;
            if (!signalled && PyErr_CheckSignals() != 0) {
                signalled = true;
                run.interrupt();
            }
        }
        player.join();
    }
    if (signalled) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);

    py::array_t<std::int64_t> games(static_cast<py::ssize_t>(records.size()));
    py::array_t<std::int64_t> scores(static_cast<py::ssize_t>(records.size()));
    py::list phases;
    for (std::size_t i = 0; i < records.size(); ++i) {
        games.mutable_at(static_cast<py::ssize_t>(i)) = records[i].number;
        scores.mutable_at(static_cast<py::ssize_t>(i)) = records[i].score;
        phases.append(py::str(std::string(GameRecord::phaseName(records[i].phase))));
    }
    py::dict result;
    result["seed"] = seed;
    result["games"] = games;
    result["scores"] = scores;
    result["phases"] = py::module_::import("numpy").attr("array")(phases, "U7");
    if (saveTable) {
        const std::span<const double> values = run.player().getValues();
        result["table"] =
            py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
    }
    return result;
}

}  // namespace
}  // namespace stakka

PYBIND11_MODULE(_stakka, m) {
    using namespace stakka;
    if (_import_array() < 0) throw py::error_already_set();
    m.doc() = "The engine behind the stakka package.";
    m.attr("__version__") = STAKKA_VERSION;
    m.attr("WIDTH") = GameEnv::WIDTH;
    m.attr("HEIGHT") = GameEnv::HEIGHT;
    m.attr("ACTIONS") = GameEnv::ACTIONS;
    m.attr("CODES") = CandidateMasks::CODES;
    m.attr("PIECES") = CandidateMasks::TYPES;
    m.attr("LANDINGS") = ContourStakka::TETROMINOLIMIT;
    m.attr("ROW_PENALTY") = ContourStakka::ROWPENALTY;
    m.attr("GAMES_PER_THREAD") = GameBatch::GAMESPERTHREAD;

    m.def(
        "_check_seed", [](const py::object& seed) { seedFrom(seed); }, py::arg("seed"),
        "Raises TypeError or ValueError unless seed is None or an integer in 0..2**64-1.");
    m.def("_playable", &GameEnv::playable, py::arg("mask"), py::arg("action"),
          "The action played for an action under a mask of candidates (bit a for action a).");
    m.def("_piece_cells", &pieceCells,
          "The rotation-0 cells of every piece type, shape (5, 2, 2), row 0 at the top.");
    m.def("_optimum", &optimum, py::arg("tolerance"), py::arg("horizon"), py::arg("width"),
          "The exact solution of the game; see stakka.optimum.");
    m.def("_train", &train, py::arg("seed"), py::arg("score_log"), py::arg("save_table"),
          "One seeded training run, the settings as keywords; see stakka.train.");
    m.def("_evaluate_table", &evaluateTable, py::arg("values"), py::arg("tolerance"),
          py::arg("horizon"), py::arg("width"), py::arg("coded_width"),
          "The exact figures of a value table's policy; see stakka.evaluate_table.");
    m.def("_evaluate", &evaluate, py::arg("policy"), py::arg("stochastic"), py::arg("tolerance"),
          py::arg("horizon"), py::arg("width"),
          "The exact figures of a policy; see stakka.evaluate.");
    m.attr("SETTINGS") = settingDefaults();
    m.def("_player_candidates", &playerCandidates, py::arg("board"), py::arg("piece"),
          "The learning player's own candidates for a piece on a board, as actions.");

    py::class_<EnvCore>(m, "EnvCore",
                        "One game stepped placement by placement; the C++ half of stakka.Env.")
        .def(py::init<int>(), py::arg("width") = GameEnv::WIDTH)
        .def(
            "_check", [](EnvCore& self) { constructed(self); },
            "Raises TypeError when the object's __init__ never built its game.")
        .def_property(
            "_raise_illegal", [](EnvCore& self) { return constructed(self).raiseIllegal; },
            [](EnvCore& self, bool value) { constructed(self).raiseIllegal = value; },
            "Whether an action outside the action mask raises ValueError instead of being "
            "played at the nearest legal column.")
        .def(
            "_reset",
            [](EnvCore& self, const py::object& seed) {
                EnvCore& core = constructed(self);
                core.reset(seedFrom(seed));
                return std::visit(
                    [](const auto& env) {
                        using Env = std::remove_cvref_t<decltype(env)>;
                        return py::make_tuple(
                            observationOf<Env>(env.board(), env.code(), env.piece()),
                            infoOf<Env>(env.mask(), 0, false));
                    },
                    core.env);
            },
            py::arg("seed") = py::none(),
            "Starts a new game, from the seed when one is given; returns (observation, info).")
        .def(
            "step",
            [](EnvCore& self, py::handle action) {
                // The action first: its __index__ may even play this very game.
                const py::object number = actionInteger(action);
                EnvCore& core = constructed(self);
                return std::visit(
                    [&](auto& env) {
                        using Env = std::remove_cvref_t<decltype(env)>;
                        const int a = actionIn(number, Env::ACTIONS);
                        requireStarted(env);
                        const typename Env::Mask mask = env.mask();
                        int played = a;
                        if (((mask >> a) & 1u) == 0) {
                            if (core.raiseIllegal)
                                throw py::value_error(
                                    illegalText(a, env.piece(), mask, Env::ACTIONS));
                            played = Env::playable(mask, a);
                        }
                        const typename Env::Landing landing = env.step(played);
                        core.played.push_back(static_cast<std::uint8_t>(played));
                        const int code = env.code();
                        const int piece = env.piece();
                        return py::make_tuple(
                            observationOf<Env>(env.board(), code, piece),
                            static_cast<double>(BoardGeometry::rewardOf(landing.rows)), false,
                            landing.truncated,
                            infoOf<Env>(Env::Masks::shared().of(code, piece), landing.rows,
                                        played != a));
                    },
                    core.env);
            },
            py::arg("action"),
            "Places the falling piece; returns (observation, reward, terminated, truncated, "
            "info).")
        .def(
            "_observe",
            [](EnvCore& self) {
                return std::visit(
                    [](const auto& env) {
                        using Env = std::remove_cvref_t<decltype(env)>;
                        if (!env.started()) throw py::value_error("call reset() first");
                        return py::make_tuple(
                            observationOf<Env>(env.board(), env.code(), env.piece()),
                            infoOf<Env>(env.mask(), 0, false));
                    },
                    constructed(self).env);
            },
            "The current observation and info, as a reset returns them.")
        .def(
            "_state",
            [](EnvCore& self) {
                const EnvCore& core = constructed(self);
                return std::visit(
                    [&](const auto& env) {
                        return py::make_tuple(
                            env.started(), core.startSeed,
                            py::bytes(reinterpret_cast<const char*>(core.played.data()),
                                      core.played.size()),
                            env.nextSeed());
                    },
                    core.env);
            },
            "What a copy is rebuilt from: (started, seed of the game, its actions, next seed).")
        .def(
            "_restore",
            [](EnvCore& self, const py::tuple& state) {
                EnvCore& core = constructed(self);
                if (state.size() != 4)
                    throw py::value_error("not the state of a stakka.Env: expected 4 entries");
                const bool started = state[0].cast<bool>();
                const auto seed = state[1].cast<std::uint64_t>();
                const std::string actions = state[2].cast<py::bytes>();
                const auto next = state[3].cast<std::uint64_t>();
                std::visit(
                    [&](auto& env) {
                        if (!started) {
                            if (!actions.empty())
                                throw py::value_error(
                                    "not the state of a stakka.Env: actions without a game");
                            env.setNextSeed(next);
                            return;
                        }
                        if (actions.size() >
                            static_cast<std::size_t>(ContourStakka::TETROMINOLIMIT))
                            throw py::value_error(
                                "not the state of a stakka.Env: more actions than landings");
                        core.reset(seed);
                        for (const char action : actions) {
                            const int a = static_cast<unsigned char>(action);
                            if (!env.legal(a))
                                throw py::value_error(
                                    "not the state of a stakka.Env: an action that is not legal");
                            env.step(a);
                            core.played.push_back(static_cast<std::uint8_t>(a));
                        }
                        if (env.nextSeed() != next)
                            throw py::value_error(
                                "not the state of a stakka.Env: its seeds disagree");
                    },
                    core.env);
            },
            py::arg("state"), "Rebuilds the game of a state that _state gave.")
        .def(
            "_noop", [](EnvCore&, py::handle) {},
            "Does nothing: the cost of a call into the module, for the speed script.")
        .def_property_readonly(
            "landings",
            [](EnvCore& self) {
                return std::visit([](const auto& env) { return env.landings(); },
                                  constructed(self).env);
            },
            "Landings since the last reset.")
        .def_property_readonly(
            "width",
            [](EnvCore& self) {
                return std::visit([](const auto& env) { return env.WIDTH; }, constructed(self).env);
            },
            "Columns of the well.");

    py::class_<VectorCore>(m, "VectorEnvCore",
                           "Many games stepped at once; the C++ half of stakka.VectorEnv.")
        .def(py::init([](int games, int threads, int mode, bool raiseIllegal, int width) {
                 if (games < 1 || games > GameBatch::MAXGAMES)
                     throw py::value_error("num_envs must be in 1.." +
                                           std::to_string(GameBatch::MAXGAMES) + ", got " +
                                           std::to_string(games));
                 if (threads < 1)
                     throw py::value_error("threads must be at least 1, got " +
                                           std::to_string(threads));
                 if (mode < 0 || mode > 2)
                     throw py::value_error("autoreset mode must be 0, 1 or 2");
                 if (const int available = StepPool::processorsAvailable(); threads > available) {
                     const std::string text = "threads=" + std::to_string(threads) +
                                              " exceeds the " + std::to_string(available) +
                                              " processors available; using " +
                                              std::to_string(available);
                     if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 2) != 0)
                         throw py::error_already_set();
                 }
                 checkWidth(width);
                 return std::make_unique<VectorCore>(width, games, threads,
                                                     static_cast<VectorMode>(mode), raiseIllegal);
             }),
             py::arg("num_envs"), py::arg("threads"), py::arg("autoreset"),
             py::arg("raise_illegal"), py::arg("width") = GameEnv::WIDTH)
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
        .def_property_readonly_static(
            "bytes_per_game",
            [](const py::object&) { return VectorCoreOf<GameBatch::WIDTH>::bytesPerGame(); },
            "Memory of one game of a batch of the built width, in bytes (same-step mode; the "
            "other modes keep 16 bytes less).")
        .def("_reset", &vectorReset, py::arg("seeds") = py::none(), py::arg("which") = py::none(),
             "Resets every game, or those marked in which; seeds: None, the first game's seed "
             "(game i takes seed + i) or a list of one seed or None per game.")
        .def("step", &vectorStep, py::arg("actions"),
             "Steps every game; returns (observations, rewards, terminations, truncations, "
             "infos).")
        .def(
            "_games",
            [](VectorCore& self) {
                return std::visit(
                    [](auto& core) {
                        using Batch = typename std::remove_cvref_t<decltype(core)>::Batch;
                        Batch& batch = core.batch;
                        const typename Batch::Call call = batchCall(batch);
                        if (!batch.started(call)) throw py::value_error("call reset() first");
                        const int n = batch.size();
                        BatchArrays<Batch> arrays(n);
                        py::array landings = newArray(NPY_INT64, {n});
                        for (int i = 0; i < n; ++i) {
                            const auto at = static_cast<std::size_t>(i);
                            const int code = batch.code(call, i);
                            Batch::Masks::board(code, arrays.out.board + at * Batch::CELLS);
                            arrays.out.code[i] = code;
                            arrays.out.piece[i] = batch.piece(call, i);
                            dataOf<std::int64_t>(landings)[i] = batch.landings(call, i);
                        }
                        return py::make_tuple(arrays.observation(), landings);
                    },
                    constructed(self).core);
            },
            "Every game's observation now and its landings since its reset.");
}
