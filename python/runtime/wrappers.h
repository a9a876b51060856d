// The wrapper families.  A type's file declares its methods as a table:
//
//   using Request = WrapperSet<"MV_QORRequest", QORRequest>;
//   PyMethodDef requestMethods[] = {
//       Request::destroy<QORRequest_destroy>(),
//       Request::noArgs<"getTypeName", QORObject_getTypeName, TextResult>(),
//       Request::oneArg<"setName", QORRequest_setName, StatusResult>(),
//       Request::tupleArgs<"getItem", QORRequest_getItem, BorrowedFromSelf>(),
//       kEndOfMethods,
//   };
//
// and its constructor and deallocator as Request::plainConstructor,
// Request::clientConstructor<QORRequest_new> and
// Request::deallocator<QORRequest_destroy>.  Every wrapper is generated from
// the client function's signature: the parameter types choose the argument
// conversions, the family the argument count, and the entry's result kind
// the Python result.  Wrapper names for error texts ("MV_QORRequest_getItem",
// "new_MV_QORRequest", "delete_MV_QORRequest") are joined at compile time.
#pragma once

#include <Python.h>

#include "runtime/call_shapes.h"
#include "runtime/fixed_string.h"
#include "runtime/heap_record.h"
#include "runtime/object_lifecycle.h"
#include "runtime/pointer_types.h"
#include "runtime/secret_keeping.h"

