// QORMessage's getters and destroy, and the run of the decode workers that
// make a response or a request of it.  A message shares its connection's
// journal, locale and option string; only its pool is its own.
#include <cstdint>
#include <cstring>

#include "message_internal.h"
#include "object_internal.h"
#include "qor/message.h"
#include "status.h"

using namespace qorclient;

namespace {

const char* const kTagNames[] = {"none", "ident", "client", "control", "data",
                                 "start-ssl", "reset-ssl", "ssl-not-required", "ssl-config-error"};
const char* const kTypeNames[] = {"none", "ident", "request", "response"};
constexpr int32_t kFirstUserCode = 100;

// Attaches, clears the error text and checks for the received record; the
// getter gives its default unless this yields the record.
const ZRPobMessage* receivedRecord(QORMessage* message, const ThreadAttachment& thread) {
    if (!thread.attached()) return nullptr;
    message->errorText[0] = '\0';
    if (message->info == nullptr) reportStatus(message, QOR_E_NO_KERNEL_DATA);
    return message->info;
}

}  // namespace

const char* QORMessage_getTag(QORMessage* message) {
    if (message == nullptr) return "unknown";
    if (isPlainRecord(message)) return "unknown";
    ThreadAttachment thread(message->kernel);
    const ZRPobMessage* info = receivedRecord(message, thread);
    if (info == nullptr) return "unknown";
    const auto tag = static_cast<int32_t>(info->tag);
    if (tag == 0) return "client";
    if (tag >= kFirstUserCode) return "user";
    if (tag < 1 || tag > static_cast<int32_t>(ZRPOB_TAG_SSL_CONFIG_ERROR)) return "unknown";
    return kTagNames[tag];
}

const char* QORMessage_getType(QORMessage* message) {
    if (message == nullptr || isPlainRecord(message)) return nullptr;
    ThreadAttachment thread(message->kernel);
    const ZRPobMessage* info = receivedRecord(message, thread);
    if (info == nullptr) return nullptr;
    const auto type = static_cast<int32_t>(info->type);
    if (type == 0) return "response";
    if (type >= kFirstUserCode) return "user";
    if (type < 1 || type > static_cast<int32_t>(ZRPOB_TYPE_RESPONSE)) return nullptr;
    return kTypeNames[type];
}

uint32_t QORMessage_getFlags(QORMessage* message) {
    if (message == nullptr || isPlainRecord(message)) return 0;
    ThreadAttachment thread(message->kernel);
    const ZRPobMessage* info = receivedRecord(message, thread);
    return info == nullptr ? 0 : info->flags;
}

void QORMessage_destroy(QORMessage* message) {
    if (message == nullptr) return;
    if (isPlainRecord(message)) return wipePlainRecord(message, sizeof(QORMessage));
    ThreadAttachment thread(message->kernel);
    if (!thread.attached()) return;
    // The pool holds the record and its data; the journal, locale and
    // option string stay with the connection.
    wipeAndReleasePool(message, sizeof(QORMessage));
}

const char* QORMessage_getLastErrorMessage(QORMessage* message) {
    return message == nullptr ? QOR_DESTROYED_TEXT : message->errorText;
}

namespace qorclient {

void* runDecodeWorker(QORMessage* message, QORConnection* connection, ZRProtectedFunction worker) {
    if (message == nullptr) return nullptr;
    message->errorText[0] = '\0';
    if (isPlainRecord(message)) return nullptr;
    ThreadAttachment thread(message->kernel);
    if (!thread.attached()) return nullptr;
    QORDecodeWorkerBlock block{message, connection, nullptr};
    ZRStatus result = 0;
    message->kernel->callProtected(message->kernel, worker, &block, &result, 0, message->journal);
    return block.result;
}

}  // namespace qorclient
