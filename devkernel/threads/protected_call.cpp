/*
 * Calls the caller's function and turns any C++ exception it throws into protectedCallAborted,
 * noting it on the given journal. A null function gives ZR_BAD_INPUT and nothing is called. The
 * status is returned, and it is also stored in result when that pointer is not null.
 */
#include "devkernel/threads/protected_call.h"

#include <exception>

#include "devkernel/messages/journals.h"

namespace zrdev {

ZRStatus callProtected(ZRHndl*, ZRProtectedFunction function, void* argumentBlock, ZRStatus* result,
                       int32_t, ZRJournal* journal) {
    ZRStatus status;
    if (function == nullptr) {
        status = ZR_BAD_INPUT;
    } else {
        try {
            status = function(argumentBlock);
        } catch (const std::exception& exception) {
            status = protectedCallAborted;
            journalPrintf(journal, ZR_LEVEL_ERROR, u"ERROR: A protected call ended by an exception: %hs",
                          exception.what());
        } catch (...) {
            status = protectedCallAborted;
            journalPrintf(journal, ZR_LEVEL_ERROR, u"ERROR: A protected call ended by an exception.");
        }
    }
    if (result != nullptr) *result = status;
    return status;
}

}  // namespace zrdev
