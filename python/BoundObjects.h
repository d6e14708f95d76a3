// What the classes of the extension share: the guard against objects whose __init__ never ran,
// and the choice, when an object is made, of the game or batch of its width.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

namespace stakka::binding {

namespace py = pybind11;

// The objects of this module whose constructor has run, by address. pybind11 hands a method an
// object made by __new__ alone (its __init__ never ran) as uninitialised memory, so every method
// of a class with state looks its object up here first. Read and written with the GIL held.
std::unordered_set<const void*>& liveObjects();

template <typename T>
T& constructed(T* object) {
    if (object == nullptr || liveObjects().count(object) == 0)
        throw py::type_error(std::string("this ") + T::PYTHONNAME +
                             " was made without its __init__ (for example by __new__ alone); "
                             "make one by calling the class");
    return *object;
}

template <typename T>
T& constructed(T& object) {
    return constructed(&object);
}

// Registers the object while it lives; a member of each class with state.
class LiveMark {
  public:
    explicit LiveMark(const void* owner) : object(owner) { liveObjects().insert(object); }
    LiveMark(const LiveMark&) = delete;
    LiveMark& operator=(const LiveMark&) = delete;
    ~LiveMark() { liveObjects().erase(object); }

  private:
    const void* object;
};

// One game or one batch of a width chosen when it is made, 6 to 10 columns: every call is passed
// on to the game or batch of that width (std::visit).
template <template <int> class Of>
using OfEveryWidth = std::variant<Of<6>, Of<7>, Of<8>, Of<9>, Of<10>>;

template <template <int> class Of, typename... Args>
OfEveryWidth<Of> ofWidth(int width, Args&&... args) {
    switch (width) {
        case 6:
            return OfEveryWidth<Of>(std::in_place_index<0>, std::forward<Args>(args)...);
        case 7:
            return OfEveryWidth<Of>(std::in_place_index<1>, std::forward<Args>(args)...);
        case 8:
            return OfEveryWidth<Of>(std::in_place_index<2>, std::forward<Args>(args)...);
        case 9:
            return OfEveryWidth<Of>(std::in_place_index<3>, std::forward<Args>(args)...);
        case 10:
            return OfEveryWidth<Of>(std::in_place_index<4>, std::forward<Args>(args)...);
        default:
            throw py::value_error("width must be in 6..10, got " + std::to_string(width));
    }
}

// A well's width in the range the engine builds, or ValueError.
void checkWidth(int width);

}  // namespace stakka::binding
