// What every client class is built on: the object frame (thread attachment,
// the locale choice, the class's output device, journal and pool, the copy of
// the option string, the error object a constructor reports into), the
// records the Python side makes without a client function, and reporting a
// status into an object's error text.
//
// What the client keeps to itself lives in namespace qorclient; the names
// with the QOR prefix are its interface and stay global.  Its sources open
// the namespace with a using-directive, so that the interface functions
// they define call these by their plain names.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kernel/bridge/boot_handle.h"
#include "kernel/bridge/bridge_python.h"
#include "kernel/kernel_table.h"
#include "qor/object.h"
#include "status.h"

namespace qorclient {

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

// What a constructor has made of its object so far: the class frame, when
// the object has one of its own, and the object's pool.  Until the object
// takes them over, they go back on every way out of the constructor, the
// pool first, then the frame, so that a failure has nothing to undo by hand.
// It lives under the constructor's attached thread, which ends after it.
class FrameAndPool {
public:
    FrameAndPool() = default;
    // A frame made elsewhere, taken over (the connect worker's).
    explicit FrameAndPool(const ClassFrame& frame) : frame_(frame) {}
    ~FrameAndPool() {
        if (pool_ != nullptr) pool_->destroy(pool_);
        closeClassFrame(frame_);
    }
    FrameAndPool(const FrameAndPool&) = delete;
    FrameAndPool& operator=(const FrameAndPool&) = delete;

    // openClassFrame into this owner.
    bool openFrame(ZRHndl* kernel, const char* className, const char* soptions, ZRJournal* parent,
                   const char* journalFailureText) {
        return openClassFrame(kernel, className, soptions, parent, journalFailureText, &frame_);
    }

    // The object's pool under the frame's journal; null when it cannot be had.
    ZRPool* makePool(ZRHndl* kernel, const char* poolName) { return makePool(kernel, frame_.journal, poolName); }

    // The pool of an object that shares its parent's frame, under `journal`.
    ZRPool* makePool(ZRHndl* kernel, ZRJournal* journal, const char* poolName) {
        pool_ = createClassPool(kernel, journal, poolName);
        return pool_;
    }

    const ClassFrame& frame() const { return frame_; }
    ZRPool* pool() const { return pool_; }

    // The object takes the pool and the frame over; they go with its destroy.
    void handOver(QORObjectHeader* object) {
        object->pool = pool_;
        object->journal = frame_.journal;
        object->ioDevice = frame_.device;
        object->locale = frame_.locale;
        letGo();
    }

    // An object that shares its parent's frame takes the pool alone.
    ZRPool* handOverPool() {
        ZRPool* pool = pool_;
        pool_ = nullptr;
        return pool;
    }

    // Someone else has taken everything over: nothing goes back from here.
    void letGo() {
        pool_ = nullptr;
        frame_ = ClassFrame{};
    }

private:
    ClassFrame frame_;
    ZRPool* pool_ = nullptr;
};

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

// A record the Python side makes without any client function: zero-filled,
// with no pool, journal or kernel, possibly before the kernel was booted.
// Its getters give their defaults and its destroy only wipes it, without
// touching the kernel it may not have.

inline bool isPlainRecord(const QORObjectHeader* object) {
    return object->pool == nullptr && object->journal == nullptr;
}

// Wipes a plain record and marks it destroyed; its memory is its maker's.
inline void wipePlainRecord(QORObjectHeader* object, uint64_t objectSize) {
    std::memset(static_cast<void*>(object), 0, objectSize);
    object->destroyed = 1;
}

// An object with no journal has nothing to format a status through: the
// values and tables treat it as made without any client function.
inline bool hasNoJournal(const QORObjectHeader* object) { return object->journal == nullptr; }

// Reporting a status into an object's last-error text, typed by its code:
// a StatusCode (client/src/status.h) takes exactly the arguments its text reads,
// each of exactly the type the text's conversion reads, so that nothing is
// cut or widened on its way to the kernel's formatter.  A status known only
// at run time (a kernel code passed through) is reported without arguments.

// One message argument of type T: a value of exactly that type (a text also
// from a char*), or an integer constant that T holds.  An integer of another
// width is refused when it is compiled, so a 64-bit index can never reach a
// 32-bit conversion, nor a 32-bit one a 64-bit conversion.
template <class T>
class StatusArgument {
public:
    template <class U>
        requires std::same_as<U, T> || (std::is_pointer_v<T> && std::is_pointer_v<U> && std::convertible_to<U, T>)
    constexpr StatusArgument(U value) : value_(value) {}

    // The literal bounds of a range (the 0 of "index, 0, upper bound").
    consteval StatusArgument(int constant)
        requires(std::integral<T> && !std::same_as<T, int>)
        : value_(static_cast<T>(constant)) {
        if (!std::in_range<T>(constant)) theConstantDoesNotFit();
    }

    // As the formatter reads it: a 64-bit integer as a long long.
    auto passed() const {
        if constexpr (std::same_as<T, int64_t>) return static_cast<long long>(value_);
        else return value_;
    }

private:
    static void theConstantDoesNotFit() {}

