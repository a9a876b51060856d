// The upload of one file: the request, the data loop that answers each of
// the server's data requests with the next piece of the file, and the final
// reply, which becomes the response handed to the caller.
#include <cstring>

#include "connection_internal.h"
#include "kernel/text/text_utf8.h"
#include "kernel/text/text_wide.h"
#include "object_internal.h"
#include "qor/connection.h"
#include "qor/response.h"
#include "qor/value_list.h"
#include "status.h"

using namespace qorclient;

namespace {

constexpr const char* kUploadAction = "zrhulmec.upload";
constexpr uint64_t kPieceBytes = 65536;
constexpr int32_t kSeverityError = 2;
constexpr int32_t kClientMode = 2;
constexpr int32_t kDataMode = 4;

// Everything one upload holds, given back on every way out.
struct UploadResources {
    ZRHndl* kernel = nullptr;
    ZRPool* scratch = nullptr;
    ZRPool* uploadPool = nullptr;   // handed to the response at the end
    ZRNud* fileInput = nullptr;
    ZRNudFile* file = nullptr;

    ~UploadResources() {
        if (file != nullptr) file->release(file);
        if (fileInput != nullptr) fileInput->release(fileInput);
        if (scratch != nullptr) kernel->releaseScratchPool(kernel, scratch);
        if (uploadPool != nullptr) uploadPool->destroy(uploadPool);
    }
};

// The data message that carries one piece: a response record with one blob
// item, or none, and a disposition whose severity tells how the read went.
// It lives outside "Upload pool", which is reset before every wait.
struct DataMessage {
    QORDispositionRecord disposition{};
    QORValueRecord piece{};
    QORValueRecord* pieces[1] = {&piece};
    QORDecodedResponse record{};
};

ZRStatus fail(QORConnection* connection, uint32_t code) {
    reportStatus(connection, code);
    return code;
}

void renumberIfAsked(QORConnection* connection, const QORDecodedResponse* reply) {
    if (connection->zeroIndexedParameters != 0) QORResponse_zeroIndexMessages(reply, connection->locale);
}

// The file name in UTF-16, ended by a 16-bit NUL, from the scratch pool.
const char16_t* wideFileName(ZRHndl* kernel, ZRPool* scratch, const char* fileName, uint64_t* units) {
    const uint64_t bytes = strlenNullSafe(fileName);
    // One UTF-16 unit per byte at most, and the terminator.
    auto* wide = static_cast<char16_t*>(scratch->alloc(scratch, (bytes + 1) * 2, 0));
    if (wide == nullptr) return nullptr;
    uint64_t written = 0;
    ZRTranscoder* transcoder = getWideTranscoder(kernel);
    if (transcoder != nullptr && bytes != 0) {
        transcoder->convert(transcoder, fileName, bytes, wide, bytes * 2, &written, nullptr);
    }
    *units = written / 2;
    wide[*units] = u'\0';
    return wide;
}

ZRStatus openFile(QORConnection* connection, UploadResources& held, const char* fileName) {
    uint64_t units = 0;
    const char16_t* wide = wideFileName(held.kernel, held.scratch, fileName, &units);
    if (wide == nullptr) return fail(connection, QOR_E_ALLOC);
    ZRNudOpenBlock block{};
    block.mode = 1;
    block.share = 0;
    block.access = 1;
    block.kind = 3;
    ZRStatus opened = ZR_MISUSE;
    held.file = held.fileInput->openFile(held.fileInput, wide, units, &block, 0, 0, "uploadFile", &opened, 0);
    if (opened != 0 || held.file == nullptr) {
        reportStatus(connection, QOR_E_UPLOAD_OPEN, fileName != nullptr ? fileName : "");
        return QOR_E_UPLOAD_OPEN;
    }
    return 0;
}

// The first "status" parameter of a data request, when it has one.
bool statusParameter(const QORDecodedRequest* request, int32_t* status) {
    for (int64_t i = 0; i < request->parameterCount; ++i) {
        const QORValueRecord* parameter = request->parameters[i];
        if (parameter != nullptr && parameter->key != nullptr && std::strcmp(parameter->key, "status") == 0) {
            *status = static_cast<int32_t>(parameter->value);
            return true;
        }
    }
    return false;
}

// Ends with the server's error: its status text, not a formatted message,
// is the connection's error text.  The messages are printed first, since
// the option lookup clears that text.
ZRStatus failWithServerError(QORConnection* connection, const QORDecodedResponse* reply) {
    printReplyLogMessages(connection, reply);
    copyErrorText(connection, reply->disposition->formattedStatus);
    return QOR_E_UPLOAD_ERROR;
}

// A reply with a disposition is the final one: printed once, and handed
// back whatever its severity; an error's status text becomes the
// connection's error text.
ZRStatus takeFinalReply(QORConnection* connection, QORDecodedResponse* reply, QORDecodedResponse** finalReply) {
    *finalReply = reply;
    if (reply->disposition->severity == kSeverityError) return failWithServerError(connection, reply);
    printReplyLogMessages(connection, reply);
    return 0;
}

// Reads replies up to the one with a disposition, which is the final one.
ZRStatus readFinalReply(QORConnection* connection, ZRPool* uploadPool, QORDecodedResponse** finalReply) {
    ZRPobConnection* transport = connection->transport;
    for (;;) {
        QORDecodedResponse* reply = nullptr;
        const ZRStatus status = transport->readReply(transport, uploadPool, &reply, kClientMode, 0);
        renumberIfAsked(connection, reply);
        if (status != 0) {
            printReplyLogMessages(connection, reply);
            return fail(connection, QOR_E_UPLOAD_BROKEN);
        }
        if (reply == nullptr) return fail(connection, QOR_E_UPLOAD_BROKEN);
        if (reply->disposition == nullptr) {
            printReplyLogMessages(connection, reply);
            continue;
        }
        return takeFinalReply(connection, reply, finalReply);
    }
}

enum class LoopEnd { FinalReplies, Broken };

// Answers the server's data requests with the pieces of the file until the
// file ends, a read fails, or the server asks for no more.
LoopEnd sendPieces(QORConnection* connection, UploadResources& held, unsigned char* buffer,
                   QORDecodedResponse** waitReply) {
    ZRPobConnection* transport = connection->transport;
    DataMessage data;
    data.piece.type = QOR_TYPE_BLOB;
    data.piece.key = "datablob";
    data.piece.value = reinterpret_cast<uint64_t>(buffer);
    data.record.disposition = &data.disposition;
    data.record.results = data.pieces;
    QORUploadContext context{connection, nullptr};
    int32_t serverStatus = 0;
    for (;;) {
        held.uploadPool->reset(held.uploadPool);
        context.lastResponse = nullptr;
        QORDecodedRequest* request = nullptr;
        if (transport->receiveWithCallback(transport, held.uploadPool, &request, kDataMode, 0,
                                           QORConnection_uploadMessageCallback, &context) != 0) {
            // The callback has printed the reply's messages already.
            *waitReply = context.lastResponse;
            return LoopEnd::Broken;
        }
        if (request == nullptr || request->parameterCount <= 0 || request->parameters == nullptr) continue;
        statusParameter(request, &serverStatus);
        if (serverStatus != 0) return LoopEnd::FinalReplies;
        uint64_t count = kPieceBytes;
        ZRStatus read = held.file->read(held.file, buffer, &count, 0, 0, 0);
        const bool atEnd = read == ZRNUD_END_OF_FILE;
        if (atEnd) read = 0;
        const bool carriesPiece = read == 0 && count > 0 && !atEnd;
        data.piece.count = carriesPiece ? static_cast<int64_t>(count) : 0;
        data.record.resultCount = carriesPiece ? 1 : 0;
        data.disposition.severity = static_cast<int32_t>(read);
        const ZRStatus sent = transport->sendData(transport, &data.record, kDataMode, 0);
        if (sent == ZRPOB_SEND_ABORTED) return LoopEnd::Broken;
        if (sent != 0 || atEnd || read != 0) return LoopEnd::FinalReplies;
    }
}

// The final reply as a response that owns "Upload pool" from now on.
ZRStatus makeResponse(QORConnection* connection, UploadResources& held, QORDecodedResponse* reply,
                      QORResponse** made) {
    ZRPool* pool = held.uploadPool;
    auto* response = static_cast<QORResponse*>(poolAllocZeroed(pool, sizeof(QORResponse)));
    if (response == nullptr) {
        reportStatus(connection, QOR_E_ALLOC_NAMED, "QORResponse");
        return QOR_E_ALLOC_NAMED;
    }
    response->pool = pool;
    response->journal = connection->journal;
    response->transport = connection->transport;
    response->locale = connection->locale;
    response->soptions = connection->soptions;
    response->decoded = reply;
    response->typeTag = "response";
    held.uploadPool = nullptr;
    *made = response;
    return 0;
}

// Whatever ends the upload with a reply makes it the response, and a
// failure to make it replaces the status.
ZRStatus finish(QORConnection* connection, UploadResources& held, QORDecodedResponse* reply, ZRStatus status,
                QORResponse** made) {
    if (reply == nullptr) return status;
    const ZRStatus madeStatus = makeResponse(connection, held, reply, made);
    return madeStatus != 0 ? madeStatus : status;
}

ZRStatus runUpload(QORConnection* connection, const char* fileName, QORValueList* parameters,
                   QORResponse** made) {
    UploadResources held;
    held.kernel = connection->kernel;
    ZRHndl* kernel = held.kernel;
    held.scratch = kernel->getScratchPool(kernel);
    if (held.scratch != nullptr) held.uploadPool = createClassPool(kernel, connection->journal, "Upload pool");
    if (held.scratch == nullptr || held.uploadPool == nullptr) return fail(connection, QOR_E_ALLOC);
    held.fileInput = reinterpret_cast<ZRNud*>(kernel->loadExtension(kernel, u"zrnud", 5, nullptr));
    if (held.fileInput == nullptr) {
        reportStatus(connection, QOR_E_EXTENSION, "zrNUD");
        return QOR_E_EXTENSION;
    }
    if (ZRStatus status = openFile(connection, held, fileName); status != 0) return status;
    auto* buffer = static_cast<unsigned char*>(held.scratch->alloc(held.scratch, kPieceBytes, 0));
    if (buffer == nullptr) return fail(connection, QOR_E_ALLOC);

    // A missing list describes nothing: the request goes without parameters.
    QORRequestBlock request{};
    request.actionName = kUploadAction;
    if (parameters != nullptr) {
        request.itemCount = parameters->count;
        request.items = parameters->itemPointers;
    }
    connection->errorText[0] = '\0';
    if (builtInOptionIsOn(connection, BuiltInOption::TraceActions)) {
        QORConnection_traceAction(connection, kUploadAction, parameters);
    }
    // What an earlier action left unread would otherwise be taken for the
    // replies to this request.  "Upload pool" holds nothing yet.
    if (ZRStatus status = drainPendingReplies(connection, held.uploadPool); status != 0) {
        return fail(connection, status);
    }
    ZRPobConnection* transport = connection->transport;
    if (transport->sendRequest(transport, &request, kClientMode, 0) != 0) return fail(connection, QOR_E_SEND_REQUEST);

    QORDecodedResponse* first = nullptr;
    const ZRStatus firstRead = transport->readReply(transport, held.uploadPool, &first, kClientMode, 0);
    renumberIfAsked(connection, first);
    if (firstRead != 0) {
        printReplyLogMessages(connection, first);
        return fail(connection, QOR_E_UPLOAD_BROKEN);
    }
    // A first reply that already carries the disposition ends the action:
    // no data request follows it, so the upload ends with it.
    if (first != nullptr && first->disposition != nullptr) {
        QORDecodedResponse* finalReply = nullptr;
        const ZRStatus status = takeFinalReply(connection, first, &finalReply);
        return finish(connection, held, finalReply, status, made);
    }

    QORDecodedResponse* waitReply = nullptr;
    if (sendPieces(connection, held, buffer, &waitReply) == LoopEnd::Broken) {
        return finish(connection, held, waitReply, fail(connection, QOR_E_UPLOAD_BROKEN), made);
    }
    QORDecodedResponse* finalReply = nullptr;
    const ZRStatus status = readFinalReply(connection, held.uploadPool, &finalReply);
    if (status != 0 && status != QOR_E_UPLOAD_ERROR) return status;
    return finish(connection, held, finalReply, status, made);
}

}  // namespace

