// A pooled array's base object is a capsule holding its lease: the buffer and the pool it goes
// back to. The capsule's destructor runs when numpy releases the array (with the GIL held).
#include "ArrayPool.h"

#include <cstring>
#include <utility>

namespace stakka::binding {

namespace {
constexpr const char* LEASE = "stakka.ArrayPool.Lease";
}  // namespace

struct ArrayPool::Lease {
    std::shared_ptr<ArrayPool> pool;
    std::size_t bytes = 0;
    std::unique_ptr<std::byte[]> buffer;
};

std::shared_ptr<ArrayPool> ArrayPool::make() { return std::make_shared<ArrayPool>(Made{}); }

void ArrayPool::giveBack(PyObject* capsule) {
    std::unique_ptr<Lease> lease(static_cast<Lease*>(PyCapsule_GetPointer(capsule, LEASE)));
    if (!lease) {
        PyErr_Clear();
        return;
    }
    auto& kept = lease->pool->free[lease->bytes];
    if (kept.size() < KEPT) kept.push_back(std::move(lease->buffer));
}

py::array ArrayPool::array(int type, std::initializer_list<npy_intp> sizes, bool zeroed) {
    Shape shape(sizes);
    const int nd = shape.nd;
    npy_intp* dims = shape.dims;
    PyArray_Descr* descr = PyArray_DescrFromType(type);
    if (descr == nullptr) throw py::error_already_set();
    const std::size_t bytes = shape.bytes(descr->elsize);
    if (bytes < SMALLEST || type == NPY_OBJECT) {
        // numpy's own memory; the array takes the descriptor's reference.
        PyObject* made = zeroed ? PyArray_Zeros(nd, dims, descr, 0)
                                : PyArray_NewFromDescr(&PyArray_Type, descr, nd, dims, nullptr,
                                                       nullptr, 0, nullptr);
        if (made == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::array>(made);
    }
    auto lease = std::make_unique<Lease>();
    lease->pool = shared_from_this();
    lease->bytes = bytes;
    if (auto& kept = free[bytes]; !kept.empty()) {
        lease->buffer = std::move(kept.back());
        kept.pop_back();
    } else {
        lease->buffer = std::make_unique_for_overwrite<std::byte[]>(bytes);
    }
    if (zeroed) std::memset(lease->buffer.get(), 0, bytes);
    // The array takes the descriptor's reference; its base, the capsule, owns the lease.
    PyObject* made = PyArray_NewFromDescr(&PyArray_Type, descr, nd, dims, nullptr,
                                          lease->buffer.get(), NPY_ARRAY_CARRAY, nullptr);
    if (made == nullptr) throw py::error_already_set();
    py::array result = py::reinterpret_steal<py::array>(made);
    PyObject* capsule = PyCapsule_New(lease.get(), LEASE, &ArrayPool::giveBack);
    if (capsule == nullptr) throw py::error_already_set();
    lease.release();  // the capsule owns it from here
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(result.ptr()), capsule) != 0) {
        throw py::error_already_set();  // numpy released the capsule, and with it the lease
    }
    return result;
}

}  // namespace stakka::binding