    T value_;
};

// The parameters for a code's arguments: their types come from the code
// alone, never from what a caller passes.
template <class T>
using StatusArgumentOf = std::type_identity_t<StatusArgument<T>>;

namespace status_detail {

// Formats `code` with the arguments, as they were checked, through the
// object's journal into its error text (at most 199 bytes and a NUL).
void formatIntoErrorText(QORObjectHeader* object, uint32_t code, ...);

// Prints the text of `code` with the arguments through `journal` at `level`.
void printThroughJournal(ZRJournal* journal, int32_t level, uint32_t code, ...);

}  // namespace status_detail

template <class... Args>
void reportStatus(QORObjectHeader* object, StatusCode<Args...> code, StatusArgumentOf<Args>... args) {
    status_detail::formatIntoErrorText(object, code, args.passed()...);
}

// A code whose text takes arguments cannot be reported as a bare status.
template <class... Args>
    requires(sizeof...(Args) > 0)
void reportStatus(QORObjectHeader* object, StatusCode<Args...> code) = delete;

// A status known only at run time: a kernel code passed through, or a client
// code chosen earlier whose text takes no arguments.
void reportStatus(QORObjectHeader* object, uint32_t status);

// A text of the server's as the object's error text: at most 199 bytes,
// cut before a character that would not fit whole, and a NUL.
void copyErrorText(QORObjectHeader* object, const char* text);

// A constructor's failure in one line: `code` reported into its error object,
// and null; its FrameAndPool gives back what was made.
template <class... Args>
std::nullptr_t failConstruction(QORError* error, StatusCode<Args...> code, StatusArgumentOf<Args>... args) {
    reportStatus(error, code, args...);
    return nullptr;
}

// The text of `code` as a line of the journal, for a failure that has no
// object to hold its text.
template <class... Args>
void printStatus(ZRJournal* journal, int32_t level, StatusCode<Args...> code, StatusArgumentOf<Args>... args) {
    status_detail::printThroughJournal(journal, level, code, args.passed()...);
}


// How a getter of an object's record begins.  Every such getter gives its
// fallback for a null object, clears the object's error text, and reports
// 0x89fff815 (no arguments) and gives the fallback when the object has no
// record; the classes differ in when they attach the thread and in what they
// take for a record that no client function made.
enum class GetterAttach {
    // After the null and plain checks, for the getter's whole run: a failed
    // attach gives the fallback with the text as it was.
    forTheRun,
    // First of all, before the null check (the value lists): a failed attach
    // raises even for a null list.
    beforeTheChecks,
    // Only to report a missing record: a getter that finds its record reads
    // it without the kernel, and the text is cleared before the attach.
    onlyToReport,
};

// How a getter tells a record that no client function made, which gives
// the fallback without the kernel, its text cleared (it never holds one).
enum class PlainCheck {
    plainRecord,  // isPlainRecord
    noJournal,    // hasNoJournal (values and tables)
    none,         // no such check (the value lists)
};

struct GetterStart {
    GetterAttach attach = GetterAttach::forTheRun;
    PlainCheck plain = PlainCheck::plainRecord;
};

namespace getter_detail {

template <PlainCheck check>
bool isPlain(const QORObjectHeader* object) {
    if constexpr (check == PlainCheck::plainRecord) return isPlainRecord(object);
    else if constexpr (check == PlainCheck::noJournal) return hasNoJournal(object);
    else return false;
}

// Clears the text and gives the record, or null with 0x89fff815 reported.
template <class Object, class Record>
Record* clearedRecord(Object* object, Record* Object::*field) {
    object->errorText[0] = '\0';
    Record* record = object->*field;
    if (record == nullptr) reportStatus(object, QOR_E_NO_KERNEL_DATA);
    return record;
}

}  // namespace getter_detail

// Runs `read(object, record)` on the object's record `object->*field`, which
// is not null there, after the steps that `start` describes; the fallback
// after any failed step.
template <GetterStart start, class R, class Object, class Record, class Read>
R readObjectRecord(Object* object, Record* Object::*field, R fallback, Read&& read) {
    if constexpr (start.attach == GetterAttach::beforeTheChecks) {
        static_assert(start.plain == PlainCheck::none, "a getter that attaches first has no plain check");
        ThreadAttachment thread(kernelTable);
        if (!thread.attached() || object == nullptr) return fallback;
        Record* record = getter_detail::clearedRecord(object, field);
        if (record == nullptr) return fallback;
        return read(object, record);
    } else if constexpr (start.attach == GetterAttach::onlyToReport) {
        if (object == nullptr) return fallback;
        object->errorText[0] = '\0';
        if (Record* record = object->*field; record != nullptr) return read(object, record);
        if (getter_detail::isPlain<start.plain>(object)) return fallback;
        ThreadAttachment thread(kernelTable);
        if (thread.attached()) reportStatus(object, QOR_E_NO_KERNEL_DATA);
        return fallback;
    } else {
        if (object == nullptr) return fallback;
        if (getter_detail::isPlain<start.plain>(object)) {
            object->errorText[0] = '\0';
            return fallback;
        }
        ThreadAttachment thread(kernelTable);
        if (!thread.attached()) return fallback;
        Record* record = getter_detail::clearedRecord(object, field);
        if (record == nullptr) return fallback;
        return read(object, record);
    }
}

}  // namespace qorclient

// A typed code goes through printStatus, which checks its arguments, never
// through the unchecked forwarder of the bridge, beside which this stands.
template <class... Args>
ZRStatus journalMessage(ZRJournal* journal, int32_t level, StatusCode<Args...> code, ...) = delete;
