// How a client function's result becomes a Python object.  A table entry
// names one of these kinds; the templates check it against the function's
// return type.
#pragma once

#include <Python.h>

#include <cstdint>
#include <type_traits>

#include "runtime/pointer_types.h"
#include "runtime/wrapper_object.h"

namespace binding {

// What a result kind may look at besides the value: the object whose
// client object the call was made on, for results that keep it alive.
struct CallContext {
    // The instance of self's chain whose client object the call used: self
    // itself, or an instance chained to it (a subclass's instance that holds
    // none, or one of another type).  Null for None, and for a module
    // function.
    PyObject* instance;
};

// None for a null text; else the text decoded as UTF-8 with
// "surrogateescape"; a text too long for a str becomes a "_p_char" pointer.
PyObject* textToPython(const char* text);

// Wraps an owned client object only so that its destroy runs when the
// wrapper goes: used when a call made one but left an exception pending.
void discardOwnedObject(void* pointer, TypeRecord* record);

template <class R>
inline constexpr bool kIsInt64 = std::is_same_v<R, int64_t> || std::is_same_v<R, long long>;

struct Int32Result {
    template <class R>
    static PyObject* make(R value, const CallContext&) {
        static_assert(std::is_same_v<R, int32_t>, "an int32 result needs an int32_t return");
        return PyLong_FromLong(value);
    }
};

struct Int64Result {
    template <class R>
    static PyObject* make(R value, const CallContext&) {
        static_assert(kIsInt64<R>, "an int64 result needs an int64_t return");
        return PyLong_FromLongLong(value);
    }
};

struct DoubleResult {
    template <class R>
    static PyObject* make(R value, const CallContext&) {
        static_assert(std::is_same_v<R, double>, "a double result needs a double return");
        return PyFloat_FromDouble(value);
    }
};

// A client status: 0 or a 32-bit code read as signed, so client codes
// arrive negative.  Never an exception.
struct StatusResult {
    template <class R>
    static PyObject* make(R value, const CallContext&) {
        static_assert(std::is_same_v<R, int32_t> || std::is_same_v<R, uint32_t>, "a status is 32 bits");
        return PyLong_FromLong(static_cast<int32_t>(value));
    }
};

struct TextResult {
    template <class R>
    static PyObject* make(R value, const CallContext&) {
        static_assert(std::is_same_v<R, const char*> || std::is_same_v<R, char*>, "a text result needs a char *");
        return textToPython(value);
    }
};

// A text the caller must give back: converted, then released by `Release`.
template <auto Release>
struct ReleasedTextResult {
    template <class R>
    static PyObject* make(R value, const CallContext&) {
        static_assert(std::is_same_v<R, const char*> || std::is_same_v<R, char*>, "a text result needs a char *");
        PyObject* text = textToPython(value);
        if (value != nullptr) Release(value);
        return text;
    }
};

struct NoResult {
    template <class R>
    static PyObject* make(R, const CallContext&) {
        Py_RETURN_NONE;
    }
    static PyObject* makeFromVoid(const CallContext&) { Py_RETURN_NONE; }
};

// Whose memory a result lives in.  The result object keeps that Python
// object alive, so the memory outlasts every use of the result whatever
// order Python frees things in.
struct KeepNothing {
    static PyObject* parent(const CallContext&) { return nullptr; }
};

// The instance whose client object the call used, not the Python self as
// given: a subclass's instance whose constructor never ran, or one that
// holds a client object of another type, holds nothing of the memory the
// result lives in.
struct KeepSelf {
    static PyObject* parent(const CallContext& context) { return context.instance; }
};

template <class T>
struct PointeeOf;
template <class T>
struct PointeeOf<T*> {
    using type = std::remove_const_t<T>;
};

template <class Keep = KeepNothing>
struct OwnedObject {
    static constexpr bool kOwned = true;
    template <class R>
    static PyObject* make(R value, const CallContext& context) {
        using T = typename PointeeOf<R>::type;
        return newResultObject(const_cast<T*>(value), recordFor<T>(), 1, Keep::parent(context));
    }
};

template <class Keep = KeepNothing>
struct BorrowedObject {
    template <class R>
    static PyObject* make(R value, const CallContext& context) {
        using T = typename PointeeOf<R>::type;
        return newResultObject(const_cast<T*>(value), recordFor<T>(), 0, Keep::parent(context));
    }
};

// A result that lives in self's memory (a value in a response's pool, a
// child list in its parent's pool).
using BorrowedFromSelf = BorrowedObject<KeepSelf>;

// The opaque pointer type ("_p_void") as seen from a template over R, so that
// the module's record for it is looked up where the template is used.
template <class R>
struct OpaqueTarget {
    using type = void;
};

// An address that Python only carries: a "_p_void" pointer object, not owned.
struct OpaquePointer {
    template <class R>
    static PyObject* make(R value, const CallContext&) {
        static_assert(std::is_pointer_v<R>, "an opaque pointer result needs a pointer return");
        return newResultObject(const_cast<void*>(static_cast<const void*>(value)), recordFor<typename OpaqueTarget<R>::type>(), 0, nullptr);
    }
};

template <class Result>
concept OwnsResult = requires { Result::kOwned; };

}  // namespace binding
