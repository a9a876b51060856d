/*
 * Formats a client or kernel status into an object's error text, or prints it as a journal line.
 * The template wrappers in status_report.h check the arguments first, then pass them on as C
 * variadic arguments. Each entry point here opens its va_list, hands it to exactly one kernel
 * call, and closes it.
 */
#include "status_report.h"

#include <cstdarg>

#include "kernel/bridge_messages.h"

namespace {

void formatInto(QORObjectHeader* object, uint32_t code, va_list args) {
    uint64_t length = 0;
    formatKernelMessageV(object->journal, code, object->errorText, QOR_ERROR_TEXT_CAPACITY, &length, args);
    // The formatter reports how many bytes it wrote, and the NUL goes right after them.
    object->errorText[length] = '\0';
}

}  // namespace

namespace status_detail {

void formatIntoErrorText(QORObjectHeader* object, uint32_t code, ...) {
    va_list args;
    va_start(args, code);
    formatInto(object, code, args);
    va_end(args);
}

void printThroughJournal(ZRJournal* journal, int32_t level, uint32_t code, ...) {
    va_list args;
    va_start(args, code);
    journal->printMessage(journal, level, code, args);
    va_end(args);
}

}  // namespace status_detail

void reportStatus(QORObjectHeader* object, uint32_t status) { status_detail::formatIntoErrorText(object, status); }
