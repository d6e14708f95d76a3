// A buffer is owned by a capsule whose destructor frees it; numpy releases each array's base, the
// capsule, when it releases the array, so the capsule goes with the last of them (with the GIL
// held, as Python's allocator needs).
#include "ArrayBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace stakka::binding {

namespace {
constexpr const char* BUFFER = "stakka.ArrayBlock.Buffer";

void freeBuffer(PyObject* capsule) { PyMem_Free(PyCapsule_GetPointer(capsule, BUFFER)); }
}  // namespace

ArrayBlock::ArrayBlock(ArrayPool& arrayPool, std::size_t bytes)
    : pool(arrayPool), chunk(std::max<std::size_t>(bytes, ALIGNMENT)) {}

std::byte* ArrayBlock::take(std::size_t bytes) {
    const std::size_t room = footprint(bytes);
    if (room > left) {
        const std::size_t size = std::max(chunk, room);
        void* buffer = PyMem_Malloc(size);
        if (buffer == nullptr) throw std::bad_alloc();
        PyObject* capsule = PyCapsule_New(buffer, BUFFER, &freeBuffer);
        if (capsule == nullptr) {
            PyMem_Free(buffer);
            throw py::error_already_set();
        }
        owner = py::reinterpret_steal<py::object>(capsule);
        next = static_cast<std::byte*>(buffer);
        left = size;
    }
    std::byte* made = next;
    next += room;
    left -= room;
    return made;
}

py::array ArrayBlock::array(int type, std::initializer_list<npy_intp> sizes, bool zeroed) {
    Shape shape(sizes);
    PyArray_Descr* descr = PyArray_DescrFromType(type);
    if (descr == nullptr) throw py::error_already_set();
    const std::size_t bytes = shape.bytes(descr->elsize);
    // Object arrays own their references, which numpy releases only from memory of its own.
    if (bytes >= ArrayPool::SMALLEST || type == NPY_OBJECT) {
        Py_DECREF(descr);
        return pool.array(type, sizes, zeroed);
    }
    std::byte* data = nullptr;
    try {
        data = take(bytes);
    } catch (...) {
        Py_DECREF(descr);
        throw;
    }
    if (zeroed) std::memset(data, 0, bytes);
    // The array takes the descriptor's reference, and its base a reference to the owner.
    PyObject* made = PyArray_NewFromDescr(&PyArray_Type, descr, shape.nd, shape.dims, nullptr, data,
                                          NPY_ARRAY_CARRAY, nullptr);
    if (made == nullptr) throw py::error_already_set();
    py::array result = py::reinterpret_steal<py::array>(made);
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(made), owner.inc_ref().ptr()) != 0) {
        throw py::error_already_set();
    }
    return result;
}

py::array ArrayBlock::boolArray(npy_intp n, bool value) {
    py::array made = array(NPY_BOOL, {n});
    std::memset(dataOf<bool>(made), value ? 1 : 0, static_cast<std::size_t>(n));
    return made;
}

py::array ArrayBlock::copyOf(const py::array& original) {
    auto* source = reinterpret_cast<PyArrayObject*>(original.ptr());
    const int nd = PyArray_NDIM(source);
    if (nd < 1 || nd > 3 || !PyArray_IS_C_CONTIGUOUS(source)) return binding::copyOf(original);
    const npy_intp* dims = PyArray_DIMS(source);
    py::array made = nd == 1   ? array(PyArray_TYPE(source), {dims[0]})
                     : nd == 2 ? array(PyArray_TYPE(source), {dims[0], dims[1]})
                               : array(PyArray_TYPE(source), {dims[0], dims[1], dims[2]});
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(made.ptr())), PyArray_DATA(source),
                static_cast<std::size_t>(PyArray_NBYTES(source)));
    return made;
}

}  // namespace stakka::binding
