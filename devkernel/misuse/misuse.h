// Entries nobody should call.  Every slot of the kernel table and of every
// object the kernel hands out holds a function: the ones the kernel does not
// serve say so on stderr and give ZR_MISUSE, so that a caller reaching for
// the wrong slot sees its mistake instead of jumping through a null.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kernel/zr_abi.h"

namespace zrdev {

void reportUnusedEntry(const char* owner, size_t index);

// Any other wrong call the kernel can recognise: "zrvu: <text>" on stderr.
void reportMisuse(const char* text);

using UnusedEntry = uint64_t (*)();

// One reporter per owner and slot index, so that the message names both
// without needing the caller's arguments.  Owner is a type with a static
// `name`.
template <typename Owner, size_t Index>
uint64_t unusedEntry() {
    reportUnusedEntry(Owner::name, Index);
    return ZR_MISUSE;
}

template <typename Owner, size_t... Index>
constexpr std::array<UnusedEntry, sizeof...(Index)> unusedEntries(std::index_sequence<Index...>) {
    return {&unusedEntry<Owner, Index>...};
}

// Fills the first `Slots` pointer-size slots of `object` with the reporters
// of Owner.  The caller then stores the entries it serves over them.
template <typename Owner, size_t Slots>
void fillUnusedSlots(void* object) {
    static constexpr auto entries = unusedEntries<Owner>(std::make_index_sequence<Slots>());
    auto* slots = static_cast<unsigned char*>(object);
    for (size_t i = 0; i < Slots; ++i) {
        std::memcpy(slots + i * sizeof(void*), &entries[i], sizeof(void*));
    }
}

// The same for a table type whose size is a whole number of slots.
template <typename Owner, typename Table>
void fillUnusedSlots(Table& table) {
    static_assert(sizeof(Table) % sizeof(void*) == 0);
    fillUnusedSlots<Owner, sizeof(Table) / sizeof(void*)>(&table);
}

}  // namespace zrdev
