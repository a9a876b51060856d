// What a conversion that calls back into Python holds on to.  The callbacks
// may destroy the object the conversion reads, or an object whose memory it
// lives in (its parent: the value of a table, the response or value list of
// a value); they may also drop every other reference to them.  The hold
// keeps the object alive until the conversion ends, and with it every parent
// above it, each of which is kept by the one below; and it tells whether the
// object, or any of those parents, was emptied by destroy() in the meantime,
// so that the conversion stops before it reads memory given back.
#pragma once

#include <Python.h>

#include "runtime/type_record.h"
#include "runtime/wrapper_object.h"

class ConversionHold {
  public:
    // Holds `matched`, the object of self's chain whose client object
    // `pointer` the conversion reads (null: there is nothing to hold).
    ConversionHold(binding::WrapperObject* matched, void* pointer);
    ConversionHold(const ConversionHold&) = delete;
    ConversionHold& operator=(const ConversionHold&) = delete;
    ~ConversionHold();

    // True while the held object still holds the client object it held and
    // no parent of it was destroyed; else false with RuntimeError set, its
    // text `destroyedText`.  A parent's destroy marks the objects below it
    // (runtime/parent_links.cpp), so this reads the held object alone.
    bool intact(const char* destroyedText) const {
        if (held_ == nullptr || (held_->pointer == pointer_ && held_->parentGone == 0)) return true;
        PyErr_SetString(PyExc_RuntimeError, destroyedText);
        return false;
    }

  private:
    binding::WrapperObject* held_ = nullptr;  // a strong reference
    void* pointer_ = nullptr;
};
