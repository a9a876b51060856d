/*
 * Variadic wrappers that gather their trailing arguments into a va_list and pass it to the
 * matching journal entry. va_end runs only after the entry returns, so the journal must finish
 * reading the arguments within the call.
 */
#include "bridge_journal.h"

#include <cstdarg>

ZRStatus formatToWideV(ZRJournal* journal, const char16_t* format, uint64_t formatUnits,
                       char16_t* buffer, uint64_t capacityUnits, uint64_t* lengthUnits, ...) {
    va_list arguments;
    // Each wrapper starts its list after its last named parameter, so changing the parameters
    // means changing the va_start here as well.
    va_start(arguments, lengthUnits);
    const ZRStatus status =
        journal->formatToWide(journal, format, formatUnits, buffer, capacityUnits, lengthUnits, arguments);
    va_end(arguments);
    return status;
}

ZRStatus journalPrint(ZRJournal* journal, int32_t level, const char16_t* format, uint64_t formatUnits,
                      ...) {
    va_list arguments;
    va_start(arguments, formatUnits);
    const ZRStatus status = journal->print(journal, level, format, formatUnits, arguments);
    va_end(arguments);
    return status;
}

ZRStatus journalMessage(ZRJournal* journal, int32_t level, uint32_t code, ...) {
    va_list arguments;
    va_start(arguments, code);
    const ZRStatus status = journal->printMessage(journal, level, code, arguments);
    va_end(arguments);
    return status;
}
