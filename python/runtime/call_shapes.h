// The steps every wrapper shares, generated from the client function's own
// signature: convert the Python arguments left to right into the parameter
// types, call the function once, stop at a pending exception, and convert
// the result by its kind.  Self and every object argument are marked as
// used for the whole call by their converters (runtime/argument_converters.h).
#pragma once

#include <Python.h>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/argument_converters.h"
#include "runtime/conversion_errors.h"
#include "runtime/objects_in_use.h"
#include "runtime/pointer_conversion.h"
#include "runtime/result_kinds.h"
#include "runtime/secret_keeping.h"

namespace binding {

// The converted Python arguments of one call.  Text copies are released
// when this goes out of scope, on every path.
template <class... Parameters>
class ConvertedArguments {
  public:
    bool convert(PyObject* const* objects, const char* wrapper, int firstPosition) {
        return convertEach(objects, wrapper, firstPosition, std::index_sequence_for<Parameters...>{});
    }

    template <auto Function, class... Leading>
    decltype(auto) call(Leading... leading) {
        return callEach<Function>(std::index_sequence_for<Parameters...>{}, leading...);
    }

  private:
    template <std::size_t... I>
    bool convertEach([[maybe_unused]] PyObject* const* objects, [[maybe_unused]] const char* wrapper,
                     [[maybe_unused]] int firstPosition, std::index_sequence<I...>) {
        return (convertOne(std::get<I>(converters_), objects[I], wrapper, firstPosition + static_cast<int>(I)) && ...);
    }

    template <auto Function, std::size_t... I, class... Leading>
    decltype(auto) callEach(std::index_sequence<I...>, Leading... leading) {
        return Function(leading..., std::get<I>(converters_).get()...);
    }

    std::tuple<ArgumentConverter<std::remove_cv_t<Parameters>>...> converters_;
};

// Runs the call and turns its result into Python, or gives null when the
// client function left an exception pending.  A call that makes an object
// keeping a secret clears the vector registers as soon as it returns.
template <class Result, class R, class Call>
PyObject* finishCall(Call&& call, const CallContext& context) {
    if constexpr (std::is_void_v<R>) {
        call();
        if (PyErr_Occurred()) return nullptr;
        return Result::makeFromVoid(context);
    } else {
        R value = callClearingRegisters<kMakesSecretKeeper<R, OwnsResult<Result>>>(call);
        if (PyErr_Occurred()) {
            // An owned object made by a call that also raised is still
            // destroyed, instead of being lost with its pool.
            if constexpr (OwnsResult<Result> && std::is_pointer_v<R>) {
                using T = typename PointeeOf<R>::type;
                discardOwnedObject(const_cast<T*>(value), recordFor<T>());
            }
            return nullptr;
        }
        return Result::make(value, context);
    }
}

inline PyObject* const* tupleItems(PyObject* tuple) { return reinterpret_cast<PyTupleObject*>(tuple)->ob_item; }

// A method on a Client: self is argument 1 and its client pointer the
// function's first parameter.
template <class Client, auto Function, class Result, class F = decltype(Function)>
struct MethodCall;

template <class Client, auto Function, class Result, class R, class SelfParameter, class... Parameters>
struct MethodCall<Client, Function, Result, R (*)(SelfParameter, Parameters...)> {
    static constexpr Py_ssize_t kArguments = sizeof...(Parameters);

    static PyObject* run(const char* wrapper, PyObject* self, PyObject* const* objects) {
        // Self stays marked as used until its arguments have let go of theirs.
        SelfArgument<Client> selfArgument;
        if (!convertOne(selfArgument, self, wrapper, 1)) return nullptr;
        ConvertedArguments<Parameters...> arguments;
        if (!arguments.convert(objects, wrapper, 2)) return nullptr;
        return finishCall<Result, R>(
            [&]() -> R { return arguments.template call<Function>(static_cast<SelfParameter>(selfArgument.get())); },
            CallContext{selfArgument.holder()});
    }
};

// A module function: its Python arguments are numbered from 1.
template <auto Function, class Result, class F = decltype(Function)>
struct FunctionCall;

template <auto Function, class Result, class R, class... Parameters>
struct FunctionCall<Function, Result, R (*)(Parameters...)> {
    static constexpr Py_ssize_t kArguments = sizeof...(Parameters);

    static PyObject* run(const char* wrapper, PyObject* const* objects) {
        ConvertedArguments<Parameters...> arguments;
        if (!arguments.convert(objects, wrapper, 1)) return nullptr;
        return finishCall<Result, R>([&]() -> R { return arguments.template call<Function>(); }, CallContext{nullptr});
    }
};

}  // namespace binding
