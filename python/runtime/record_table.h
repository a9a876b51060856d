// A module's record table in the form the registry wants: its records,
// their cast lists (each naming only the record itself, so a pointer passes
// only where exactly its type is expected), and the module record.
#pragma once

#include <Python.h>

#include <cstddef>

#include "runtime/type_record.h"

namespace binding {

constexpr ClientData wrappedBy(PyTypeObject* type) {
    ClientData data{};
    data.pythonType = type;
    return data;
}

template <std::size_t N>
class RecordTable {
  public:
    // `records` must be sorted by mangled name: modules sharing the registry
    // search each other's tables by halving.
    explicit RecordTable(const TypeRecord (&records)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            records_[i] = records[i];
            casts_[i][0] = CastEntry{&records_[i], nullptr, nullptr, nullptr};
            casts_[i][1] = CastEntry{};
            initialTypes_[i] = &records_[i];
            initialCasts_[i] = casts_[i];
        }
        module_ = ModuleRecord{typesInUse_, N, nullptr, initialTypes_, initialCasts_, nullptr};
    }
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    ModuleRecord& module() { return module_; }

  private:
    TypeRecord records_[N]{};
    CastEntry casts_[N][2]{};
    TypeRecord* initialTypes_[N]{};
    CastEntry* initialCasts_[N]{};
    TypeRecord* typesInUse_[N + 1]{};
    ModuleRecord module_{};
};

}  // namespace binding
