// Assembles ZRHndl: every slot first reports misuse, then the entries the
// kernel serves and the data slots are stored over them.
#include "devkernel/core/kernel_table.h"

#include "devkernel/core/boot.h"
#include "devkernel/core/extensions.h"
#include "devkernel/events/events.h"
#include "devkernel/events/wait_service.h"
#include "devkernel/memory/pools.h"
#include "devkernel/messages/journals.h"
#include "devkernel/messages/message_table.h"
#include "devkernel/messages/wide_format.h"
#include "devkernel/misuse/misuse.h"
#include "devkernel/options/logging.h"
#include "devkernel/options/options.h"
#include "devkernel/text/nls.h"
#include "devkernel/text/transcoders.h"
#include "devkernel/threads/protected_call.h"
#include "devkernel/threads/threads.h"

namespace zrdev {
namespace {

// Owner whose name fillUnusedSlots receives for the kernel table.
struct KernelOwner {
    static constexpr const char* name = "kernel";
};

// Data slot 43: 0 asks the module to load "zrilke" after boot.
int32_t extensionFlag = 0;

ZRHndl assemble() {
    ZRHndl table;
    // Runs first so that the assignments below replace its entries in the slots they name.
    fillUnusedSlots<KernelOwner>(table);
    table.createEvent = createEvent;
    table.createJournal = createJournal;
    table.createPool = createPool;
    table.loadExtension = loadExtension;
    table.getService = getService;
    table.optionExists = optionExists;
    table.getOption = getOption;
    table.setOption = setOption;
    table.attachThread = attachThread;
    table.detachThread = detachThread;
    // nls, logging, transcoders and defaultService receive service objects from their makers
    // rather than entry points.
    table.nls = nlsService();
    table.logging = loggingService();
    table.callProtected = callProtected;
    table.control = control;
    table.transcoders = transcoderService();
    // The table holds the address, so a change to extensionFlag is seen through every copy of the
    // pointer.
    table.extensionFlag = &extensionFlag;
    table.freeMemory = freeMemory;
    table.getScratchPool = getScratchPool;
    table.releaseScratchPool = releaseScratchPool;
    table.messageText = messageTextEntry;
    table.messageTextWide = messageTextWideEntry;
    table.defaultService = waitService();
    table.formatWide = formatWideEntry;
    // shutdownKernel calls the install callback with null and returns the library handle stored at
    // boot.
    table.shutdown = shutdownKernel;
    return table;
}

}  // namespace

// Assembled once on the first call, under the thread-safe initialization of a function-local
// static; every call, boot's included, returns the same address.
ZRHndl* kernelTable() {
    static ZRHndl table = assemble();
    return &table;
}

}  // namespace zrdev
