// The kernel's message formats of the client layer's status codes.  The
// development kernel's message table serves these very texts, and the
// client's typed codes (client/src/status.h) are checked against
// them when they are compiled, so that a code's arguments and the
// conversions of its text cannot drift apart: a 64-bit argument is read by
// a 64-bit conversion (%lld), a 32-bit one by %d, a text by %hs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zrformat {

// One client status code paired with its message format, kept constexpr so the table and its
// lookup serve compile-time checks.
struct StatusFormat {
    uint32_t code;
    // Handing a format to argumentsOf gives what it reads. For example, "Index %lld is outside the
    // range %lld to %lld." gives three integer64 arguments, and "Unknown format \"%.*hs\"." gives
    // an integer then narrowText.
    const char16_t* format;
};

// Sorted by code.
inline constexpr StatusFormat clientStatusFormats[] = {
    {0x89fff801, u"Could not create the memory pool for %hs."},
    {0x89fff802, u"No scratch memory pool was available."},
    {0x89fff803, u"Could not allocate memory for %hs."},
    {0x89fff804, u"Could not allocate memory."},
    {0x89fff805, u"Could not load the extension %hs."},
    {0x89fff806, u"The extension %hs could not make its object."},
    {0x89fff808, u"Could not tie the response event to the transport."},
    {0x89fff80a, u"Could not connect to %hs on port %lld."},
    {0x89fff80b, u"The object is null."},
    {0x89fff80c, u"The message is not a response."},
    {0x89fff80d, u"The message is not a request."},
    {0x89fff80e, u"The message has no data."},
    {0x89fff80f, u"The transport could not decode the response."},
    {0x89fff810, u"The transport could not decode the request."},
    {0x89fff812, u"Reading from the transport failed."},
    {0x89fff813, u"Could not send the data answer."},
    {0x89fff814, u"Index %lld is outside the range %lld to %lld."},
    {0x89fff815, u"The object holds no data to work on."},
    {0x89fff816, u"No action name was given."},
    {0x89fff817, u"No parameter list was given."},
    {0x89fff818, u"The parameter list has no valid items."},
    {0x89fff819, u"The transport could not send the request."},
    {0x89fff81a, u"Disconnecting failed."},
    {0x89fff81b, u"Could not open the table data."},
    {0x89fff81c, u"Column %lld is outside the range %lld to %lld."},
    {0x89fff81d, u"Row %lld is outside the range %lld to %lld."},
    {0x89fff81e, u"Could not fetch row %lld."},
    {0x89fff81f, u"No value was given to format."},
    {0x89fff820, u"Unknown format \"%.*hs\"."},
    {0x89fff821, u"Could not convert the formatted result."},
    {0x89fff822, u"An event watcher needs at least one connection."},
    {0x89fff823, u"No connection was given."},
    {0x89fff824, u"The event watcher has no free place."},
    {0x89fff825, u"The field lies outside the record."},
    {0x89fff826, u"The row lies outside the records."},
    {0x89fff827, u"The transport could not encode the data message."},
    {0x89fff828, u"No option is named %hs."},
    {0x89fff829, u"The option %hs has another type."},
    {0x89fff82a, u"The transport refused to stop the action."},
    {0x89fff82b, u"The server refused the locale %hs."},
    {0x89fff82c, u"Column %lld has no item in the range %lld to %lld."},
    {0x89fff82d, u"A table attribute has the unknown type %d."},
    {0x89fff82e, u"No table attribute has the key %hs."},
    {0x89fff82f, u"The table attribute %hs has another type."},
    {0x89fff830, u"The item of table attribute %hs is out of range."},
    {0x89fff831, u"An attribute of column %hs has the unknown type %d."},
    {0x89fff832, u"Column %hs has no attribute with the key %hs."},
    {0x89fff833, u"The attribute %hs of column %hs has another type."},
    {0x89fff834, u"The item of attribute %hs of column %hs is out of range."},
    {0x89fff835, u"The upload ended with an error."},
    {0x89fff836, u"The exchange of the upload broke off."},
    {0x89fff837, u"Could not open the file %hs."},
    {0x89fff838, u"The connection is not connected."},
    {0x89fff839, u"The getter does not serve the type of this column (row %lld)."},
    {0x89fff83b, u"Negotiating the secure connection failed (807ff013)."},
    {0x89fff83c, u"Negotiating the secure connection failed (807ff008)."},
    {0x89fff83d, u"Negotiating the secure connection failed (803fd068)."},
    {0x89fff83e, u"Check the secure-connection settings of client and server."},
    {0x89fff83f, u"The thread could not be attached to the kernel."},
};

// Returns true only for strictly increasing codes, so a duplicate code fails as well. An empty or
// one-entry array passes because the loop never runs.
constexpr bool sortedByCode(const StatusFormat* formats, size_t count) {
    for (size_t i = 1; i < count; ++i) {
        if (formats[i - 1].code >= formats[i].code) return false;
    }
    return true;
}
// An entry out of order or repeated stops compilation; clientStatusFormat's binary search depends
// on this order.
static_assert(sortedByCode(clientStatusFormats, std::size(clientStatusFormats)));

// The format of a client code, or null for a code without one.
constexpr const char16_t* clientStatusFormat(uint32_t code) {
    // The search narrows [low, high) until low is the first entry whose code is not below the one
    // sought.
    size_t low = 0;
    size_t high = std::size(clientStatusFormats);
    while (low < high) {
        // Written as low plus half the distance, so the sum of two large indexes is never formed.
        const size_t middle = low + (high - low) / 2;
        // For example, seeking 0x89fff807, which the table lacks, low settles on the 0x89fff808
        // entry. The equality check below then gives null.
        if (clientStatusFormats[middle].code < code) low = middle + 1;
        else high = middle;
    }
    // low equals the table size when the code is above every entry, so it is checked before the
    // entry is read.
    return low < std::size(clientStatusFormats) && clientStatusFormats[low].code == code
               ? clientStatusFormats[low].format
               : nullptr;
}

}  // namespace zrformat
