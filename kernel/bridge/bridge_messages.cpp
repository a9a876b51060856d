#include "bridge_messages.h"

#include "kernel/kernel_table.h"
#include "kernel/text/text_wide.h"

namespace {

// Work buffers up to this many UTF-16 units live on the stack.
constexpr uint64_t kStackUnits = 1024;

// A kernel that keeps asking for more room, or for the room it already has,
// is asked this many times in all; its last status is then the answer.
constexpr int kFormatAttempts = 4;

// One formatting call of the kernel: fills `buffer` with at most `capacity`
// units and stores the units written, or the units needed on
// ZR_RETRY_LARGER.
using WideFormatter = ZRStatus (*)(void* context, char16_t* buffer, uint64_t capacity,
                                   uint64_t* units, va_list arguments);

// The UTF-16 work buffer: on the stack while it is small, else from the
// kernel's scratch pool, which is taken on first need and given back at the end.
class WorkBuffer {
public:
    WorkBuffer(ZRHndl* table, uint64_t capacity) : table_(table), capacity_(capacity) {
        if (capacity < kStackUnits) {
            units_ = stack_;
        } else {
            grow(capacity);
        }
    }
    ~WorkBuffer() {
        if (block_ != nullptr) {
            scratch_->free(scratch_, block_);
        }
        if (scratch_ != nullptr) {
            table_->releaseScratchPool(table_, scratch_);
        }
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    // A block of `capacity` units from the scratch pool in place of the
    // current one; false when the pool or the block cannot be had.
    bool grow(uint64_t capacity) {
        units_ = nullptr;
        if (block_ != nullptr) {
            scratch_->free(scratch_, block_);
            block_ = nullptr;
        } else if (scratch_ == nullptr && table_ != nullptr) {
            scratch_ = table_->getScratchPool(table_);
        }
        if (scratch_ == nullptr) {
            return false;
        }
        block_ = static_cast<char16_t*>(scratch_->alloc(scratch_, capacity * sizeof(char16_t), 0));
        if (block_ == nullptr) {
            return false;
        }
        units_ = block_;
        capacity_ = capacity;
        return true;
    }

    char16_t* units() const { return units_; }
    uint64_t capacity() const { return capacity_; }

private:
    ZRHndl* table_;
    ZRPool* scratch_ = nullptr;
    char16_t* block_ = nullptr;
    char16_t* units_ = nullptr;
    uint64_t capacity_;
    char16_t stack_[kStackUnits];
};

// Runs the formatter until it fits, growing the work buffer as the kernel
// asks.  Each attempt reads the arguments afresh from its own copy.
ZRStatus formatIntoWork(WorkBuffer& work, WideFormatter formatter, void* context, uint64_t* units,
                        va_list arguments) {
    if (work.units() == nullptr) {
        return ZR_NO_MEMORY;
    }
    ZRStatus status = ZR_RETRY_LARGER;
    for (int attempt = 0; attempt < kFormatAttempts; ++attempt) {
        *units = 0;
        va_list copy;
        va_copy(copy, arguments);
        status = formatter(context, work.units(), work.capacity(), units, copy);
        va_end(copy);
        if (status != ZR_RETRY_LARGER) {
            return status;
        }
        if (*units > work.capacity() && !work.grow(*units)) {
            return ZR_NO_MEMORY;
        }
    }
    return status;
}

// Whether a narrowing that ended with `status` leaves its text: a text cut
// where the buffer ends, or one with characters the narrow encoding could
// not hold, is still the text to show.
bool keepsNarrowedText(ZRStatus status) {
    return status == ZR_OK || status == ZR_OUTPUT_FULL || status == ZR_CONVERSION_LOSS;
}

// Narrows `units` of UTF-16 into `buffer` with the kernel's transcoder 0.
ZRStatus narrowWork(ZRHndl* table, const WorkBuffer& work, uint64_t units, char* buffer,
                    uint64_t capacity, uint64_t* written) {
    ZRTranscoder* transcoder = getNarrowTranscoder(table);
    ZRConversionState state{};
    *written = 0;
    return transcoder->convert(transcoder, work.units(), units * sizeof(char16_t), buffer, capacity,
                               written, &state);
}

struct MessageContext {
    ZRJournal* journal;
    uint32_t code;
};

ZRStatus formatMessageAttempt(void* context, char16_t* buffer, uint64_t capacity, uint64_t* units,
                              va_list arguments) {
    auto* message = static_cast<MessageContext*>(context);
    return message->journal->formatMessage(message->journal, message->code, buffer, capacity, units,
                                           arguments);
}

struct WideContext {
    ZRLocale* locale;
    const char16_t* format;
    uint64_t formatUnits;
};

ZRStatus formatWideAttempt(void* context, char16_t* buffer, uint64_t capacity, uint64_t* units,
                           va_list arguments) {
    auto* wide = static_cast<WideContext*>(context);
    int64_t needed = 0;
    const ZRStatus status =
        formatWideWithKernel(wide->locale, wide->format, wide->formatUnits, buffer, capacity, &needed, arguments);
    *units = needed < 0 ? 0 : static_cast<uint64_t>(needed);
    return status;
}

ZRHndl* kernelOf(ZRLocale* locale) {
    return locale != nullptr ? locale->info->kernel : kernelTable;
}

}  // namespace

ZRStatus formatKernelMessage(ZRJournal* journal, uint32_t code, char* buffer, uint64_t size,
                             uint64_t* length, ...) {
    va_list arguments;
    va_start(arguments, length);
    const ZRStatus status = formatKernelMessageV(journal, code, buffer, size, length, arguments);
    va_end(arguments);
    return status;
}

ZRStatus formatKernelMessageV(ZRJournal* journal, uint32_t code, char* buffer, uint64_t size,
                              uint64_t* length, va_list arguments) {
    *length = 0;
    ZRHndl* table = kernelTable;
    if (table == nullptr) {
        return ZR_NO_SERVICE;
    }
    WorkBuffer work(table, size);
    MessageContext context{journal, code};
    uint64_t units = 0;
    ZRStatus status = formatIntoWork(work, formatMessageAttempt, &context, &units, arguments);
    if (status != ZR_OK) {
        return status;
    }
    uint64_t written = 0;
    status = narrowWork(table, work, units, buffer, size, &written);
    if (keepsNarrowedText(status)) {
        *length = written;
    }
    return status;
}

ZRStatus formatWideToBuffer(ZRLocale* locale, const char16_t* format, uint64_t formatUnits,
                            char* buffer, uint64_t capacity, uint64_t* length, ...) {
    va_list arguments;
    va_start(arguments, length);
    const ZRStatus status =
        formatWideToBufferV(locale, format, formatUnits, buffer, capacity, length, arguments);
    va_end(arguments);
    return status;
}

ZRStatus formatWideToBufferV(ZRLocale* locale, const char16_t* format, uint64_t formatUnits,
                             char* buffer, uint64_t capacity, uint64_t* length, va_list arguments) {
    *length = 0;
    ZRHndl* table = kernelOf(locale);
    if (table == nullptr) {
        return ZR_NO_SERVICE;
    }
    // No room even for the NUL.
    if (capacity == 0) {
        return ZR_OUTPUT_FULL;
    }
    WorkBuffer work(table, capacity);
    WideContext context{locale, format, formatUnits};
    uint64_t units = 0;
    ZRStatus status = formatIntoWork(work, formatWideAttempt, &context, &units, arguments);
    if (status != ZR_OK) {
        return status;
    }
    buffer[0] = '\0';
    uint64_t written = 0;
    status = narrowWork(table, work, units, buffer, capacity - 1, &written);
    if (keepsNarrowedText(status)) {
        buffer[written] = '\0';
        *length = written;
    }
    return status;
}

ZRStatus formatWideWithKernel(ZRLocale* locale, const char16_t* format, uint64_t formatUnits,
                              char16_t* buffer, uint64_t capacityUnits, int64_t* neededUnits,
                              va_list arguments) {
    ZRHndl* table = kernelOf(locale);
    if (table == nullptr) {
        return ZR_NO_SERVICE;
    }
    ZRFormatContext context{locale, 0};
    return table->formatWide(table, &context, format, formatUnits, buffer, capacityUnits, neededUnits, 0,
                             arguments);
}
