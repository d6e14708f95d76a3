// What every part of the extension _stakka shares: numpy's C interface, new arrays and their data,
// the interned keys of observations and infos, and the reading of Python integers, seeds and
// actions with the errors the package documents. Observations and masks are int8 arrays holding
// 0 and 1, written from the engine's bools (one byte each, the same bytes).
#pragma once

// One table of numpy's C functions for the whole extension: NumpyHelpers.cpp fills it when the
// module is imported (initNumpy), every other source reads it.
#define PY_ARRAY_UNIQUE_SYMBOL stakka_numpy_api
#ifndef STAKKA_NUMPY_IMPORT
#define NO_IMPORT_ARRAY
#endif
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

namespace stakka::binding {

namespace py = pybind11;

// Imports numpy's C interface and adds the helpers the package calls (_check_seed).
void initNumpy(py::module_& m);

// The name of a value's type, for error messages.
std::string typeName(py::handle value);

// True and False, Python's or numpy's: integers to Python, but never meant as an action or seed.
bool isTruthValue(py::handle value);

// The Python int of an object that claims to be an integer (__index__), which may still refuse.
py::object integerOf(py::handle value);

// An action from Python as a Python int: an integer (Python or numpy), nothing else. Converting
// it may run the object's own __index__, which may do anything, so callers convert before they
// look at a game, and check its range against the game's actions after (actionIn).
py::object actionInteger(py::handle value);

// The action of a game of `actions` actions that an actionInteger names.
int actionIn(const py::object& number, int actions);

// A game seed from Python: None or an integer in 0..2**64-1 (the package folds larger seeds into
// that range first).
std::optional<std::uint64_t> seedFrom(py::handle value);

// Raises the package's error of that name with the text: InvalidValueError, InvalidTypeError or
// NotPerGameError of stakka._env, each also the AssertionError (or TypeError) that Gymnasium's
// vector environments raise for the same input.
[[noreturn]] void raisePackageError(const char* name, const std::string& text);

// Interned keys of the observation and info dicts. The references are kept for the life of the
// process: a static object releasing them would run after the interpreter has gone.
struct Keys {
    Keys();
    py::handle board, code, piece, actionMask, rows, illegalAction;
    py::handle actionMaskMask, rowsMask, illegalActionMask;
    py::handle finalObs, finalObsMask, finalInfo, finalInfoMask;
    py::handle observation;
};
const Keys& keys();

// A numpy int64 scalar; those of every board code of the built well (and so of every piece type)
// are made once, so that observations hand them out without making a new object per step.
py::object int64Scalar(int value);

// The sizes of a C-ordered array of at most three dimensions, as numpy's calls take them.
// Inline: a call of a batch makes a dozen arrays.
struct Shape {
    static constexpr std::size_t MOST = 3;
    explicit Shape(std::initializer_list<npy_intp> sizes) : nd(static_cast<int>(sizes.size())) {
        if (sizes.size() > MOST) throw std::logic_error("Shape: too many dimensions");
        std::copy(sizes.begin(), sizes.end(), dims);
    }
    // Bytes of an array of this shape with elements of that size.
    std::size_t bytes(int elementSize) const {
        npy_intp elements = 1;
        for (int d = 0; d < nd; ++d) elements *= dims[d];
        return static_cast<std::size_t>(elements) * static_cast<std::size_t>(elementSize);
    }
    npy_intp dims[MOST] = {};
    int nd = 0;
};

// A new C-ordered numpy array of the type number's elements, uninitialised or zeroed.
py::array newArray(int type, std::initializer_list<npy_intp> shape, bool zeroed = false);

template <typename T>
T* dataOf(const py::array& array) {
    return static_cast<T*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.ptr())));
}

// Bools and int8s of 0 and 1 are the same bytes; the engine writes bools into int8 arrays.
inline bool* cellsOf(const py::array& array) { return dataOf<bool>(array); }

// A new bool array of n entries, all of them value.
py::array boolArray(npy_intp n, bool value);

// A C-ordered copy of an array.
py::array copyOf(const py::array& array);

}  // namespace stakka::binding
