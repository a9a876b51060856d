// The frame every value getter runs in.
#pragma once

#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/status.h"
#include "qor/value.h"

// A zero-filled value that no parent made (the binding's plain constructor):
// it has no record, and no journal to format a status through, so its
// getters need nothing of the kernel.
inline bool isBareValue(const QORValue* value) { return value->journal == nullptr; }

// Runs `read(value, record)` with the thread attached and the error text
// cleared.  The fallback for a null value, a failed attach and a value
// without record (reported as 0x89fff815).
template <class R, class Read>
R readValueRecord(QORValue* value, R fallback, Read&& read) {
    if (value == nullptr) return fallback;
    if (isBareValue(value)) {
        value->errorText[0] = '\0';
        return fallback;
    }
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return fallback;
    value->errorText[0] = '\0';
    if (value->record == nullptr) {
        reportStatus(value, QOR_E_NO_KERNEL_DATA);
        return fallback;
    }
    return read(value, *value->record);
}
