/*
 * Maps a status code to its UTF-16 message format. The table pairs named kernel codes and literal
 * codes with printf-style formats such as %hs, %lld and %.*hs, whose arguments the caller passes
 * in order. messageFormat finds a code by binary search, and a static_assert refuses at compile
 * time any table that is not in strictly rising order.
 */
#include "devkernel/message_table.h"

#include <algorithm>
#include <iterator>

#include "devkernel/protected_call.h"
#include "kernel/zr_abi.h"

namespace zrdev {
namespace {

// One table entry. The format lives in static storage, so the pointer that messageFormat hands out
// stays valid for the whole run and needs no freeing.
struct Message {
    uint32_t code;
    const char16_t* format;
};

// Sorted by code.
constexpr Message messages[] = {
    {ZR_NO_MEMORY, u"Out of memory."},
    {ZR_BAD_INPUT, u"Bad input, or the buffer is too small."},
    {ZR_NO_SERVICE, u"No kernel, or no such service."},
    {ZR_RETRY_LARGER, u"The buffer is too small."},
    {protectedCallAborted, u"A protected call ended by an exception."},
    {ZR_MISUSE, u"An entry the kernel does not serve was called."},
    {ZR_WAIT_TIMEOUT, u"The wait timed out."},
    {ZR_NO_NLS, u"No national-language service."},
    {ZR_OUTPUT_FULL, u"The output buffer is full."},
    {ZR_INVALID_UTF8, u"Invalid UTF-8 sequence."},
    {ZR_CONVERSION_LOSS, u"Characters were lost in the conversion."},
    {ZR_TRUNCATED_UTF8, u"Truncated UTF-8 sequence."},
    {ZR_LOCALE_REFUSED, u"The locale was refused."},
    {ZR_BAD_ALIGNMENT, u"Unknown alignment."},
    {ZRNUD_END_OF_FILE, u"End of file."},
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
    {0x89fff814, u"Index %d is outside the range %d to %d."},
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
    {ZRPOB_SEND_ABORTED, u"The transfer was stopped."},
};

// Compares each neighbouring pair with >=, so a repeated code fails as well as one out of order.
// Either would let lower_bound stop at the wrong entry or never reach a code.
constexpr bool sortedByCode() {
    for (size_t i = 1; i < std::size(messages); ++i) {
        if (messages[i - 1].code >= messages[i].code) return false;
    }
    return true;
}
// Evaluated at compile time, so a message added out of place stops the build instead of making its
// code unfindable at run time.
static_assert(sortedByCode());

}  // namespace

// lower_bound returns the first entry whose code is not below the one asked for, in a handful of
// comparisons; the equality test then turns a near miss into nullptr. A code that falls between
// two entries lands on the higher one, whose code differs, so the result is nullptr. A code above
// the last entry leaves found at the end, which also gives nullptr.
const char16_t* messageFormat(uint32_t code) {
    // The comparator takes the entry first and the wanted code second, the order in which
    // lower_bound passes them.
    auto found = std::lower_bound(std::begin(messages), std::end(messages), code,
                                  [](const Message& message, uint32_t wanted) { return message.code < wanted; });
    // nullptr means the table has no text for the code; journals.cpp's messageText then formats
    // unknownStatusFormat with the code instead.
    return found != std::end(messages) && found->code == code ? found->format : nullptr;
}

}  // namespace zrdev
