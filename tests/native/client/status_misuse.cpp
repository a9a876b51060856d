// Calls that must not build, one for each STATUS_MISUSE value; the build
// compiles each on its own and expects the compiler to refuse it with the
// diagnostic named beside it in CMakeLists.txt.  Value 0 holds the forms that
// must build.
#include "client/src/object_internal.h"
#include "kernel/bridge/bridge_journal.h"

void misuse(QORObjectHeader* object, int32_t int32, int64_t int64, uint64_t unsigned64, const char* text,
            uint32_t runtimeStatus) {
#if STATUS_MISUSE == 0
    qorclient::reportStatus(object, QOR_E_INDEX, int64, 0, int64);
    qorclient::reportStatus(object, QOR_E_COLUMN_ATTRIBUTE_TYPE_CODE, text, int32);
    qorclient::reportStatus(object, QOR_E_NOT_CONNECTED);
    qorclient::reportStatus(object, runtimeStatus);
    qorclient::printStatus(object->journal, ZR_LEVEL_ERROR, QOR_E_POOL, text);
#elif STATUS_MISUSE == 1
    // A 32-bit index where the text reads 64 bits.
    qorclient::reportStatus(object, QOR_E_INDEX, int32, 0, int64);
#elif STATUS_MISUSE == 2
    // An unsigned 64-bit count where the text reads a signed one.
    qorclient::reportStatus(object, QOR_E_INDEX, int64, 0, unsigned64);
#elif STATUS_MISUSE == 3
    // A 64-bit number where the text reads 32 bits.
    qorclient::reportStatus(object, QOR_E_ATTRIBUTE_TYPE_CODE, int64);
#elif STATUS_MISUSE == 4
    // A number where the text reads a text.
    qorclient::reportStatus(object, QOR_E_NO_OPTION, 5);
#elif STATUS_MISUSE == 5
    // An argument short.
    qorclient::reportStatus(object, QOR_E_INDEX, int64, 0);
#elif STATUS_MISUSE == 6
    // A code whose text takes arguments, reported bare.
    qorclient::reportStatus(object, QOR_E_INDEX);
#elif STATUS_MISUSE == 7
    // Arguments with a status known only at run time.
    qorclient::reportStatus(object, runtimeStatus, int64, 0, int64);
#elif STATUS_MISUSE == 8
    // A typed code through the unchecked journal forwarder.
    journalMessage(object->journal, ZR_LEVEL_ERROR, QOR_E_POOL, text);
#elif STATUS_MISUSE == 9
    // A code declared with arguments its text does not read.
    constexpr StatusCode<int32_t, int32_t, int32_t> index{0x89fff814};
#endif
}
