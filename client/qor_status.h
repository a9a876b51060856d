// The client layer's own status codes.  An operation returns one of these (0
// is success) and formats it with its message arguments into the object's
// last-error text; the texts themselves live in the kernel's message tables.
// The comment after each code lists its message arguments in order.
#pragma once

#include <cstdint>

enum QORStatus : uint32_t {
    QOR_OK = 0,
    QOR_E_POOL = 0x89fff801,               // class name (or "MIVO", "VaryingDataBufferPool")
    QOR_E_NO_SCRATCH_POOL = 0x89fff802,    // no text
    QOR_E_ALLOC_NAMED = 0x89fff803,        // what was asked for
    QOR_E_ALLOC = 0x89fff804,              // none
    QOR_E_EXTENSION = 0x89fff805,          // extension name
    QOR_E_EXTENSION_OBJECT = 0x89fff806,   // "zrPob" or "zrWyl"
    QOR_E_EVENT_TIE = 0x89fff808,          // none
    QOR_E_CONNECT = 0x89fff80a,            // host string, port (int64)
    QOR_E_NULL_OBJECT = 0x89fff80b,        // no text
    QOR_E_NOT_RESPONSE = 0x89fff80c,       // none
    QOR_E_NOT_REQUEST = 0x89fff80d,        // none
    QOR_E_NO_DATA = 0x89fff80e,            // none
    QOR_E_DECODE_RESPONSE = 0x89fff80f,    // none
    QOR_E_DECODE_REQUEST = 0x89fff810,     // none
    QOR_E_RECEIVE = 0x89fff812,            // none
    QOR_E_SEND_DATA = 0x89fff813,          // none
    QOR_E_INDEX = 0x89fff814,              // index, 0, upper bound
    QOR_E_NO_KERNEL_DATA = 0x89fff815,     // none
    QOR_E_NO_ACTION = 0x89fff816,          // none
    QOR_E_NO_PARAMETERS = 0x89fff817,      // none
    QOR_E_BAD_PARAMETERS = 0x89fff818,     // none
    QOR_E_SEND_REQUEST = 0x89fff819,       // none
    QOR_E_DISCONNECT = 0x89fff81a,         // none
    QOR_E_TABLE_OPEN = 0x89fff81b,         // none
    QOR_E_COLUMN_INDEX = 0x89fff81c,       // column, 0, columns - 1
    QOR_E_ROW_INDEX = 0x89fff81d,          // row, 0, rows - 1
    QOR_E_ROW_FETCH = 0x89fff81e,          // row
    QOR_E_NO_VALUE = 0x89fff81f,           // none
    QOR_E_UNKNOWN_FORMAT = 0x89fff820,     // format text length, format text
    QOR_E_FORMAT_CONVERT = 0x89fff821,     // none
    QOR_E_WATCHER_SIZE = 0x89fff822,       // none
    QOR_E_NULL_CONNECTION = 0x89fff823,    // none
    QOR_E_WATCHER_FULL = 0x89fff824,       // none
    QOR_E_FIELD_RANGE = 0x89fff825,        // none
    QOR_E_ROW_RANGE = 0x89fff826,          // none
    QOR_E_ENCODE = 0x89fff827,             // none
    QOR_E_NO_OPTION = 0x89fff828,          // option name
    QOR_E_OPTION_TYPE = 0x89fff829,        // option name
    QOR_E_STOP_ACTION = 0x89fff82a,        // none
    QOR_E_LOCALE_REFUSED = 0x89fff82b,     // locale name
    QOR_E_ITEM_INDEX = 0x89fff82c,         // column, 0, items - 1
    QOR_E_ATTRIBUTE_TYPE_CODE = 0x89fff82d,        // type code
    QOR_E_NO_ATTRIBUTE = 0x89fff82e,               // key
    QOR_E_ATTRIBUTE_TYPE = 0x89fff82f,             // key
    QOR_E_ATTRIBUTE_INDEX = 0x89fff830,            // key
    QOR_E_COLUMN_ATTRIBUTE_TYPE_CODE = 0x89fff831, // column name, type code
    QOR_E_NO_COLUMN_ATTRIBUTE = 0x89fff832,        // column name, key
    QOR_E_COLUMN_ATTRIBUTE_TYPE = 0x89fff833,      // key, column name
    QOR_E_COLUMN_ATTRIBUTE_INDEX = 0x89fff834,     // key, column name
    QOR_E_UPLOAD_ERROR = 0x89fff835,       // not formatted: the disposition's text
    QOR_E_UPLOAD_BROKEN = 0x89fff836,      // none
    QOR_E_UPLOAD_OPEN = 0x89fff837,        // file name
    QOR_E_NOT_CONNECTED = 0x89fff838,      // none
    QOR_E_CELL_TYPE = 0x89fff839,          // row
    QOR_E_SSL_807FF013 = 0x89fff83b,       // none: replaces a secure-negotiation error line
    QOR_E_SSL_807FF008 = 0x89fff83c,       // none
    QOR_E_SSL_803FD068 = 0x89fff83d,       // none
    QOR_E_SSL_NOTE = 0x89fff83e,           // none: the note after 0x89fff83b
    QOR_E_THREAD_ATTACH = 0x89fff83f,      // no text
};
