#include "message_texts.h"

#include <cstdio>

#include "kernel/kernel_table.h"
#include "kernel/text/text_wide.h"

namespace {

constexpr char16_t kDynamicTextsName[] = u"zrobrasin";
constexpr uint64_t kDynamicTextsUnits = 9;

// The block that kernelMessageTextOrCode writes the code into.
constexpr uint64_t kCodeTextBytes = 32;

// A text found for a code, and whether it took a block of the caller's pool
// (which goes back when the text cannot be used).
struct FoundText {
    const char* text = nullptr;
    bool pooled = false;
};

// "zrobrasin", loaded for one question and released after it.
class DynamicTexts {
public:
    explicit DynamicTexts(ZRHndl* table)
        : extension_(reinterpret_cast<ZRObrasin*>(
              table->loadExtension(table, kDynamicTextsName, kDynamicTextsUnits, nullptr))) {}
    ~DynamicTexts() {
        if (extension_ != nullptr) {
            extension_->release(extension_);
        }
    }
    DynamicTexts(const DynamicTexts&) = delete;
    DynamicTexts& operator=(const DynamicTexts&) = delete;

    char* text(uint32_t code, ZRPool* pool) {
        if (extension_ == nullptr) {
            return nullptr;
        }
        char* text = nullptr;
        uint64_t length = 0;
        return extension_->messageText(extension_, code, pool, &text, &length) == ZR_OK ? text : nullptr;
    }

private:
    ZRObrasin* extension_;
};

// Narrows UTF-16 units into a block of the pool, NUL-terminated.  The first
// block allows four bytes a unit; should the kernel's narrow encoding need
// more, the block is made once more with the length the conversion reports.
char* narrowIntoPool(ZRHndl* table, ZRPool* pool, const char16_t* units, uint64_t count) {
    ZRTranscoder* transcoder = getNarrowTranscoder(table);
    uint64_t capacity = count * 4;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* block = static_cast<char*>(pool->alloc(pool, capacity + 1, 0));
        if (block == nullptr) {
            return nullptr;
        }
        ZRConversionState state{};
        uint64_t written = 0;
        const ZRStatus status = transcoder->convert(transcoder, units, count * sizeof(char16_t), block, capacity,
                                                    &written, &state);
        // Characters the narrow encoding lacks were replaced; the text stays.
        if ((status == ZR_OK || status == ZR_CONVERSION_LOSS) && written <= capacity) {
            block[written] = '\0';
            return block;
        }
        pool->free(pool, block);
        if (status != ZR_OUTPUT_FULL) {
            return nullptr;
        }
        capacity = state.neededBytes;
    }
    return nullptr;
}

// The message source's text of a code: the narrow form where the kernel
// keeps one, else the UTF-16 form narrowed into the pool.
FoundText sourceText(ZRHndl* table, ZRPool* pool, uint32_t code) {
    const char* narrow = nullptr;
    uint64_t length = 0;
    if (table->messageText(table, code, &narrow, &length) == ZR_OK && narrow != nullptr) {
        return {narrow, false};
    }
    const char16_t* wide = nullptr;
    uint64_t units = 0;
    if (table->messageTextWide(table, code, &wide, &units) != ZR_OK || (wide == nullptr && units > 0)) {
        return {};
    }
    char* text = narrowIntoPool(table, pool, wide, units);
    return {text, text != nullptr};
}

FoundText findText(ZRPool* pool, uint32_t code) {
    ZRHndl* table = kernelTable;
    if (table == nullptr || pool == nullptr) {
        return {};
    }
    const auto signedCode = static_cast<int32_t>(code);
    if (signedCode > 0) {
        if (char* text = DynamicTexts(table).text(code, pool)) {
            return {text, true};
        }
    }
    // Statuses are negative and have texts of their own; any other code
    // without a dynamic text shows the text that says so.
    if (signedCode >= 0) {
        code = ZR_MESSAGE_WITHOUT_TEXT;
    }
    return sourceText(table, pool, code);
}

// The text of a code when it can be shown as it is, else null (and its
// block, if it took one, given back).
const char* usableText(ZRPool* pool, uint32_t code) {
    const FoundText found = findText(pool, code);
    if (found.text == nullptr || messageTextTakesArguments(found.text) == 0) {
        return found.text;
    }
    if (found.pooled) {
        pool->free(pool, const_cast<char*>(found.text));
    }
    return nullptr;
}

}  // namespace

const char* kernelMessageText(ZRPool* pool, uint32_t code) { return usableText(pool, code); }

const char* kernelMessageTextOr(ZRPool* pool, uint32_t code, uint32_t fallbackCode) {
    const char* text = usableText(pool, code);
    return text != nullptr ? text : usableText(pool, fallbackCode);
}

const char* kernelMessageTextOrCode(ZRPool* pool, uint32_t code) {
    if (const char* text = usableText(pool, code)) {
        return text;
    }
    if (pool == nullptr) {
        return nullptr;
    }
    auto* block = static_cast<char*>(pool->alloc(pool, kCodeTextBytes, 0));
    if (block != nullptr) {
        std::snprintf(block, kCodeTextBytes, "0x%08lx", static_cast<unsigned long>(code));
    }
    return block;
}

int32_t messageTextTakesArguments(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == '%') {
            if (at[1] != '%') {
                return 1;
            }
            ++at;
        }
    }
    return 0;
}
