/*
 * Maps a status code to its UTF-16 message format. Kernel codes are found by binary search in a
 * table sorted by code; any other code goes on to the client status formats. The two
 * message-source entries wrap that lookup: the narrow one never yields text, and the wide one
 * hands back the table's own pointer with its length in UTF-16 units.
 */
#include "devkernel/messages/message_table.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "devkernel/threads/protected_call.h"
#include "kernel/status_formats.h"
#include "kernel/zr_abi.h"

namespace zrdev {
namespace {

using Message = zrformat::StatusFormat;

// The kernel's own codes, sorted by code; the client's codes have the
// formats of kernel/status_formats.h.
constexpr Message messages[] = {
    {ZR_NO_MEMORY, u"Out of memory."},
    {ZR_BAD_INPUT, u"Bad input, or the buffer is too small."},
    {ZR_NO_SERVICE, u"No kernel, or no such service."},
    {ZR_RETRY_LARGER, u"The buffer is too small."},
    {protectedCallAborted, u"A protected call ended by an exception."},
    {ZR_MISUSE, u"An entry the kernel does not serve was called."},
    {ZR_WAIT_TIMEOUT, u"The wait timed out."},
    {ZR_TEXT_NOT_FOUND, u"No text is known for the code."},
    {ZR_NO_NLS, u"No national-language service."},
    {ZR_OUTPUT_FULL, u"The output buffer is full."},
    {ZR_INVALID_UTF8, u"Invalid UTF-8 sequence."},
    {ZR_CONVERSION_LOSS, u"Characters were lost in the conversion."},
    {ZR_TRUNCATED_UTF8, u"Truncated UTF-8 sequence."},
    {ZR_LOCALE_REFUSED, u"The locale was refused."},
    {ZR_BAD_ALIGNMENT, u"Unknown alignment."},
    {ZRNUD_END_OF_FILE, u"End of file."},
    {ZR_MESSAGE_WITHOUT_TEXT, u"The message has no text."},
    {ZRPOB_SEND_ABORTED, u"The transfer was stopped."},
};

// Checked at compile time because the lower_bound search below is only correct on a table sorted
// by code, so an entry added out of order stops the build.
static_assert(zrformat::sortedByCode(messages, std::size(messages)));

}  // namespace

const char16_t* messageFormat(uint32_t code) {
    // lower_bound gives the first entry whose code is not less than the one wanted, or the end of
    // the table.
    auto found = std::lower_bound(std::begin(messages), std::end(messages), code,
                                  [](const Message& message, uint32_t wanted) { return message.code < wanted; });
    // The equality test is needed because the entry found may carry a larger code when the wanted
    // one is absent.
    if (found != std::end(messages) && found->code == code) return found->format;
    return zrformat::clientStatusFormat(code);
}

// The texts are kept in UTF-16 only: the narrow form is never there, and
// the caller asks for the UTF-16 one.
ZRStatus messageTextEntry(ZRHndl*, uint32_t, const char** text, uint64_t* length) {
    // The outputs are cleared, so a caller that reads them despite the status sees null and zero
    // rather than stale values.
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = 0;
    return ZR_TEXT_NOT_FOUND;
}

// The text is the table's own static string and is not copied, so the caller must not free or
// change it.
ZRStatus messageTextWideEntry(ZRHndl*, uint32_t code, const char16_t** text, uint64_t* units) {
    if (text == nullptr || units == nullptr) return ZR_BAD_INPUT;
    *text = messageFormat(code);
    *units = *text != nullptr ? std::char_traits<char16_t>::length(*text) : 0;
    // The count excludes the terminator. A code known to neither table gives null, zero units and
    // ZR_TEXT_NOT_FOUND.
    return *text != nullptr ? ZR_OK : ZR_TEXT_NOT_FOUND;
}

}  // namespace zrdev
