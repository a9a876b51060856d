// The operations that serve every class through the common header, the
// option-string tokenizer, the error object, and the text that identifies
// this build.
#include <cstring>

#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/bridge_python.h"
#include "kernel/kernel_table.h"
#include "object_internal.h"
#include "qor/object.h"
#include "status.h"

using namespace qorclient;

// The operations that serve every class through the common header.  None of
// them attaches the thread: they only read and clear fields.

const char* QORObject_getTypeName(const QORObjectHeader* object) {
    if (object == nullptr || object->typeTag == nullptr || object->typeTag[0] == '\0') return "none";
    return object->typeTag;
}

const char* QORObject_getSOptions(const QORObjectHeader* object) {
    if (object == nullptr || object->soptions == nullptr) return "";
    return object->soptions;
}

int32_t QORObject_isNULL(QORObjectHeader* object) {
    if (object == nullptr) return 1;
    object->errorText[0] = '\0';
    return 0;
}

// Option strings are "key=value" pairs separated by white space, with no
// quoting: a value ends at the first white space.

namespace {

bool isOptionSpace(unsigned char byte) {
    return byte == 0x20 || (byte >= 0x09 && byte <= 0x0d);
}

const char* skipSpace(const char* p) {
    while (*p != '\0' && isOptionSpace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

}  // namespace

const char* QORObject_nextSOptionPair(const char* text, const char** key, uint32_t* keyLength,
                                      const char** value, uint32_t* valueLength) {
    *key = nullptr;
    *keyLength = 0;
    *value = nullptr;
    *valueLength = 0;
    if (text == nullptr || *text == '\0') return nullptr;

    const char* p = skipSpace(text);
    if (*p == '\0') return nullptr;

    *key = p;
    while (*p != '\0' && *p != '=' && !isOptionSpace(static_cast<unsigned char>(*p))) ++p;
    *keyLength = static_cast<uint32_t>(p - *key);
    if (*p == '\0') return p;

    p = skipSpace(p);
    // A word that no "=" follows is a key without value; what stands here
    // begins the next pair.
    if (*p != '=') return p;

    p = skipSpace(p + 1);
    *value = p;
    if (*p == '\0') return p;
    while (*p != '\0' && !isOptionSpace(static_cast<unsigned char>(*p))) ++p;
    *valueLength = static_cast<uint32_t>(p - *value);
    if (*p == '\0') return p;
    return skipSpace(p);
}

// QORError: the simplest class, and the model of the constructor and destroy
// patterns.  It has no error object to write into, so its own failures are
// printed through its new journal.

QORError* QORError_new(const char* soptions) {
    ZRHndl* kernel = getZRHandle();
    if (kernel == nullptr) {
        raisePythonError("Could not get ZR handle", -1, PYTHON_RUNTIME_ERROR);
        return nullptr;
    }
    ThreadAttachment thread(kernel);
    if (!thread.attached()) return nullptr;

    FrameAndPool made;
    if (!made.openFrame(kernel, "QORError", soptions, nullptr, "Could not create a journal")) return nullptr;
    ZRJournal* journal = made.frame().journal;

    ZRPool* pool = made.makePool(kernel, "QORError pool");
    if (pool == nullptr) {
        printStatus(journal, ZR_LEVEL_ERROR, QOR_E_POOL, "QORError");
        return nullptr;
    }
    auto* error = static_cast<QORError*>(poolAllocZeroed(pool, sizeof(QORError)));
    char* options = nullptr;
    if (error == nullptr || !copyOptionString(pool, soptions, &options)) {
        printStatus(journal, ZR_LEVEL_ERROR, QOR_E_ALLOC_NAMED, error == nullptr ? "QORError" : "soptions");
        return nullptr;
    }

    made.handOver(error);
    error->soptions = options;
    error->typeTag = "error";
    return error;
}

void QORError_destroy(QORError* error) {
    if (error == nullptr) return;
    ThreadAttachment thread(kernelTable);
    if (!thread.attached()) return;
    releaseFrame(error->locale, error->journal, error->ioDevice);
    wipeAndReleasePool(error, sizeof(QORError));
}

const char* QORError_getLastErrorMessage(QORError* error) {
    return error == nullptr ? QOR_DESTROYED_TEXT : error->errorText;
}

// The build's identifier, set by the build.
#ifndef MIVO_BUILD_IDENTIFIER
#define MIVO_BUILD_IDENTIFIER "py313mivo-dev"
#endif

char* QORClient_getZRVersion() {
    static char identifier[] = MIVO_BUILD_IDENTIFIER;
    return identifier;
}
