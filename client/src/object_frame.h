// The steps every client constructor and destroy share: thread attachment,
// the locale choice, the class's output device, journal and pool, the copy of
// the option string; reporting a status into an object's error text comes
// with them (status_report.h).
#pragma once

#include <cstdint>

#include "kernel/boot_handle.h"
#include "kernel/bridge_python.h"
#include "qor/object.h"
#include "status_report.h"

// Attaches the calling thread to the kernel for the lifetime of the object.
// A failed attach raises RuntimeError "Morphing of ZR thread failed".
class ThreadAttachment {
public:
    explicit ThreadAttachment(ZRHndl* kernel);
    ~ThreadAttachment();
    ThreadAttachment(const ThreadAttachment&) = delete;
    ThreadAttachment& operator=(const ThreadAttachment&) = delete;

    bool attached() const { return attached_; }

private:
    ZRHndl* kernel_;
    ZRThreadContext context_{};
    bool attached_ = false;
};

// The locale the "locale" option names (its first 8 bytes), else the
// kernel's default locale.  May be null.
ZRLocale* chooseLocale(ZRHndl* kernel, const char* soptions);

// The class journal over `device`, with `parent` (null for the error object
// and the connection).
ZRJournal* createClassJournal(ZRHndl* kernel, ZRIODevice* device, ZRLocale* locale,
                              ZRJournal* parent, const char* className);

ZRPool* createClassPool(ZRHndl* kernel, ZRJournal* journal, const char* poolName);

// Zero-filled block from `pool`.
void* poolAllocZeroed(ZRPool* pool, uint64_t size);

// Copies a non-empty option string into `pool` without its trailing blanks.
// Gives false only when the copy could not be made; `copy` stays null for a
// null or empty string.
bool copyOptionString(ZRPool* pool, const char* soptions, char** copy);

// Copies `length` bytes and a NUL into `pool`; null when that fails.
char* poolCopyText(ZRPool* pool, const char* text, uint64_t length);

// Releases, in this order, the locale, the journal and the output device;
// each may be null.
void releaseFrame(ZRLocale* locale, ZRJournal* journal, ZRIODevice* device);

// Wipes the object, marks it destroyed and releases its pool.
void wipeAndReleasePool(QORObjectHeader* object, uint64_t objectSize);

// Overwrites `length` bytes of a secret with blanks in a way the compiler
// may not drop, even when the memory is given back right after.
void overwriteWithBlanks(char* text, uint64_t length);

// The error object a constructor reports into: the caller's, with its text
// cleared, or one of the constructor's own made from the same options.
struct ConstructorErrorObject {
    QORError* target = nullptr;
    QORError* own = nullptr;
};

// Gives false, with RuntimeError `failureText` raised, when an own error
// object was needed and could not be made.
bool takeErrorObject(QORError* given, const char* soptions, const char* failureText,
                     ConstructorErrorObject* error);

// A failure written into an error object nobody else sees goes out as an
// error line, so that it is not lost with that object; then it is destroyed.
void printAndDestroyOwnError(QORError* own);

// The output device ("<class> IO"), locale and journal of a class.
struct ClassFrame {
    ZRIODevice* device = nullptr;
    ZRLocale* locale = nullptr;
    ZRJournal* journal = nullptr;
};

// Makes the frame under an attached thread.  A missing device or journal
// raises RuntimeError ("Could not create IO device", `journalFailureText`),
// releases what was made and gives false.
bool openClassFrame(ZRHndl* kernel, const char* className, const char* soptions, ZRJournal* parent,
                    const char* journalFailureText, ClassFrame* frame);

// Releases the frame in the order the destroy pattern asks for.
void closeClassFrame(const ClassFrame& frame);

// The outer steps of the constructors that take an error object: the kernel
// handle, the error object (the caller's, or one of its own), and the
// attached thread under which `build`(kernel, error) makes the object and
// reports its failures into the error object.  The made object keeps an own
// error object in `ownError`; after a failure it is printed and destroyed.
template <class Object, class Build>
Object* constructWithErrorObject(QORError* given, const char* soptions, Build build) {
    ZRHndl* kernel = getZRHandle();
    if (kernel == nullptr) {
        raisePythonError("Could not get ZR handle", -1, PYTHON_RUNTIME_ERROR);
        return nullptr;
    }
    ConstructorErrorObject error;
    if (!takeErrorObject(given, soptions, "Could not create QORError", &error)) return nullptr;
    Object* made = nullptr;
    ThreadAttachment thread(kernel);
    if (thread.attached()) made = build(kernel, error.target);
    if (made == nullptr) {
        printAndDestroyOwnError(error.own);
        return nullptr;
    }
    made->ownError = error.own;
    return made;
}
