/*
 * Turns Python values into C++ integers and makes the arrays, scalars and dict keys that
 * observations and infos consist of. An action takes two steps, actionInteger and then actionIn
 * with the game's range, while seedFrom does both at once. The define must precede the header,
 * which otherwise declares numpy's function table as living in another source. initNumpy has to
 * run before any other numpy call, since these go through that table. Keys and common scalars are
 * made once and kept; arrays are new, owned objects.
 */
#define STAKKA_NUMPY_IMPORT  // this source holds numpy's table of C functions
#include "NumpyHelpers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "stakka/vector/CandidateMasks.h"

namespace stakka::binding {

void initNumpy(py::module_& m) {
    // On failure the Python error is already set, and error_already_set carries it on to the
    // import.
    if (_import_array() < 0) throw py::error_already_set();
    m.def(
        "_check_seed", [](const py::object& seed) { seedFrom(seed); }, py::arg("seed"),
        "Raises TypeError or ValueError unless seed is None or an integer in 0..2**64-1.");
}

// The bare name without its module: a numpy.float64 gives "float64".
std::string typeName(py::handle value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

// Callers ask this before PyIndex_Check, because Python's bool is a subclass of int and would pass
// there.
bool isTruthValue(py::handle value) {
    return PyBool_Check(value.ptr()) || PyArray_IsScalar(value.ptr(), Bool);
}

// PyNumber_Index returns a new reference, hence the steal; an exception from the object's own
// __index__ reaches the caller unchanged.
py::object integerOf(py::handle value) {
    PyObject* number = PyNumber_Index(value.ptr());
    if (number == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(number);
}

py::object actionInteger(py::handle value) {
    // The short way for a plain int. The exact check leaves out subclasses, so True does not slip
    // through here and is refused below.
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

int actionIn(const py::object& number, int actions) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // A number too large for long long, such as 2**70, sets overflow and no Python error, so it
    // ends in the same ValueError as -1 does, printed in full.
    if (overflow == 0 && value >= 0 && value < actions) return static_cast<int>(value);
    throw py::value_error("action " + py::str(number).cast<std::string>() + " is outside 0.." +
                          std::to_string(actions - 1));
}

// An empty result means that no seed was given, which callers must tell apart from seed 0.
std::optional<std::uint64_t> seedFrom(py::handle value) {
    if (value.is_none()) return std::nullopt;
    if (isTruthValue(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error("a seed must be a non-negative integer or None, not " +
                             typeName(value));
    const py::object number = integerOf(value);
    const unsigned long long seed = PyLong_AsUnsignedLongLong(number.ptr());
    // The error value equals the valid seed 2**64-1, so only a pending Python error tells them
    // apart.
    if (seed == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        // The OverflowError must be gone before str() runs and the ValueError takes its place.
        PyErr_Clear();
        throw py::value_error("a seed must lie in 0..2**64-1, got " +
                              py::str(number).cast<std::string>());
    }
    return seed;
}

namespace {
// The new reference is handed out as a bare handle, which never releases it.
py::handle interned(const char* text) { return PyUnicode_InternFromString(text); }
}  // namespace

void raisePackageError(const char* name, const std::string& text) {
    const py::object type = py::module_::import("stakka._env").attr(name);
    PyErr_SetString(type.ptr(), text.c_str());
    throw py::error_already_set();
}

// Apart from actionMask, a member ending in Mask holds the key of the same name with an underscore
// in front, as rowsMask holds "_rows".
Keys::Keys()
    : board(interned("board")),
      code(interned("code")),
      piece(interned("piece")),
      actionMask(interned("action_mask")),
      rows(interned("rows")),
      illegalAction(interned("illegal_action")),
      actionMaskMask(interned("_action_mask")),
      rowsMask(interned("_rows")),
      illegalActionMask(interned("_illegal_action")),
      finalObs(interned("final_obs")),
      finalObsMask(interned("_final_obs")),
      finalInfo(interned("final_info")),
      finalInfoMask(interned("_final_info")),
      observation(interned("observation")) {}

// Built at the first call and not when the library loads, as interning needs a running
// interpreter.
const Keys& keys() {
    static const Keys values;
    return values;
}

// Kept for the life of the process, as the keys are. The codes of wider wells are made as met.
py::object int64Scalar(int value) {
    // A handle, kept for the life of the process like the scalars: a static object would release
    // its reference after the interpreter has gone.
    static const py::handle int64 =
        py::object(py::module_::import("numpy").attr("int64")).release();
    // Entry k holds the scalar k; release() gives each reference to the table for good.
    static const std::vector<py::handle> scalars = [] {
        std::vector<py::handle> made;
        for (int k = 0; k < CandidateMasks::CODES; ++k) made.push_back(int64(k).release());
        return made;
    }();
    // Borrowing adds a reference for the caller, so dropping the result leaves the table's own
    // intact. Negative values and those from CODES up get a new scalar.
    if (value >= 0 && value < CandidateMasks::CODES)
        return py::reinterpret_borrow<py::object>(scalars[static_cast<std::size_t>(value)]);
    return int64(value);
}

// Without zeroed the elements hold arbitrary bytes, so the caller must write each one before
// Python sees the array. More than three sizes throw from Shape.
py::array newArray(int type, std::initializer_list<npy_intp> sizes, bool zeroed) {
    Shape shape(sizes);
    PyObject* made = zeroed ? PyArray_ZEROS(shape.nd, shape.dims, type, 0)
                            : PyArray_SimpleNew(shape.nd, shape.dims, type);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(made);
}

py::array boolArray(npy_intp n, bool value) {
    py::array made = newArray(NPY_BOOL, {n});
    // An NPY_BOOL element is one byte, so n is also the byte count.
    std::memset(dataOf<bool>(made), value ? 1 : 0, static_cast<std::size_t>(n));
    return made;
}

// A view with strides comes out contiguous, and later writes to the source do not show in the
// copy.
py::array copyOf(const py::array& array) {
    PyObject* made = PyArray_NewCopy(reinterpret_cast<PyArrayObject*>(array.ptr()), NPY_CORDER);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(made);
}

}  // namespace stakka::binding
