// The arrays of one call into a batch. Making a numpy array with numpy's own memory costs about
// 600 instructions, a third of them in finding numpy's allocator and asking it for the bytes and
// giving them back; a step hands out a dozen arrays. The small arrays of a call therefore share
// one buffer of the call's own, each a view on it whose base is that buffer's owner, so that the
// buffer lives until the last of them is released: an array the program keeps is never written
// again, and no two arrays share a byte. The large ones come from the batch's ArrayPool as before.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "ArrayPool.h"
#include "NumpyHelpers.h"

namespace stakka::binding {

class ArrayBlock {
  public:
    // Arrays of fewer than ArrayPool::SMALLEST bytes share buffers of at least `bytes` (the
    // small arrays the call will make, in all; a call that needs more takes another buffer).
    // The pool must outlive the block. Made and used with the GIL held.
    ArrayBlock(ArrayPool& pool, std::size_t bytes);
    ArrayBlock(const ArrayBlock&) = delete;
    ArrayBlock& operator=(const ArrayBlock&) = delete;

    // Bytes a small array of that many bytes takes of a buffer, alignment included.
    static constexpr std::size_t footprint(std::size_t bytes) {
        return (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    }

    // A new C-ordered, writable numpy array, uninitialised or zeroed.
    py::array array(int type, std::initializer_list<npy_intp> shape, bool zeroed = false);
    // A new bool array of n entries, all of them value.
    py::array boolArray(npy_intp n, bool value);
    // A C-ordered copy of a C-ordered array.
    py::array copyOf(const py::array& array);

  private:
    static constexpr std::size_t ALIGNMENT = 16;  // as the C library's allocator aligns
    // Room for `bytes` more in the current buffer, or a new one.
    std::byte* take(std::size_t bytes);

    ArrayPool& pool;
    const std::size_t chunk;
    py::object owner;  // the current buffer's owner (a capsule), the base of its arrays
    std::byte* next = nullptr;
    std::size_t left = 0;
};

}  // namespace stakka::binding
