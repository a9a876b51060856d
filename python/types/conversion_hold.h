// What a conversion that calls back into Python holds on to.  The callbacks
// may destroy the object the conversion reads, or an object whose memory it
// lives in (its parent: the value of a table, the response or value list of
// a value); they may also drop every other reference to them.  The hold
// keeps each of these Python objects alive until the conversion ends and
// tells whether any of them was emptied by destroy() in the meantime, so
// that the conversion stops before it reads memory given back.
#pragma once

#include <Python.h>

#include <vector>

#include "runtime/type_record.h"

class ConversionHold {
  public:
    // Holds the object of `self`'s chain that gives a `record` pointer, and
    // every parent above it, with the client object each holds now.
    ConversionHold(PyObject* self, binding::TypeRecord* record);
    ConversionHold(const ConversionHold&) = delete;
    ConversionHold& operator=(const ConversionHold&) = delete;
    ~ConversionHold();

    // True while each held object still holds the client object it held;
    // else false with RuntimeError set, its text `destroyedText`.
    bool intact(const char* destroyedText) const;

  private:
    struct Held {
        PyObject* object;  // a strong reference
        void* pointer;
    };
    std::vector<Held> held_;
};
