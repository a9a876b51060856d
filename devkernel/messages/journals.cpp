/*
 * Journals turn formats and status codes into UTF-16 lines and write them out. createJournal fills
 * a JournalObject's table, setting its six entries after fillUnusedSlots so that they replace the
 * filler. print and printMessage format a whole line first, then writeLine hands it to the
 * descriptor's device or, with no device, to stderr as narrow text. Message codes go through
 * messageFormat. journalPrintf goes through a journal's own print entry, or straight to stderr
 * when there is no journal.
 */
#include "devkernel/messages/journals.h"

#include <cstdio>
#include <new>
#include <string>

#include "devkernel/messages/message_table.h"
#include "devkernel/messages/wide_format.h"
#include "devkernel/misuse/misuse.h"
#include "devkernel/text/utf.h"

namespace zrdev {
namespace {

struct JournalOwner {
    static constexpr const char* name = "journal";
};

struct JournalObject {
    ZRJournal table;         // first, so that the ZRJournal* is the object
    ZRIODevice* device;      // null: stderr
};

JournalObject* asJournal(ZRJournal* journal) { return reinterpret_cast<JournalObject*>(journal); }

// A device gets the UTF-16 line, its length in units and the level, with no newline added. stderr
// gets the line narrowed, followed by a newline and a flush; the level is not used there.
void writeLine(ZRIODevice* device, const std::u16string& line, int32_t level) {
    if (device != nullptr) {
        device->write(device, line.data(), static_cast<int64_t>(line.size()), level);
        return;
    }
    std::string narrow = utf::narrow(line.data(), line.size());
    narrow.push_back('\n');
    std::fwrite(narrow.data(), 1, narrow.size(), stderr);
    std::fflush(stderr);
}

// An unknown code yields the unknownStatusFormat text filled with the code itself, and the
// caller's arguments are left unread.
std::u16string messageText(uint32_t code, va_list args) {
    const char16_t* format = messageFormat(code);
    if (format == nullptr) return formatWideTextArgs(unknownStatusFormat, code);
    return formatWideText(format, 0, args);
}

void releaseJournal(ZRJournal* journal) { delete asJournal(journal); }

// Lines are written as they are printed; only the stderr journal has a
// stream that could hold anything back.
ZRStatus flushJournal(ZRJournal* journal) {
    if (asJournal(journal)->device == nullptr) std::fflush(stderr);
    return ZR_OK;
}

ZRStatus formatToWide(ZRJournal*, const char16_t* format, uint64_t formatUnits, char16_t* buffer,
                      uint64_t capacityUnits, uint64_t* lengthUnits, va_list args) {
    return formatWide(format, formatUnits, buffer, capacityUnits, lengthUnits, args);
}

ZRStatus print(ZRJournal* journal, int32_t level, const char16_t* format, uint64_t formatUnits,
               va_list args) {
    // Only print checks for a null format. printMessage needs no such check, because an unknown
    // code still makes a line.
    if (format == nullptr) return ZR_BAD_INPUT;
    writeLine(asJournal(journal)->device, formatWideText(format, formatUnits, args), level);
    return ZR_OK;
}

ZRStatus formatMessage(ZRJournal*, uint32_t code, char16_t* buffer, uint64_t capacityUnits,
                       uint64_t* lengthUnits, va_list args) {
    return copyWideText(messageText(code, args), buffer, capacityUnits, lengthUnits);
}

ZRStatus printMessage(ZRJournal* journal, int32_t level, uint32_t code, va_list args) {
    writeLine(asJournal(journal)->device, messageText(code, args), level);
    return ZR_OK;
}

}  // namespace

// Returns null when the object cannot be made. The parent journal and the name are not used, and a
// missing descriptor means stderr.
ZRJournal* createJournal(ZRHndl*, const ZRJournalDescriptor* descriptor, ZRJournal*, const char*) {
    auto* journal = new (std::nothrow) JournalObject;
    if (journal == nullptr) return nullptr;
    fillUnusedSlots<JournalOwner>(journal->table);
    journal->table.release = releaseJournal;
    journal->table.flush = flushJournal;
    journal->table.formatToWide = formatToWide;
    journal->table.print = print;
    journal->table.formatMessage = formatMessage;
    journal->table.printMessage = printMessage;
    journal->device = descriptor != nullptr ? descriptor->device : nullptr;
    return &journal->table;
}

// Through the journal's own print entry, so that any journal will do.
void journalPrintf(ZRJournal* journal, int32_t level, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    // With no journal, the line is formatted here and still goes to stderr.
    if (journal != nullptr) journal->print(journal, level, format, 0, args);
    else writeLine(nullptr, formatWideText(format, 0, args), level);
    va_end(args);
}

}  // namespace zrdev
