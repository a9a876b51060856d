/*
 * Implements the steps shared by client constructors and destroys, declared in object_internal.h,
 * and reports statuses into an object's error text. A constructor opens a class frame in a fixed
 * order: the device first, then a locale from the options, then a journal over both. It then makes
 * its pool under that journal. Destroy reverses this: it takes the pool pointer, wipes the object
 * and destroys the pool, then releases the locale, the journal and the device. Error text comes
 * either from the kernel formatting a code through the object's journal, or from copying a given
 * text cut at a UTF-8 character.
 */
#include "object_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel/bridge/bridge_io_device.h"
#include "kernel/bridge/bridge_io_hints.h"
#include "kernel/bridge/bridge_journal.h"
#include "kernel/bridge/bridge_messages.h"
#include "kernel/bridge/bridge_python.h"
#include "kernel/kernel_table.h"
#include "kernel/text/text_utf8.h"

// The output device prints these messages of the client's by their numbers.
static_assert(QOR_E_SSL_807FF013 == kSecureHint807ff013);
static_assert(QOR_E_SSL_807FF008 == kSecureHint807ff008);
static_assert(QOR_E_SSL_803FD068 == kSecureHint803fd068);
static_assert(QOR_E_SSL_NOTE == kSecureHintNote);

namespace qorclient {

namespace {

constexpr const char* kThreadName = "mivo thread";
constexpr uint64_t kLocaleNameUnits = 8;

}  // namespace

ThreadAttachment::ThreadAttachment(ZRHndl* kernel) : kernel_(kernel) {
    // A null kernel counts as a failed attach, so attached_ stays false and the destructor never
    // touches the kernel.
    attached_ = kernel_ != nullptr && kernel_->attachThread(kernel_, &context_, 0, kThreadName) != 0;
    if (!attached_) raisePythonError("Morphing of ZR thread failed", -1, PYTHON_RUNTIME_ERROR);
}

ThreadAttachment::~ThreadAttachment() {
    if (attached_) kernel_->detachThread(kernel_, &context_);
}

ZRLocale* chooseLocale(ZRHndl* kernel, const char* soptions) {
    ZRNls* nls = kernel->nls;
    if (nls == nullptr) return nullptr;
    const char* key;
    const char* value;
    uint32_t keyLength;
    uint32_t valueLength;
    for (const char* p = QORObject_nextSOptionPair(soptions, &key, &keyLength, &value, &valueLength);
         p != nullptr; p = QORObject_nextSOptionPair(p, &key, &keyLength, &value, &valueLength)) {
        // Only the exact six-byte key "locale" counts; a key such as "locales" is skipped by the
        // length test.
        if (keyLength != 6 || std::memcmp(key, "locale", 6) != 0) continue;
        // An empty value ends the search, so the default locale is used even if a later "locale"
        // pair follows.
        if (valueLength == 0) break;
        // The name is widened byte by byte: locale names are ASCII.
        char16_t name[kLocaleNameUnits];
        // The name is capped at 8 units: a 10-byte value passes only its first 8 bytes, and a
        // 5-byte value passes 5.
        const uint64_t units = valueLength < kLocaleNameUnits ? valueLength : kLocaleNameUnits;
        for (uint64_t i = 0; i < units; ++i) name[i] = static_cast<unsigned char>(value[i]);
        return nls->getLocale(nls, name, units);
    }
    return nls->getDefaultLocale(nls);
}

ZRJournal* createClassJournal(ZRHndl* kernel, ZRIODevice* device, ZRLocale* locale,
                              ZRJournal* parent, const char* className) {
    ZRJournalDescriptor descriptor{};
    descriptor.device = device;
    descriptor.locale = locale;
    return kernel->createJournal(kernel, &descriptor, parent, className);
}

ZRPool* createClassPool(ZRHndl* kernel, ZRJournal* journal, const char* poolName) {
    ZRPoolDescriptor descriptor{};
    return kernel->createPool(kernel, &descriptor, journal, poolName);
}

void* poolAllocZeroed(ZRPool* pool, uint64_t size) {
    return pool->alloc(pool, size, ZR_ALLOC_ZERO);
}

char* poolCopyText(ZRPool* pool, const char* text, uint64_t length) {
    char* copy = static_cast<char*>(pool->alloc(pool, length + 1, 0));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

bool copyOptionString(ZRPool* pool, const char* soptions, char** copy) {
    *copy = nullptr;
    const uint64_t length = strlenNullSafe(soptions);
    if (length == 0) return true;
    // The block is zero-filled and one byte longer than the string, so the trimmed copy ends in a
    // NUL whatever length the trim leaves.
    char* block = static_cast<char*>(poolAllocZeroed(pool, length + 1));
    if (block == nullptr) return false;
    std::memcpy(block, soptions, trimTrailingBlanks(soptions, length, 0));
    *copy = block;
    return true;
}

void releaseFrame(ZRLocale* locale, ZRJournal* journal, ZRIODevice* device) {
    if (locale != nullptr) locale->release(locale);
    if (journal != nullptr) journal->release(journal);
    // The device is closed last, after the journal that was created over it.
    if (device != nullptr) device->close(device);
}

void wipeAndReleasePool(QORObjectHeader* object, uint64_t objectSize) {
    // The pool pointer is read before the wipe, because the memset zeroes the field that holds it.
    ZRPool* pool = object->pool;
    std::memset(static_cast<void*>(object), 0, objectSize);
    object->destroyed = 1;
    if (pool != nullptr) pool->destroy(pool);
}

bool takeErrorObject(QORError* given, const char* soptions, const char* failureText,
                     ConstructorErrorObject* error) {
    if (given != nullptr) {
        // The caller's error object is reused with its text cleared; own stays null, so it is
        // never destroyed here.
        given->errorText[0] = '\0';
        error->target = given;
        return true;
    }
    // target and own point to the same new object, so its failures are reported into it and it is
    // also destroyed by the constructor.
    error->own = error->target = QORError_new(soptions);
    if (error->own == nullptr) {
        raisePythonError(failureText, -1, PYTHON_RUNTIME_ERROR);
        return false;
    }
    return true;
}

void printAndDestroyOwnError(QORError* own) {
    if (own == nullptr) return;
    // Only an object that holds a failure text prints a line; an empty text destroys it silently.
    if (own->errorText[0] != '\0') journalPrint(own->journal, ZR_LEVEL_ERROR, u"%Us", 3, own->errorText);
    QORError_destroy(own);
}

bool openClassFrame(ZRHndl* kernel, const char* className, const char* soptions, ZRJournal* parent,
                    const char* journalFailureText, ClassFrame* frame) {
    char deviceName[64];
    // snprintf cuts a long class name so that the name with " IO" fits in 63 bytes and a NUL.
    std::snprintf(deviceName, sizeof deviceName, "%s IO", className);
    frame->device = createIODevice(kernel, deviceName);
    if (frame->device == nullptr) {
        raisePythonError("Could not create IO device", -1, PYTHON_RUNTIME_ERROR);
        return false;
    }
    // A null locale is not a failure; the journal is made with whatever chooseLocale gives.
    frame->locale = chooseLocale(kernel, soptions);
    frame->journal = createClassJournal(kernel, frame->device, frame->locale, parent, className);
    if (frame->journal == nullptr) {
        raisePythonError(journalFailureText, -1, PYTHON_RUNTIME_ERROR);
        // This releases the locale and the device made so far (the journal is null). The frame is
        // then reset so that an owner such as FrameAndPool does not release them a second time.
        closeClassFrame(*frame);
        *frame = ClassFrame{};
        return false;
    }
    return true;
}

void closeClassFrame(const ClassFrame& frame) { releaseFrame(frame.locale, frame.journal, frame.device); }

// Status reporting: the kernel formats a code's text with its arguments.

namespace {

void formatInto(QORObjectHeader* object, uint32_t code, va_list args) {
    uint64_t length = 0;
    formatKernelMessageV(object->journal, code, object->errorText, QOR_ERROR_TEXT_CAPACITY, &length, args);
    // The formatter reports the length it wrote, and the NUL is placed right after it.
    object->errorText[length] = '\0';
}

}  // namespace

void copyErrorText(QORObjectHeader* object, const char* text) {
    const uint64_t length = utf8CutAtCharacter(text, strlenNullSafe(text), QOR_ERROR_TEXT_CAPACITY);
    // A text cut to zero bytes still leaves a valid empty string, because the NUL is written
    // either way.
    if (length != 0) std::memcpy(object->errorText, text, length);
    object->errorText[length] = '\0';
}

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

// No arguments are passed on, so this is right only for a code whose text reads none.
void reportStatus(QORObjectHeader* object, uint32_t status) { status_detail::formatIntoErrorText(object, status); }

}  // namespace qorclient