ZRStatus QORConnection_uploadWorker(void* argumentBlock) {
    auto* block = static_cast<QORUploadWorkerBlock*>(argumentBlock);
    block->response = nullptr;
    QORConnection* connection = block->connection;
    if (connection == nullptr) return QOR_E_NULL_OBJECT;
    connection->errorText[0] = '\0';
    if (!transportConnected(connection)) return fail(connection, QOR_E_NOT_CONNECTED);
    return runUpload(connection, block->fileName, block->parameters, &block->response);
}

QORResponse* QORConnection_upload(QORConnection* connection, const char* fileName, QORValueList* parameters) {
    if (connection == nullptr) return nullptr;
    connection->errorText[0] = '\0';
    ThreadAttachment thread(connection->kernel);
    if (!thread.attached()) return nullptr;
    if (!transportConnected(connection)) {
        reportStatus(connection, QOR_E_NOT_CONNECTED);
        return nullptr;
    }
    QORUploadWorkerBlock block{connection, fileName, parameters, nullptr};
    ZRStatus result = 0;
    connection->kernel->callProtected(connection->kernel, QORConnection_uploadWorker, &block, &result, 0,
                                      connection->journal);
    return block.response;
}

// The replies that come while an upload waits for the server's next data
// request: their log messages are printed as they come, and the last one is
// kept, in case the wait ends without a request.

ZRStatus QORConnection_uploadMessageCallback(ZRPobConnection* transport, ZRPool* pool, ZRPobMessage* message,
                                             void* context) {
    if (message == nullptr || message->type != ZRPOB_TYPE_RESPONSE || message->length == 0) return 0;
    QORDecodedResponse* reply = nullptr;
    const ZRStatus status = transport->decodeResponse(transport, pool, message->data, message->length, &reply);
    auto* upload = static_cast<QORUploadContext*>(context);
    if (upload == nullptr) return status;
    upload->lastResponse = reply;
    if (status != 0 || reply == nullptr || upload->connection == nullptr) return status;
    upload->connection->errorText[0] = '\0';
    printReplyLogMessages(upload->connection, reply);
    return status;
}
