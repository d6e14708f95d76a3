// Memory for the large arrays a batch hands out at every call, kept by the process between calls.
// A step's fresh output arrays of a large batch take hundreds of kilobytes each; memory that
// large, once freed, the allocator gives back to the system (or keeps, depending on what else
// lies in the heap and on its settings), and the next step then faults every page of it in
// again. The pool keeps the buffers of arrays that Python has released and lends them to the
// next arrays of their size, so that a program stepping at its steady state touches only memory
// it already has, whatever the heap's layout or the allocator's settings. Each array owns its
// buffer through its base object: an array kept by the program keeps its buffer out of the pool,
// so nothing handed out ever changes under the program. Small arrays come from numpy (a call's
// ArrayBlock puts its small arrays in one buffer of its own instead).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "NumpyHelpers.h"

namespace stakka::binding {

class ArrayPool : public std::enable_shared_from_this<ArrayPool> {
  public:
    static constexpr std::size_t SMALLEST = 4096;  // bytes below which numpy allocates
    static constexpr std::size_t KEPT = 16;        // free buffers kept per size

  private:
    struct Made {};  // make() alone builds pools

  public:
    // Pools are shared by their arrays, which may outlive the batch that made them.
    static std::shared_ptr<ArrayPool> make();
    explicit ArrayPool(Made) {}
    ArrayPool(const ArrayPool&) = delete;
    ArrayPool& operator=(const ArrayPool&) = delete;

    // A new C-ordered numpy array, uninitialised or zeroed, its buffer from the pool when it is
    // at least SMALLEST bytes. Called with the GIL held.
    py::array array(int type, std::initializer_list<npy_intp> shape, bool zeroed = false);

  private:
    struct Lease;
    static void giveBack(PyObject* capsule);

    // Free buffers by size; touched only with the GIL held (the arrays' bases give their
    // buffers back as Python releases them).
    std::map<std::size_t, std::vector<std::unique_ptr<std::byte[]>>> free;
};

}  // namespace stakka::binding
