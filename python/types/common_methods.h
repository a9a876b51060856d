// The five methods that the value, value-list, table, formatter, watcher
// and data-buffer types all have.  Their places in the method tables
// differ from type to type, so each is an entry of its own:
//
//   using Common = CommonMethods<WrapperSet<"MV_QORTable", QORTable>>;
//   Common::destroy<QORTable_destroy>(), Common::getTypeName(), ...
#pragma once

#include <Python.h>

#include "qor/object.h"
#include "runtime/wrappers.h"

template <class Set>
struct CommonMethods {
    // A client destroy that raised could not attach its thread and released
    // nothing; the object keeps its client object, so that a later destroy()
    // or the deallocator can still release it.
    template <auto Destroy>
    static constexpr PyMethodDef destroy() {
        return Set::template destroy<Destroy, binding::EmptyAfterDestroy::onSuccess>();
    }

    static constexpr PyMethodDef getTypeName() {
        return Set::template noArgs<"getTypeName", QORObject_getTypeName, binding::TextResult>();
    }

    static constexpr PyMethodDef getSOptions() {
        return Set::template noArgs<"getSOptions", QORObject_getSOptions, binding::TextResult>();
    }

    static constexpr PyMethodDef isNULL() {
        return Set::template noArgs<"isNULL", QORObject_isNULL, binding::Int32Result>();
    }

    template <auto LastError>
    static constexpr PyMethodDef getLastErrorMessage() {
        return Set::template noArgs<"getLastErrorMessage", LastError, binding::TextResult>();
    }
};
