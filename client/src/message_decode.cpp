/*
 * Runs a decode worker on a message inside the kernel's protected call and gives back the object
 * the worker left in its block, or null.
 */
#include "message_decode.h"

#include "object_internal.h"
#include "qor/response.h"

void* runDecodeWorker(QORMessage* message, QORConnection* connection, ZRProtectedFunction worker) {
    if (message == nullptr) return nullptr;
    message->errorText[0] = '\0';
    if (isPlainRecord(message)) return nullptr;
    ThreadAttachment thread(message->kernel);
    if (!thread.attached()) return nullptr;
    QORDecodeWorkerBlock block{message, connection, nullptr};
    ZRStatus result = 0;
    // The worker's status lands in `result` and is dropped; only a non-null `block.result` shows
    // success.
    message->kernel->callProtected(message->kernel, worker, &block, &result, 0, message->journal);
    return block.result;
}