namespace binding {

inline constexpr PyMethodDef kEndOfMethods = {nullptr, nullptr, 0, nullptr};

// A METH_FASTCALL function as the method table stores it.
using FastFunction = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t count);
inline PyCFunction fastCall(FastFunction function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// `Memory` is where the type's client objects keep their memory: ownPool for
// a type whose every object has a pool of its own, so that its destroy and
// deallocator give that pool back even after a parent was destroyed first.
template <FixedString TypeName, KnownPointerType Client, ClientMemory Memory = ClientMemory::mayLiveInParent>
struct WrapperSet {
    static constexpr auto selfDeclared = kSelfDeclared<Client>;
    static constexpr auto newName = "new_" + TypeName;
    static constexpr auto deleteName = "delete_" + TypeName;
    static constexpr auto unraisableName = "_wrap_delete_" + TypeName;
    template <FixedString Method>
    static constexpr auto methodName = TypeName + "_" + Method;

    // --- methods -----------------------------------------------------------

    template <FixedString Method, auto Function, class Result>
    static constexpr PyMethodDef noArgs() {
        static_assert(MethodCall<Client, Function, Result>::kArguments == 0, "a no-argument method takes self only");
        return {Method.value, &noArgsWrapper<Method, Function, Result>, METH_NOARGS, nullptr};
    }

    template <FixedString Method, auto Function, class Result>
    static constexpr PyMethodDef oneArg() {
        static_assert(MethodCall<Client, Function, Result>::kArguments == 1,
                      "a single-argument method takes self and one");
        return {Method.value, &oneArgWrapper<Method, Function, Result>, METH_O, nullptr};
    }

    // Called through the vector protocol, without an argument tuple; Python
    // refuses keyword arguments for it as for a tuple of arguments.
    template <FixedString Method, auto Function, class Result>
    static PyMethodDef tupleArgs() {
        return {Method.value, fastCall(&tupleWrapper<Method, Function, Result>), METH_FASTCALL, nullptr};
    }

    // destroy(): the client destroy, then the instance is empty; at once,
    // or when the calls that use the instance have ended.
    template <auto Destroy, EmptyAfterDestroy When = EmptyAfterDestroy::onSuccess>
    static constexpr PyMethodDef destroy() {
        return {"destroy", &destroyWrapper<Destroy, When>, METH_NOARGS, nullptr};
    }

    // --- constructors and deallocator -------------------------------------

    // T(): one zero-filled client record from the heap; no client function runs.
    static int plainConstructor(PyObject* self, PyObject* args, PyObject*) {
        Py_ssize_t given = PyTuple_GET_SIZE(args);
        if (given != 0) {
            raiseArgumentCountError(newName.value, 0, given);
            return -1;
        }
        void* record = allocateHeapRecord(sizeof(Client));
        if (PyErr_Occurred()) {
            releaseHeapRecord(record);
            return -1;
        }
        if (record == nullptr) {
            PyErr_Format(PyExc_SystemError, "%s: no memory for the record", newName.value);
            return -1;
        }
        return attachConstructed(self, record, recordFor<Client>(), true);
    }

    // T(a, ...): the client constructor with the converted arguments.
    template <auto Function>
    static int clientConstructor(PyObject* self, PyObject* args, PyObject*) {
        return ConstructorCall<Function>::run(self, args);
    }

    template <auto Destroy>
    static void deallocator(PyObject* self) {
        deallocWithDestroy(self, deallocSite<Destroy>());
    }

  private:
    template <auto Destroy>
    static DestroySite deallocSite() {
        return DestroySite{recordFor<Client>(), deleteName.value, unraisableName.value, selfDeclared.value,
                           &destroyClient<Destroy>, Memory};
    }

    template <FixedString Method, auto Function, class Result>
    static PyObject* noArgsWrapper(PyObject* self, PyObject*) {
        return MethodCall<Client, Function, Result>::run(methodName<Method>.value, self, nullptr);
    }

    template <FixedString Method, auto Function, class Result>
    static PyObject* oneArgWrapper(PyObject* self, PyObject* argument) {
        PyObject* const objects[1] = {argument};
        return MethodCall<Client, Function, Result>::run(methodName<Method>.value, self, objects);
    }

    template <FixedString Method, auto Function, class Result>
    static PyObject* tupleWrapper(PyObject* self, PyObject* const* args, Py_ssize_t given) {
        constexpr Py_ssize_t expected = MethodCall<Client, Function, Result>::kArguments;
        if (given != expected) {
            raiseArgumentCountError(methodName<Method>.value, expected, given);
            return nullptr;
        }
        return MethodCall<Client, Function, Result>::run(methodName<Method>.value, self, args);
    }

    template <auto Destroy, EmptyAfterDestroy When>
    static PyObject* destroyWrapper(PyObject* self, PyObject*) {
        static constexpr auto wrapper = TypeName + "_destroy";
        return destroyWhenDue<Client, Memory>(self, wrapper.value, &destroyWrapper<Destroy, When>,
                                              [](const DueDestroy<Client>& due) {
                                                  return destroyAndEmpty(due.client, due.instance,
                                                                         &destroyClient<Destroy>, When);
                                              });
    }

    template <auto Function, class F = decltype(Function)>
    struct ConstructorCall;

    template <auto Function, class T, class... Parameters>
    struct ConstructorCall<Function, T* (*)(Parameters...)> {
        static int run(PyObject* self, PyObject* args) {
            constexpr Py_ssize_t expected = sizeof...(Parameters);
            Py_ssize_t given = PyTuple_GET_SIZE(args);
            if (given != expected) {
                raiseArgumentCountError(newName.value, expected, given);
                return -1;
            }
            ConvertedArguments<Parameters...> arguments;
            if (!arguments.convert(tupleItems(args), newName.value, 1)) return -1;
            T* made = callClearingRegisters<kKeepsSecret<Client>>(
                [&] { return arguments.template call<Function>(); });
            if (PyErr_Occurred()) {
                discardOwnedObject(made, recordFor<Client>());
                return -1;
            }
            if (made == nullptr) {
                // The reason is in the error object the caller passed.
                PyErr_Format(PyExc_SystemError, "%s: the client constructor made no object", newName.value);
                return -1;
            }
            return attachConstructed(self, made, recordFor<Client>(), false);
        }
    };
};

// Module functions: named by themselves, arguments numbered from 1.
template <FixedString Name, auto Function, class Result>
PyObject* moduleNoArgsWrapper(PyObject*, PyObject*) {
    return FunctionCall<Function, Result>::run(Name.value, nullptr);
}

template <FixedString Name, auto Function, class Result>
PyObject* moduleOneArgWrapper(PyObject*, PyObject* argument) {
    PyObject* const objects[1] = {argument};
    return FunctionCall<Function, Result>::run(Name.value, objects);
}

template <FixedString Name, auto Function, class Result>
constexpr PyMethodDef moduleNoArgs() {
    static_assert(FunctionCall<Function, Result>::kArguments == 0, "a no-argument function takes nothing");
    return {Name.value, &moduleNoArgsWrapper<Name, Function, Result>, METH_NOARGS, nullptr};
}

template <FixedString Name, auto Function, class Result>
constexpr PyMethodDef moduleOneArg() {
    static_assert(FunctionCall<Function, Result>::kArguments == 1, "a single-argument function takes one");
    return {Name.value, &moduleOneArgWrapper<Name, Function, Result>, METH_O, nullptr};
}

}  // namespace binding
