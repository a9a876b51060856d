// The client layer's own status codes, private to the client: its public
// functions return them as plain numbers.  An operation returns one of these
// (0 is success) and formats it with its message arguments into the object's
// last-error text; the texts themselves are the kernel's, and those of these
// codes are written down in kernel/status_formats.h.
//
// Each code is a StatusCode whose type lists its message arguments in order,
// so that reporting it (client/src/object_internal.h) takes exactly those.  The list is
// checked against the conversions of the code's text when the constant is
// made: a code whose arguments and text disagree, a 64-bit argument under a
// 32-bit conversion above all, does not build.  A code converts to its
// 32-bit value wherever a status is returned, stored or compared.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/format_arguments.h"
#include "kernel/status_formats.h"

namespace status_detail {

// The conversion that reads an argument of type T; the types a message
// argument may have.
template <class T>
consteval zrformat::Argument conversionFor() {
    if constexpr (std::is_same_v<T, int32_t>) return zrformat::Argument::integer;
    else if constexpr (std::is_same_v<T, int64_t>) return zrformat::Argument::integer64;
    else if constexpr (std::is_same_v<T, const char*>) return zrformat::Argument::narrowText;
    else static_assert(sizeof(T) == 0, "a message argument is an int32_t, an int64_t or a const char*");
}

template <class... Args>
consteval bool textReads(const char16_t* format) {
    if (format == nullptr) return false;
    const zrformat::Arguments wanted = zrformat::argumentsOf(format);
    constexpr zrformat::Argument given[sizeof...(Args) + 1] = {conversionFor<Args>()...};
    if (wanted.overflow || wanted.count != sizeof...(Args)) return false;
    for (size_t i = 0; i < wanted.count; ++i) {
        if (wanted.read[i] != given[i]) return false;
    }
    return true;
}

// Not constexpr: reaching it stops the compile-time construction of a code
// whose arguments differ from what its text reads.
inline void theArgumentsDifferFromTheCodesText() {}

}  // namespace status_detail

template <class... Args>
class StatusCode {
public:
    consteval explicit StatusCode(uint32_t code) : code_(code) {
        if (!status_detail::textReads<Args...>(zrformat::clientStatusFormat(code))) {
            status_detail::theArgumentsDifferFromTheCodesText();
        }
    }
    constexpr operator uint32_t() const { return code_; }

private:
    uint32_t code_;
};

