// One game as Python steps it: the class EnvCore behind stakka.Env, the module's constants of the
// built game, and the observations, infos and error texts that the batch builds the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "NumpyHelpers.h"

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
