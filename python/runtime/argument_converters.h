// Conversion of one Python argument to the native parameter type that a
// client function declares.  The wrapper templates pick the converter from
// the parameter type, so a table entry never names them.
//
// Each converter has `declared` (the native type the error texts name),
// `convert(object)` giving 0 or a conversion code, and `get()`; convertOne
// runs one and raises its error.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/conversion_errors.h"
#include "runtime/objects_in_use.h"
#include "runtime/pointer_conversion.h"
#include "runtime/pointer_types.h"

namespace binding {

template <class T>
inline constexpr bool kNoConverterFor = false;

template <class T>
struct ArgumentConverter {
    static_assert(kNoConverterFor<T>, "no argument conversion for this parameter type");
};

class Int32Argument {
  public:
    static constexpr const char* declared = "int32_t";
    int convert(PyObject* object);
    int32_t get() const { return value_; }

  private:
    int32_t value_ = 0;
};

class Int64Argument {
  public:
    static constexpr const char* declared = "int64_t";
    int convert(PyObject* object);
    int64_t get() const { return value_; }

  private:
    int64_t value_ = 0;
};

class DoubleArgument {
  public:
    static constexpr const char* declared = "double";
    int convert(PyObject* object);
    double get() const { return value_; }

  private:
    double value_ = 0.0;
};

// A str becomes a UTF-8 copy that lives until the wrapper returns; None a
// null pointer; a "_p_char" pointer object its own pointer.  A short text is
// copied into the converter itself, so that the copy costs no allocation.
class TextArgument {
  public:
    static constexpr const char* declared = "char *";
    TextArgument() = default;
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    ~TextArgument() {
        if (copy_ != inline_) delete[] copy_;
    }

    int convert(PyObject* object);
    char* get() const { return text_; }

  protected:
    // The UTF-8 copy made of a str, and its length without the NUL.
    char* copy() const { return copy_; }
    uint64_t copyLength() const { return copyLength_; }
    // Room for a copy of `length` bytes and a NUL, which becomes the text
    // passed on; null when there is no memory.
    char* makeCopy(uint64_t length);

  private:
    static constexpr std::size_t kInlineBytes = 128;  // a key or a short text, with its NUL

    char* text_ = nullptr;
    char* copy_ = nullptr;  // inline_ or a heap block
    uint64_t copyLength_ = 0;
    char inline_[kInlineBytes];
};

// A text argument that carries data of a given length: its address and the
// bytes known to lie behind it (the UTF-8 form of a str, none for None), so
// that an adapter can keep a length within them.  The bytes behind a
// "_p_char" pointer object are unknown: its length is the caller's word.
struct TextData {
    const char* data;
    uint64_t available;
};

class TextDataArgument : public TextArgument {
  public:
    TextData get() const {
        const char* text = TextArgument::get();
        if (copy() != nullptr) return TextData{text, copyLength()};
        return TextData{text, text == nullptr ? 0 : UINT64_MAX};
    }
};

// The data of a bytes object, passed without copying.  A client function
// that takes a data pointer and a length is given a one-line adapter whose
// parameter is a BytesView.
struct BytesView {
    const void* data;
    int64_t size;
};

class BytesArgument {
  public:
    static constexpr const char* declared = "bytes";
    int convert(PyObject* object);
    BytesView get() const { return view_; }

  private:
    BytesView view_{nullptr, 0};
};

// An object argument: the client object of a wrapper instance (or of a
// plain pointer object, or a weak proxy's referent), or null for None.  The
// instance is marked as used by the call in the same step as its pointer is
// taken, and stays marked for as long as the converter lives, until the
// wrapper returns: the pointer is had only from the converter that holds
// the mark, so no call can reach a client object that a destroy() from
// Python code inside the call would free under it.
template <KnownPointerType T>
class ObjectArgument {
  public:
    static constexpr auto declaredText = PointerType<T>::name + " *";
    static constexpr const char* declared = declaredText.value;

    int convert(PyObject* object) {
        void* pointer = nullptr;
        WrapperObject* matched = nullptr;
        int code = PointerConversion::convert(object, recordFor<T>(), &pointer, TakeOwnership::no, &matched);
        if (code != 0) return code;
        value_ = static_cast<T*>(pointer);
        holder_ = matched;
        inUse_.mark(matched);
        return 0;
    }
    T* get() const { return value_; }

    // The object of the argument's chain that holds the client object (not
    // a weak proxy to it), borrowed; null for None.
    PyObject* holder() const { return reinterpret_cast<PyObject*>(holder_); }

  private:
    T* value_ = nullptr;
    WrapperObject* holder_ = nullptr;
    InUse inUse_;
};

// Self, argument 1 of a method on T, generated or written by hand: converted
// and marked in one step like any object argument, and named as self in the
// error texts ("struct T *").
template <KnownPointerType T>
class SelfArgument : public ObjectArgument<T> {
  public:
    static constexpr const char* declared = kSelfDeclared<T>.value;
};

// Converts the argument at `position` (self being 1); false with the
// exception of its conversion code and the error text naming the position
// and the declared type, or with the converter's own exception.  Always
// inlined: it runs once per argument of every call, self included, and a
// call of its own would cost more than the conversion's common case.
template <class Converter>
[[gnu::always_inline]] inline bool convertOne(Converter& converter, PyObject* object, const char* wrapper,
                                              int position) {
    int code = converter.convert(object);
    if (code == 0) return true;
    if (code != kPythonErrorSet) raiseArgumentError(code, wrapper, position, Converter::declared);
    return false;
}

template <>
struct ArgumentConverter<int32_t> : Int32Argument {};
template <>
struct ArgumentConverter<int64_t> : Int64Argument {};
template <>
struct ArgumentConverter<long long> : Int64Argument {};
template <>
struct ArgumentConverter<double> : DoubleArgument {};
template <>
struct ArgumentConverter<char*> : TextArgument {};
template <>
struct ArgumentConverter<const char*> : TextArgument {};
template <>
struct ArgumentConverter<BytesView> : BytesArgument {};
template <>
struct ArgumentConverter<TextData> : TextDataArgument {};
template <class T>
    requires KnownPointerType<std::remove_const_t<T>>
struct ArgumentConverter<T*> : ObjectArgument<std::remove_const_t<T>> {};

}  // namespace binding
