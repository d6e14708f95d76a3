// One game as Python steps it: the class EnvCore behind stakka.Env, the module's constants of the
// built game, and the observations, infos and error texts that the batch builds the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "NumpyHelpers.h"
#include "stakka/game/ContourStakka.h"

namespace stakka::binding {

// Adds the constants of the built game, _playable and the class EnvCore.
void initEnv(py::module_& m);

// The error text of an action that is no legal placement of the piece under the mask.
std::string illegalText(int action, int piece, std::uint64_t mask, int actions);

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

// What an environment is made with beyond its width: the layout of its observations, the reward
// of a row and the landings of a game. The package checks the values; the games check the limit.
struct EnvSettings {
    // One int8 row per observation: the board's cells, then the piece one-hot (4 x width + 5
    // values); otherwise the dict of board, code and piece.
    bool flat = false;
    // The observation as {"observation": the layout's, "action_mask": the mask as int8}.
    bool maskInObservation = false;
    double rewardScale = 1.0;  // the reward of a landing is -100 per row times this
    int landings = ContourStakka::TETROMINOLIMIT;  // of a game, 1 to TETROMINOLIMIT
};

// The observation of a game of the width of Env in the settings' layout.
template <class Env>
py::object observationIn(const EnvSettings& settings, std::span<const bool> board, int code,
                         int piece) {
    using Masks = typename Env::Masks;
    py::object observation;
    if (settings.flat) {
        py::array row = newArray(NPY_INT8, {Env::CELLS + Masks::TYPES});
        std::int8_t* cells = dataOf<std::int8_t>(row);
        std::memcpy(cells, board.data(), Env::CELLS);
        std::memset(cells + Env::CELLS, 0, Masks::TYPES);
        cells[Env::CELLS + piece] = 1;
        observation = std::move(row);
    } else {
        observation = observationOf<Env>(board, code, piece);
    }
    if (!settings.maskInObservation) return observation;
    py::array mask = newArray(NPY_INT8, {Env::ACTIONS});
    Masks::spread(Masks::shared().of(code, piece), cellsOf(mask));
    const Keys& k = keys();
    py::dict wrapped;
    wrapped[k.observation] = std::move(observation);
    wrapped[k.actionMask] = std::move(mask);
    return wrapped;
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

}  // namespace stakka::binding
