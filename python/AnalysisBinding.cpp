#include "AnalysisBinding.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BoundObjects.h"
#include "stakka/agent/ContourRLGuru.h"
#include "stakka/analysis/GameAnalysis.h"
#include "stakka/analysis/PolicyArrays.h"
#include "stakka/analysis/TransitionTables.h"
#include "stakka/analysis/ValueTablePolicy.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/vector/GameEnv.h"

namespace stakka::binding {
namespace {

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

// The optimum's arrays over (code, piece, action): the transition table and the optimal action
// of every reachable code.
struct OptimumArrays {
    py::array_t<std::int32_t> next;
    py::array_t<std::int8_t> rows;
    py::array_t<bool> legal;
    py::array_t<std::int64_t> policy;
};

// Fills the arrays from the table and the optimum; touches no Python object, so the caller may
// release the GIL (a second or more on the widest wells).
void fillOptimum(const TransitionTable& table, const AverageCostSolver::Result& best, int width,
                 OptimumArrays& arrays) {
    const int codes = table.codes();
    const int types = table.types();
    const BoardGeometry geometry(width);
    const int actions = geometry.actions();
    auto n = arrays.next.mutable_unchecked<3>();
    auto r = arrays.rows.mutable_unchecked<3>();
    auto l = arrays.legal.mutable_unchecked<3>();
    for (int code = 0; code < codes; ++code) {
        for (int type = 0; type < types; ++type) {
            for (int a = 0; a < actions; ++a) {
                n(code, type, a) = -1;
                r(code, type, a) = 0;
                l(code, type, a) = false;
            }
            const std::span<const Placement> list = table.candidates(code, type);
            for (const Placement& placement : list) {
                const int a = geometry.action(placement.rot, placement.mov);
                n(code, type, a) = static_cast<std::int32_t>(placement.next);
                r(code, type, a) = placement.rows;
                l(code, type, a) = true;
            }
        }
    }
    const std::vector<std::int64_t> chosen =
        PolicyArrays::actions(best.policy, table, width, best.reachable);
    std::copy(chosen.begin(), chosen.end(), arrays.policy.mutable_data());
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
    const AverageCostSolver::Settings settings =
        GameAnalysis::settingsFor(width, tolerance, horizon);
    std::unique_ptr<GameAnalysis> analysis;
    {
        py::gil_scoped_release release;
        analysis = std::make_unique<GameAnalysis>(settings, width);
    }
    const TransitionTable& table = analysis->table();
    const int codes = table.codes();
    const int types = table.types();
    const int actions = BoardGeometry(width).actions();
    OptimumArrays arrays{py::array_t<std::int32_t>(std::vector<py::ssize_t>{codes, types, actions}),
                         py::array_t<std::int8_t>(std::vector<py::ssize_t>{codes, types, actions}),
                         py::array_t<bool>(std::vector<py::ssize_t>{codes, types, actions}),
                         py::array_t<std::int64_t>(std::vector<py::ssize_t>{codes, types})};
    const AverageCostSolver::Result& best = analysis->optimum();
    {
        py::gil_scoped_release release;
        fillOptimum(table, best, width, arrays);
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
    result["next"] = arrays.next;
    result["rows"] = arrays.rows;
    result["legal"] = arrays.legal;
    result["policy"] = arrays.policy;
    result["values"] = py::array_t<double>(static_cast<py::ssize_t>(best.relativeValues.size()),
                                           best.relativeValues.data());
    return result;
}

// A policy's figures and the codes it reaches.
py::dict evaluationFigures(const AverageCostSolver::Result& result) {
    py::dict figures = policyFigures(result);
    const std::vector<std::int64_t> reached(result.reachable.begin(), result.reachable.end());
    figures["reachable"] =
        py::array_t<std::int64_t>(static_cast<py::ssize_t>(reached.size()), reached.data());
    return figures;
}

// Refuses an array whose shape is not the given one.
void expectShape(const py::array& array, const std::vector<py::ssize_t>& shape, int width) {
    if (array.ndim() != static_cast<py::ssize_t>(shape.size()) ||
        !std::equal(shape.begin(), shape.end(), array.shape()))
        throw py::value_error("the policy's shape is not that of a well of " +
                              std::to_string(width) + " columns");
}

// The policy of an array of actions (codes x pieces) or probabilities (codes x pieces x actions).
Policy policyOf(const py::array& given, bool stochastic, const TransitionTable& table, int width) {
    const py::ssize_t codes = table.codes();
    const py::ssize_t types = table.types();
    if (!stochastic) {
        const auto choices =
            py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(given);
        expectShape(choices, {codes, types}, width);
        return PolicyArrays::fromActions(
            table, width, std::span(choices.data(), static_cast<std::size_t>(choices.size())));
    }
    // Probabilities of a narrower float type were rounded to it: each may be off by its epsilon.
    const py::dtype type = given.dtype();
    const double roundoff = type.kind() != 'f'     ? 0.0
                            : type.itemsize() == 4 ? std::numeric_limits<float>::epsilon()
                            : type.itemsize() == 2 ? 0x1p-10  // half precision's epsilon
                                                   : 0.0;
    const auto weights =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(given);
    expectShape(weights, {codes, types, BoardGeometry(width).actions()}, width);
    return PolicyArrays::fromProbabilities(
        table, width, std::span(weights.data(), static_cast<std::size_t>(weights.size())),
        roundoff);
}

// The exact figures of a policy given as actions (codes x pieces, -1 for a pair it leaves open)
// or as probabilities over the actions (codes x pieces x actions, a row of zeros for a pair left
// open), over the table of a well width columns wide. A pair the policy reaches must be decided,
// with its mass on candidates only. A row of probabilities with one positive entry is read as
// that action, so that a deterministic policy given as probabilities keeps no list per pair.
py::dict evaluate(const py::array& given, bool stochastic, double tolerance, int horizon,
                  int width) {
    checkWidth(width);
    const AverageCostSolver::Settings settings =
        GameAnalysis::settingsFor(width, tolerance, horizon);
    const TransitionTable* table = nullptr;
    {
        py::gil_scoped_release release;
        table = &TransitionTables::shared().of(width);
    }
    const Policy policy = policyOf(given, stochastic, *table, width);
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
    const AverageCostSolver::Settings settings =
        GameAnalysis::settingsFor(width, tolerance, horizon);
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
        TransitionTables& tables = TransitionTables::shared();
        const TransitionTable& table = tables.of(width);
        const ValueTablePolicy frozen(width, tables.of(coded), entries);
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
        actions.push_back(BoardGeometry().action(candidate.rot, candidate.mov));
    return actions;
}

// For every code, piece and action of a well Width columns wide, whether the action is a
// candidate and the action a stakka.Env plays for it: itself where it is one, and otherwise
// GameEnv's playable action (the same rotation at the nearest candidate column).
template <int Width>
void fillPlayed(const TransitionTable& table, bool* legal, std::int8_t* played) {
    using Env = GameEnvOf<Width>;
    const BoardGeometry geometry(Width);
    std::size_t at = 0;
    for (int code = 0; code < table.codes(); ++code) {
        for (int type = 0; type < table.types(); ++type) {
            typename Env::Mask mask = 0;
            for (const Placement& placement : table.candidates(code, type))
                mask |= typename Env::Mask{1} << geometry.action(placement.rot, placement.mov);
            for (int a = 0; a < Env::ACTIONS; ++a, ++at) {
                legal[at] = ((mask >> a) & 1u) != 0;
                played[at] = static_cast<std::int8_t>(Env::playable(mask, a));
            }
        }
    }
}

// "legal" (bool) and "played" (int8), both codes x pieces x actions, of a well width columns wide
// (6 to 10), from the process's transition table of that width.
py::dict placements(int width) {
    if (width < 6 || width > 10)
        throw py::value_error("width must be in 6..10, got " + std::to_string(width));
    const TransitionTable* table = nullptr;
    {
        py::gil_scoped_release release;
        table = &TransitionTables::shared().of(width);
    }
    const std::vector<py::ssize_t> shape{table->codes(), table->types(),
                                         BoardGeometry(width).actions()};
    py::array_t<bool> legal(shape);
    py::array_t<std::int8_t> played(shape);
    {
        py::gil_scoped_release release;
        bool* l = legal.mutable_data();
        std::int8_t* p = played.mutable_data();
        switch (width) {
            case 6:
                fillPlayed<6>(*table, l, p);
                break;
            case 7:
                fillPlayed<7>(*table, l, p);
                break;
            case 8:
                fillPlayed<8>(*table, l, p);
                break;
            case 9:
                fillPlayed<9>(*table, l, p);
                break;
            default:
                fillPlayed<10>(*table, l, p);
                break;
        }
    }
    py::dict result;
    result["legal"] = legal;
    result["played"] = played;
    return result;
}

}  // namespace

void initAnalysis(py::module_& m) {
    m.def("_piece_cells", &pieceCells,
          "The rotation-0 cells of every piece type, shape (5, 2, 2), row 0 at the top.");
    m.def("_optimum", &optimum, py::arg("tolerance"), py::arg("horizon"), py::arg("width"),
          "The exact solution of the game; see stakka.optimum.");
    m.def("_evaluate_table", &evaluateTable, py::arg("values"), py::arg("tolerance"),
          py::arg("horizon"), py::arg("width"), py::arg("coded_width"),
          "The exact figures of a value table's policy; see stakka.evaluate_table.");
    m.def("_evaluate", &evaluate, py::arg("policy"), py::arg("stochastic"), py::arg("tolerance"),
          py::arg("horizon"), py::arg("width"),
          "The exact figures of a policy; see stakka.evaluate.");
    m.def("_placements", &placements, py::arg("width"),
          "Whether every action of every code and piece is a candidate, and the action Env "
          "plays for it; see stakka.all_states.");
    m.def("_player_candidates", &playerCandidates, py::arg("board"), py::arg("piece"),
          "The learning player's own candidates for a piece on a board, as actions.");
}

}  // namespace stakka::binding