// Success, and the codes that are only returned, never formatted (0x89fff802,
// 0x89fff80b, 0x89fff83f), are plain values.
inline constexpr uint32_t QOR_OK = 0;
inline constexpr StatusCode<const char*> QOR_E_POOL{0x89fff801};  // class name (or "MIVO", "VaryingDataBufferPool")
inline constexpr uint32_t QOR_E_NO_SCRATCH_POOL = 0x89fff802;
inline constexpr StatusCode<const char*> QOR_E_ALLOC_NAMED{0x89fff803};  // what was asked for
inline constexpr StatusCode<> QOR_E_ALLOC{0x89fff804};
inline constexpr StatusCode<const char*> QOR_E_EXTENSION{0x89fff805};  // extension name
inline constexpr StatusCode<const char*> QOR_E_EXTENSION_OBJECT{0x89fff806};  // "zrPob" or "zrWyl"
inline constexpr StatusCode<> QOR_E_EVENT_TIE{0x89fff808};
inline constexpr StatusCode<const char*, int64_t> QOR_E_CONNECT{0x89fff80a};  // host string, port
inline constexpr uint32_t QOR_E_NULL_OBJECT = 0x89fff80b;
inline constexpr StatusCode<> QOR_E_NOT_RESPONSE{0x89fff80c};
inline constexpr StatusCode<> QOR_E_NOT_REQUEST{0x89fff80d};
inline constexpr StatusCode<> QOR_E_NO_DATA{0x89fff80e};
inline constexpr StatusCode<> QOR_E_DECODE_RESPONSE{0x89fff80f};
inline constexpr StatusCode<> QOR_E_DECODE_REQUEST{0x89fff810};
inline constexpr StatusCode<> QOR_E_RECEIVE{0x89fff812};
inline constexpr StatusCode<> QOR_E_SEND_DATA{0x89fff813};
inline constexpr StatusCode<int64_t, int64_t, int64_t> QOR_E_INDEX{0x89fff814};  // index, 0, upper bound
inline constexpr StatusCode<> QOR_E_NO_KERNEL_DATA{0x89fff815};
inline constexpr StatusCode<> QOR_E_NO_ACTION{0x89fff816};
inline constexpr StatusCode<> QOR_E_NO_PARAMETERS{0x89fff817};
inline constexpr StatusCode<> QOR_E_BAD_PARAMETERS{0x89fff818};
inline constexpr StatusCode<> QOR_E_SEND_REQUEST{0x89fff819};
inline constexpr StatusCode<> QOR_E_DISCONNECT{0x89fff81a};
inline constexpr StatusCode<> QOR_E_TABLE_OPEN{0x89fff81b};
inline constexpr StatusCode<int64_t, int64_t, int64_t> QOR_E_COLUMN_INDEX{0x89fff81c};  // column, 0, columns - 1
inline constexpr StatusCode<int64_t, int64_t, int64_t> QOR_E_ROW_INDEX{0x89fff81d};  // row, 0, rows - 1
inline constexpr StatusCode<int64_t> QOR_E_ROW_FETCH{0x89fff81e};  // row
inline constexpr StatusCode<> QOR_E_NO_VALUE{0x89fff81f};
inline constexpr StatusCode<int32_t, const char*> QOR_E_UNKNOWN_FORMAT{0x89fff820};  // format text length, format text
inline constexpr StatusCode<> QOR_E_FORMAT_CONVERT{0x89fff821};
inline constexpr StatusCode<> QOR_E_WATCHER_SIZE{0x89fff822};
inline constexpr StatusCode<> QOR_E_NULL_CONNECTION{0x89fff823};
inline constexpr StatusCode<> QOR_E_WATCHER_FULL{0x89fff824};
inline constexpr StatusCode<> QOR_E_FIELD_RANGE{0x89fff825};
inline constexpr StatusCode<> QOR_E_ROW_RANGE{0x89fff826};
inline constexpr StatusCode<> QOR_E_ENCODE{0x89fff827};
inline constexpr StatusCode<const char*> QOR_E_NO_OPTION{0x89fff828};  // option name
inline constexpr StatusCode<const char*> QOR_E_OPTION_TYPE{0x89fff829};  // option name
inline constexpr StatusCode<> QOR_E_STOP_ACTION{0x89fff82a};
inline constexpr StatusCode<const char*> QOR_E_LOCALE_REFUSED{0x89fff82b};  // locale name
inline constexpr StatusCode<int64_t, int64_t, int64_t> QOR_E_ITEM_INDEX{0x89fff82c};  // column, 0, items - 1
inline constexpr StatusCode<int32_t> QOR_E_ATTRIBUTE_TYPE_CODE{0x89fff82d};  // type code
inline constexpr StatusCode<const char*> QOR_E_NO_ATTRIBUTE{0x89fff82e};  // key
inline constexpr StatusCode<const char*> QOR_E_ATTRIBUTE_TYPE{0x89fff82f};  // key
inline constexpr StatusCode<const char*> QOR_E_ATTRIBUTE_INDEX{0x89fff830};  // key
inline constexpr StatusCode<const char*, int32_t> QOR_E_COLUMN_ATTRIBUTE_TYPE_CODE{0x89fff831};  // column name, type code
inline constexpr StatusCode<const char*, const char*> QOR_E_NO_COLUMN_ATTRIBUTE{0x89fff832};  // column name, key
inline constexpr StatusCode<const char*, const char*> QOR_E_COLUMN_ATTRIBUTE_TYPE{0x89fff833};  // key, column name
inline constexpr StatusCode<const char*, const char*> QOR_E_COLUMN_ATTRIBUTE_INDEX{0x89fff834};  // key, column name
inline constexpr StatusCode<> QOR_E_UPLOAD_ERROR{0x89fff835};  // not formatted: the disposition's text
inline constexpr StatusCode<> QOR_E_UPLOAD_BROKEN{0x89fff836};
inline constexpr StatusCode<const char*> QOR_E_UPLOAD_OPEN{0x89fff837};  // file name
inline constexpr StatusCode<> QOR_E_NOT_CONNECTED{0x89fff838};
inline constexpr StatusCode<int64_t> QOR_E_CELL_TYPE{0x89fff839};  // row
inline constexpr StatusCode<> QOR_E_SSL_807FF013{0x89fff83b};  // replaces a secure-negotiation error line
inline constexpr StatusCode<> QOR_E_SSL_807FF008{0x89fff83c};
inline constexpr StatusCode<> QOR_E_SSL_803FD068{0x89fff83d};
inline constexpr StatusCode<> QOR_E_SSL_NOTE{0x89fff83e};  // the note after 0x89fff83b
inline constexpr uint32_t QOR_E_THREAD_ATTACH = 0x89fff83f;
