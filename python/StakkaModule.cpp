// The extension module _stakka behind the Python package stakka: the game as an environment, many
// games stepped at once, and the helpers the package wraps. Everything that runs per step is built
// here in C++, so a step from Python costs little more than the call itself.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/agent/SettingDescriptor.h"
#include "stakka/agent/TrainingRun.h"
#include "stakka/vector/GameBatch.h"
#include "stakka/vector/GameEnv.h"
#include "stakka/analysis/GameAnalysis.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/analysis/ValueTablePolicy.h"

namespace py = pybind11;

namespace stakka {
namespace {

const char* pieceName(int type) {
    static constexpr const char* names[] = {"single", "double", "L", "square", "diagonal"};
    return type >= 0 && type < CandidateMasks::TYPES ? names[type] : "unknown";
}

// True and False, Python's or numpy's: integers to Python, but never meant as an action or seed.
bool isTruthValue(py::handle value) {
    return PyBool_Check(value.ptr()) ||
           std::string_view(Py_TYPE(value.ptr())->tp_name) == "numpy.bool_";
}

// The Python int of an object that claims to be an integer (__index__), which may still refuse.
py::object integerOf(py::handle value) {
    PyObject* number = PyNumber_Index(value.ptr());
    if (number == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(number);
}

// An action from Python: an integer (Python or numpy), nothing else.
int actionFrom(py::handle value) {
    if (PyLong_CheckExact(value.ptr())) {
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow == 0 && number >= 0 && number < GameEnv::ACTIONS)
            return static_cast<int>(number);
        throw py::value_error("action " + py::str(value).cast<std::string>() + " is outside 0.." +
                              std::to_string(GameEnv::ACTIONS - 1));
    }
    if (isTruthValue(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error(
            "an action must be an integer, not " +
            py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    return actionFrom(integerOf(value));
}

std::string legalList(std::uint32_t mask) {
    std::string text;
    for (int a = 0; a < GameEnv::ACTIONS; ++a) {
        if (((mask >> a) & 1u) == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(a);
    }
    return text;
}

void requireLegal(const GameEnv& env, int action) {
    if (env.legal(action)) return;
    throw py::value_error("action " + std::to_string(action) +
                          " is not a legal placement of piece " + std::to_string(env.piece()) +
                          " (" + pieceName(env.piece()) +
                          ") on this board; legal actions: " + legalList(env.mask()));
}

std::optional<std::uint64_t> seedFrom(const py::object& value) {
    if (value.is_none()) return std::nullopt;
    if (isTruthValue(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error(
            "a seed must be a non-negative integer or None, not " +
            py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    const py::object number = integerOf(value);
    if (number < py::int_(0) || number >= py::int_(1).attr("__lshift__")(64))
        throw py::value_error("a seed must lie in 0..2**64-1, got " +
                              py::str(number).cast<std::string>());
    return number.cast<std::uint64_t>();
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
    py::handle finalCode = interned("final_code");
    py::handle finalPiece = interned("final_piece");
    py::handle illegalAction = interned("illegal_action");
    py::handle restarted = interned("restarted");
};
const Keys& keys() {
    static const Keys values;
    return values;
}

// A new C-ordered array of uninitialised elements, made by numpy itself: no shape and stride
// containers on the way, as a step makes two of these and a batch's step ten.
template <typename T>
py::array_t<T> freshArray(std::initializer_list<py::ssize_t> shape) {
    constexpr std::size_t MAXDIMS = 3;
    if (shape.size() > MAXDIMS) throw std::logic_error("freshArray: too many dimensions");
    Py_intptr_t dims[MAXDIMS] = {};
    std::copy(shape.begin(), shape.end(), dims);
    const auto& api = py::detail::npy_api::get();
    PyObject* made = api.PyArray_NewFromDescr_(
        api.PyArray_Type_, py::dtype::of<T>().release().ptr(), static_cast<int>(shape.size()), dims,
        nullptr, nullptr, 0, nullptr);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array_t<T>>(made);
}

void requireStarted(const GameEnv& env) {
    if (!env.started()) throw py::value_error("call reset() before step()");
    if (env.over())
        throw py::value_error(
            "the game is over after its last landing; call reset() for a new one");
}

py::tuple observation(const GameEnv& env, int rows) {
    const Keys& k = keys();
    py::array_t<bool> board = freshArray<bool>({GameEnv::HEIGHT, GameEnv::WIDTH});
    std::memcpy(board.mutable_data(), env.board().data(), GameEnv::CELLS);
    py::dict obs;
    obs[k.board] = std::move(board);
    obs[k.code] = env.code();
    obs[k.piece] = env.piece();
    py::array_t<bool> mask = freshArray<bool>({GameEnv::ACTIONS});
    CandidateMasks::spread(env.mask(), mask.mutable_data());
    py::dict info;
    info[k.actionMask] = std::move(mask);
    info[k.rows] = rows;
    return py::make_tuple(std::move(obs), std::move(info));
}

// The observation and info arrays of a batch, fresh for every call, and the pointers the batch
// writes them through. Board and mask are int8 (1 or 0), as the spaces and Gymnasium's masks.
struct BatchArrays {
    BatchArrays(py::ssize_t n, bool stepped, GameBatch::Autoreset mode)
        : board(freshArray<std::int8_t>({n, GameEnv::HEIGHT, GameEnv::WIDTH})),
          code(freshArray<std::int64_t>({n})),
          piece(freshArray<std::int64_t>({n})),
          mask(freshArray<std::int8_t>({n, GameEnv::ACTIONS})) {
        out.board = board.mutable_data();
        out.code = code.mutable_data();
        out.piece = piece.mutable_data();
        out.mask = mask.mutable_data();
        if (!stepped) return;
        rows = freshArray<std::int64_t>({n});
        reward = freshArray<double>({n});
        truncated = freshArray<bool>({n});
        illegal = freshArray<bool>({n});
        out.rows = rows.mutable_data();
        out.reward = reward.mutable_data();
        out.truncated = truncated.mutable_data();
        out.illegal = illegal.mutable_data();
        if (mode == GameBatch::Autoreset::SameStep) {
            finalCode = freshArray<std::int64_t>({n});
            finalPiece = freshArray<std::int64_t>({n});
            out.finalCode = finalCode.mutable_data();
            out.finalPiece = finalPiece.mutable_data();
        } else {
            restarted = freshArray<bool>({n});
            out.restarted = restarted.mutable_data();
        }
    }
    py::dict observation() const {
        const Keys& k = keys();
        py::dict obs;
        obs[k.board] = board;
        obs[k.code] = code;
        obs[k.piece] = piece;
        return obs;
    }
    py::dict info() const {
        const Keys& k = keys();
        py::dict result;
        result[k.actionMask] = mask;
        if (out.rows != nullptr) {
            result[k.rows] = rows;
            result[k.illegalAction] = illegal;
        }
        if (out.finalCode != nullptr) {
            result[k.finalCode] = finalCode;
            result[k.finalPiece] = finalPiece;
        }
        if (out.restarted != nullptr) result[k.restarted] = restarted;
        return result;
    }

    py::array_t<std::int8_t> board;
    py::array_t<std::int64_t> code, piece;
    py::array_t<std::int8_t> mask;
    py::array_t<std::int64_t> rows;
    py::array_t<double> reward;
    py::array_t<bool> truncated, illegal, restarted;
    py::array_t<std::int64_t> finalCode, finalPiece;
    GameBatch::Outputs out;
};

// A batch as Python holds it. Its calls release the GIL, so a second Python thread could call in
// while one runs; the batch's own Call turns that into an error before anything is read.
struct VectorCore {
    VectorCore(int games, int threads, GameBatch::Autoreset autoreset)
        : batch(games, threads), mode(autoreset), actions(static_cast<std::size_t>(games)) {}
    GameBatch batch;
    const GameBatch::Autoreset mode;
    // The private copy of a step's actions (the caller's array may change while the games play
    // without the GIL); used only by the call that holds the batch's Call.
    std::vector<std::int64_t> actions;
};

// Marks a batch busy for one call, or refuses the call with ValueError.
GameBatch::Call batchCall(GameBatch& batch) {
    try {
        return GameBatch::Call(batch);
    } catch (const GameBatch::Busy&) {
        throw py::value_error("this VectorEnv is already stepping or resetting in another thread");
    }
}

// The seeds of a batch reset: None (every game continues its own chain), an integer s (game i
// takes s + i, modulo 2**64) or a sequence of one seed or None per game.
std::vector<std::optional<std::uint64_t>> batchSeeds(const py::object& value, int n) {
    std::vector<std::optional<std::uint64_t>> seeds;
    if (value.is_none()) return seeds;
    if (PyIndex_Check(value.ptr()) || isTruthValue(value)) {
        const std::uint64_t first = *seedFrom(value);
        for (int i = 0; i < n; ++i) seeds.emplace_back(first + static_cast<std::uint64_t>(i));
        return seeds;
    }
    if (!PySequence_Check(value.ptr()) || PyUnicode_Check(value.ptr()) ||
        PyBytes_Check(value.ptr()))
        throw py::type_error("a seed must be a non-negative integer, None or one per game, not " +
                             py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    const auto sequence = py::reinterpret_borrow<py::sequence>(value);
    if (static_cast<py::ssize_t>(sequence.size()) != n)
        throw py::value_error("seeds must hold one entry per game: " + std::to_string(n) +
                              " games, " + std::to_string(sequence.size()) + " seeds");
    for (const py::handle item : sequence) seeds.push_back(seedFrom(py::reinterpret_borrow<py::object>(item)));
    return seeds;
}

GameBatch::Autoreset autoresetFrom(const std::string& name) {
    if (name == "next-step") return GameBatch::Autoreset::NextStep;
    if (name == "same-step") return GameBatch::Autoreset::SameStep;
    throw py::value_error("autoreset must be 'next-step' or 'same-step', not '" + name + "'");
}

// The actions of a batch as a contiguous int64 array of one entry per game.
py::array_t<std::int64_t> batchActions(const py::handle& value, int n) {
    if (!py::isinstance<py::array>(value))
        throw py::type_error("actions must be a numpy array of integers, one per game");
    const auto array = py::reinterpret_borrow<py::array>(value);
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u')
        throw py::type_error("actions must be a numpy array of integers, not of dtype " +
                             py::str(array.dtype()).cast<std::string>());
    if (array.ndim() != 1 || array.shape(0) != n)
        throw py::value_error("actions must have shape (" + std::to_string(n) + ",), got " +
                              py::str(py::tuple(array.attr("shape"))).cast<std::string>());
    return py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(array);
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

// The figures of the optimum report of a well width columns wide and, as arrays over (code,
// piece, action), the transition table and the optimal action of every reachable code. The
// arrays are int32 codes and int8 rows, so that those of the widest well (2^20 codes x 5 pieces x
// 40 actions) take 1.3 GB and not 3.6.
py::dict optimum(double tolerance, int horizon, int width) {
    if (!(tolerance > 0.0))
        throw py::value_error("tolerance must be positive, got " + std::to_string(tolerance));
    if (horizon < 1)
        throw py::value_error("horizon must be at least 1, got " + std::to_string(horizon));
    if (width < ContourStakka::MINFULLWIDTH || width > ContourStakka::MAXFULLWIDTH)
        throw py::value_error("width must be in " + std::to_string(ContourStakka::MINFULLWIDTH) +
                              ".." + std::to_string(ContourStakka::MAXFULLWIDTH) + ", got " +
                              std::to_string(width));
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

// The built game's transition table, played through the engine once per process, the first time
// an evaluation asks for it (the caller has released the GIL; the initialisation is thread-safe).
const TransitionTable& builtTable() {
    static const TransitionTable table = [] {
        PlacementSimulator simulator;
        return simulator.build();
    }();
    return table;
}

// A policy's figures and the codes it reaches.
py::dict evaluationFigures(const AverageCostSolver::Result& result) {
    py::dict figures = policyFigures(result);
    const std::vector<std::int64_t> reached(result.reachable.begin(), result.reachable.end());
    figures["reachable"] = py::array_t<std::int64_t>(static_cast<py::ssize_t>(reached.size()),
                                                     reached.data());
    return figures;
}

// The index in the candidate list of (code, type) of an action, -1 when it is not a candidate.
int candidateOf(std::span<const Placement> list, std::int64_t action) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].rot * GameEnv::WIDTH + list[i].mov == action) return static_cast<int>(i);
    }
    return -1;
}

// The exact figures of a policy given as actions (codes x pieces, -1 for a pair it leaves open)
// or as probabilities over the actions (codes x pieces x actions, a row of zeros for a pair left
// open), over the built game's table. A pair the policy reaches must be decided, with its mass on
// candidates only.
py::dict evaluate(const py::array& given, bool stochastic, double tolerance, int horizon) {
    AverageCostSolver::Settings settings;
    settings.tolerance = tolerance;
    settings.horizon = horizon;
    const TransitionTable* table = nullptr;
    {
        py::gil_scoped_release release;
        table = &builtTable();
    }
    Policy policy = Policy::undecided(*table);
    const int codes = table->codes();
    const int types = table->types();
    if (!stochastic) {
        const auto actions =
            py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(given);
        const auto a = actions.unchecked<2>();
        for (int code = 0; code < codes; ++code) {
            for (int type = 0; type < types; ++type) {
                const std::int64_t action = a(code, type);
                if (action == -1) continue;
                const int index = candidateOf(table->candidates(code, type), action);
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
        const auto w = weights.unchecked<3>();
        for (int code = 0; code < codes; ++code) {
            for (int type = 0; type < types; ++type) {
                const std::span<const Placement> list = table->candidates(code, type);
                const std::string where =
                    "policy[" + std::to_string(code) + ", " + std::to_string(type) + "]";
                double total = 0.0;
                for (int action = 0; action < GameEnv::ACTIONS; ++action) {
                    const double p = w(code, type, action);
                    if (!(p >= 0.0) || !std::isfinite(p))
                        throw py::value_error(where + " holds " + std::to_string(p) +
                                              "; probabilities are finite and at least 0");
                    if (p > 0.0 && candidateOf(list, action) < 0)
                        throw py::value_error(where + " gives the illegal action " +
                                              std::to_string(action) + " a probability");
                    total += p;
                }
                if (total == 0.0) continue;  // left open
                if (std::abs(total - 1.0) > 1e-9)
                    throw py::value_error(where + " sums to " + std::to_string(total) +
                                          ", not 1 (a row of zeros leaves a pair open)");
                std::vector<double> probabilities;
                for (const Placement& placement : list) {
                    probabilities.push_back(
                        w(code, type, placement.rot * GameEnv::WIDTH + placement.mov) / total);
                }
                policy.setProbabilities(code, type, std::move(probabilities));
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

// The exact figures of the frozen greedy policy of a value table in the player's layout.
py::dict evaluateTable(const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
                       double tolerance, int horizon) {
    if (values.ndim() != 1)
        throw py::value_error("a value table is one-dimensional, got " +
                              std::to_string(values.ndim()) + " dimensions");
    AverageCostSolver::Settings settings;
    settings.tolerance = tolerance;
    settings.horizon = horizon;
    const std::span<const double> entries(values.data(), static_cast<std::size_t>(values.size()));
    std::optional<AverageCostSolver::Result> result;
    {
        py::gil_scoped_release release;
        const TransitionTable& table = builtTable();
        result = AverageCostSolver(table, settings).evaluate(ValueTablePolicy::of(table, entries));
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
        py::object value = std::visit([](const auto& held) { return py::cast(held); },
                                      setting.defaultValue());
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
    m.doc() = "The engine behind the stakka package.";
    m.attr("WIDTH") = GameEnv::WIDTH;
    m.attr("HEIGHT") = GameEnv::HEIGHT;
    m.attr("ACTIONS") = GameEnv::ACTIONS;
    m.attr("CODES") = CandidateMasks::CODES;
    m.attr("PIECES") = CandidateMasks::TYPES;
    m.attr("LANDINGS") = ContourStakka::TETROMINOLIMIT;
    m.attr("ROW_PENALTY") = ContourStakka::ROWPENALTY;

    m.def("_check_seed", [](const py::object& seed) { seedFrom(seed); });
    m.def("_optimum", &optimum, py::arg("tolerance"), py::arg("horizon"), py::arg("width"));
    m.def("_train", &train, py::arg("seed"), py::arg("score_log"), py::arg("save_table"));
    m.def("_evaluate_table", &evaluateTable, py::arg("values"), py::arg("tolerance"),
          py::arg("horizon"));
    m.def("_evaluate", &evaluate, py::arg("policy"), py::arg("stochastic"), py::arg("tolerance"),
          py::arg("horizon"));
    m.attr("SETTINGS") = settingDefaults();
    m.def("_player_candidates", &playerCandidates, py::arg("board"), py::arg("piece"));

    py::class_<GameEnv>(m, "EnvCore", "One game stepped placement by placement.")
        .def(py::init<>())
        .def(
            "_reset",
            [](GameEnv& env, const py::object& seed) {
                env.reset(seedFrom(seed));
                return observation(env, 0);
            },
            py::arg("seed") = py::none())
        .def("step",
             [](GameEnv& env, py::handle action) {
                 requireStarted(env);
                 const int a = actionFrom(action);
                 requireLegal(env, a);
                 const GameEnv::Landing landing = env.step(a);
                 py::tuple both = observation(env, landing.rows);
                 return py::make_tuple(
                     both[0], static_cast<double>(-landing.rows * ContourStakka::ROWPENALTY), false,
                     landing.truncated, both[1]);
             })
        .def("_observe",
             [](const GameEnv& env) {
                 if (!env.started()) throw py::value_error("call reset() first");
                 return observation(env, 0);
             })
        .def("_noop", [](GameEnv&, py::handle) {})
        .def_property_readonly("landings", &GameEnv::landings);

    py::class_<VectorCore>(m, "VectorEnvCore", "Many games stepped at once.")
        .def(py::init([](int games, int threads, const std::string& autoreset) {
                 if (games < 1 || games > GameBatch::MAXGAMES)
                     throw py::value_error("num_envs must be in 1.." +
                                           std::to_string(GameBatch::MAXGAMES) + ", got " +
                                           std::to_string(games));
                 if (threads < 1)
                     throw py::value_error("threads must be at least 1, got " +
                                           std::to_string(threads));
                 const GameBatch::Autoreset mode = autoresetFrom(autoreset);
                 if (const int available = StepPool::processorsAvailable(); threads > available) {
                     const std::string text = "threads=" + std::to_string(threads) + " exceeds the " +
                                              std::to_string(available) +
                                              " processors available; using " +
                                              std::to_string(available);
                     if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 2) != 0)
                         throw py::error_already_set();
                 }
                 return std::make_unique<VectorCore>(games, threads, mode);
             }),
             py::arg("num_envs"), py::arg("threads"), py::arg("autoreset") = "same-step")
        .def_property_readonly("num_envs", [](const VectorCore& core) { return core.batch.size(); })
        .def_property_readonly("threads",
                               [](const VectorCore& core) { return core.batch.threads(); })
        .def_property_readonly_static(
            "bytes_per_game", [](const py::object&) { return GameBatch::bytesPerGame(); })
        .def(
            "_reset",
            [](VectorCore& core, const py::object& seed) {
                GameBatch& batch = core.batch;
                const std::vector<std::optional<std::uint64_t>> seeds =
                    batchSeeds(seed, batch.size());
                BatchArrays arrays(batch.size(), false, core.mode);
                const GameBatch::Call call = batchCall(batch);
                {
                    py::gil_scoped_release release;
                    batch.reset(call, seeds, nullptr, arrays.out);
                }
                return py::make_tuple(arrays.observation(), arrays.info());
            },
            py::arg("seed") = py::none())
        .def("step", [](VectorCore& core, const py::handle& value) {
            GameBatch& batch = core.batch;
            // The call first: nothing of the games is read before it holds the batch.
            const GameBatch::Call call = batchCall(batch);
            if (!batch.started(call)) throw py::value_error("call reset() before step()");
            const py::array_t<std::int64_t> given = batchActions(value, batch.size());
            std::vector<std::int64_t>& actions = core.actions;
            std::copy_n(given.data(), batch.size(), actions.data());
            BatchArrays arrays(batch.size(), true, core.mode);
            {
                py::gil_scoped_release release;
                batch.step(call, actions, arrays.out, core.mode);
            }
            py::array_t<bool> terminated = freshArray<bool>({batch.size()});
            std::memset(terminated.mutable_data(), 0, static_cast<std::size_t>(batch.size()));
            return py::make_tuple(arrays.observation(), arrays.reward, std::move(terminated),
                                  arrays.truncated, arrays.info());
        });
}
