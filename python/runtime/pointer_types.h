// How a module tells the templates which record describes a native pointer
// type: each module specialises `PointerType` for the types in its table,
// giving the native name that error texts use and the record's index.
#pragma once

#include <cstddef>

#include "runtime/fixed_string.h"
#include "runtime/registry.h"
#include "runtime/type_record.h"

namespace binding {

// Specialised by the module, for each type with BINDING_POINTER_TYPE.
template <class T>
struct PointerType;

// Type's native name is what the error texts call it ("QORRequest *");
// Index is its record's place in the module's table.
#define BINDING_POINTER_TYPE(Type, Index)             \
    template <>                                       \
    struct PointerType<Type> {                        \
        static constexpr FixedString name = #Type;    \
        static constexpr std::size_t index = Index;   \
    }

template <class T>
concept KnownPointerType = requires {
    PointerType<T>::name;
    PointerType<T>::index;
};

// What the error texts call self, argument 1 of every method on T:
// "struct QORRequest *".
template <KnownPointerType T>
inline constexpr auto kSelfDeclared = "struct " + PointerType<T>::name + " *";

// The record in use for T: this module's own or the one shared with another
// module of the registry.
template <KnownPointerType T>
TypeRecord* recordFor() {
    return joinedModule()->types[PointerType<T>::index];
}

}  // namespace binding
