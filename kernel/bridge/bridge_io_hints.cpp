/*
 * Adds hints after an error line about secure-connection negotiation. The line must contain
 * "negClientSSL", and the first known cause found in it picks a client message. That message is
 * formatted through a temporary journal on the same device, using the kernel's default locale, and
 * written to standard error. Any path that obtained the locale or the journal releases them.
 */
#include "bridge_io_hints.h"

#include <cstring>

#include "bridge_messages.h"
#include "bridge_python.h"
#include "kernel/kernel_table.h"
#include "kernel/text/text_utf8.h"
#include "kernel/text/text_wide.h"

namespace {

bool contains(const char16_t* text, uint64_t units, const char16_t* pattern) {
    // Any match position of 0 or more counts.
    return findWideSubstring(text, units, pattern, wcslenNullSafe(pattern)) >= 0;
}

// The client's message for the cause the line names, in the order the
// causes are looked for; 0 when it names none of them.
uint32_t hintFor(const char16_t* text, uint64_t units) {
    static constexpr struct {
        const char16_t* cause;
        uint32_t code;
    } kHints[] = {
        {u"807ff013", kSecureHint807ff013},
        {u"807ff008", kSecureHint807ff008},
        {u"803fd068", kSecureHint803fd068},
    };
    // A line that names several causes gets only the first one in table order.
    for (const auto& hint : kHints) {
        if (contains(text, units, hint.cause)) {
            return hint.code;
        }
    }
    return 0;
}

void printMessageLine(ZRJournal* journal, const char* prefix, uint32_t code) {
    constexpr uint64_t kMessageBytes = 1000;
    // The 16 bytes are room for the prefix; the longer one in use, "ERROR: ", has 7.
    char line[16 + kMessageBytes + 1];
    const uint64_t prefixLength = std::strlen(prefix);
    std::memcpy(line, prefix, prefixLength);
    uint64_t length = 0;
    formatKernelMessage(journal, code, line + prefixLength, kMessageBytes, &length);
    // formatKernelMessage leaves length at 0 unless it keeps its text, so a failed format prints
    // nothing, not even the prefix.
    line[prefixLength + length] = '\0';
    if (length > 0) {
        writePythonStream(PYTHON_STDERR, line);
    }
}

}  // namespace

void printSecureNegotiationHints(ZRIODevice* device, const char16_t* text, uint64_t units) {
    if (!contains(text, units, u"negClientSSL")) {
        return;
    }
    const uint32_t code = hintFor(text, units);
    ZRHndl* kernel = kernelTable;
    if (code == 0 || kernel == nullptr || kernel->nls == nullptr) {
        return;
    }
    ZRLocale* locale = kernel->nls->getDefaultLocale(kernel->nls);
    if (locale == nullptr) {
        return;
    }
    ZRJournalDescriptor descriptor{};
    descriptor.device = device;
    descriptor.locale = locale;
    // The journal prints through the same device that received the error line.
    ZRJournal* journal = kernel->createJournal(kernel, &descriptor, nullptr, nullptr);
    if (journal == nullptr) {
        locale->release(locale);
        return;
    }
    printMessageLine(journal, "ERROR: ", code);
    if (code == kSecureHint807ff013) {
        // Only the first cause is followed by the note.
        printMessageLine(journal, "NOTE: ", kSecureHintNote);
    }
    locale->release(locale);
    journal->release(journal);
}
