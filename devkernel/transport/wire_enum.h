// The enumeration fields of qor messages (value and column types, severities,
// reasons, levels) as the plain numbers they carry.  protobuf-c keeps in such
// a field whatever 32-bit number the peer sent, while C++ gives a value
// outside the enumeration's range no meaning when it is loaded as the
// enumeration type (or converted to it).  So the codec only ever copies the
// field's bytes to or from an int32_t, and an unknown number reaches the
// client as it came, which names it "unknown".
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zrdev {

template <typename Enum>
int32_t wireEnumCode(const Enum& field) {
    static_assert(std::is_enum_v<Enum> && sizeof(Enum) == sizeof(int32_t), "a protobuf-c enumeration field");
    int32_t code;
    std::memcpy(&code, &field, sizeof code);
    return code;
}

template <typename Enum>
void setWireEnumCode(Enum& field, int32_t code) {
    static_assert(std::is_enum_v<Enum> && sizeof(Enum) == sizeof(int32_t), "a protobuf-c enumeration field");
    std::memcpy(&field, &code, sizeof code);
}

}  // namespace zrdev
