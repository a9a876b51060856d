// The transport's message operations: receiving frames, sending requests,
// data answers and prepared messages, and the codec entries.  Reads of the
// server's answers wait as long as the server takes, but end as soon as the
// connection does; whatever breaks the framing or cannot be decoded ends
// the connection, as it does at the server's end.
#include <cstring>

#include "devkernel/memory/pools.h"
#include "devkernel/transport/codec.h"
#include "devkernel/transport/status.h"
#include "devkernel/transport/transport.h"

namespace zrdev {
namespace {

// Frames that a read for a reply passes over (requests nobody asked to see)
// before it counts the stream as broken.
constexpr int maxSkippedFrames = 1024;
// Messages that one wait for the server's next request passes to its
// callback before it counts the stream as broken.
constexpr int maxMessagesPerWait = 65536;

bool isResponseType(uint32_t type) { return type == ZRPOB_TYPE_RESPONSE || type == 0; }

// A decoding failure of what the server sent ends the connection; a pool
// that runs out does not.
ZRStatus afterDecoding(PobTransport& transport, ZRStatus status) {
    if (status == ZRPOB_UNDECODABLE) disconnectPob(transport);
    return status;
}

ZRStatus copyMessage(ZRPool* pool, const PobTransport& transport, const FrameHeader& header,
                     ZRPobMessage* message) {
    void* data = nullptr;
    if (header.length > 0) {
        data = pool->alloc(pool, header.length, 0);
        if (data == nullptr) return ZR_NO_MEMORY;
        std::memcpy(data, transport.incoming.payload(), header.length);
    }
    message->data = data;
    message->length = header.length;
    message->type = header.type;
    message->tag = header.tag;
    message->flags = header.flags;
    return ZR_OK;
}

ZRStatus sendPacked(PobTransport& transport, uint32_t type, uint32_t tag, const PackedMessage& packed) {
    if (packed.size() > maxFramePayload) return ZRPOB_TOO_LARGE;
    FrameHeader header{type, tag, 0, static_cast<uint32_t>(packed.size())};
    return sendPobFrame(transport, header, packed.pieces(), packed.pieceCount());
}

ZRStatus receive(ZRPobConnection* table, ZRPool* pool, ZRPobMessage* message) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || pool == nullptr || message == nullptr) return ZR_BAD_INPUT;
    if (!isLinked(*transport)) return ZRPOB_NOT_CONNECTED;
    FrameHeader header;
    if (ZRStatus status = awaitFrameHeader(*transport, Deadline::never(), &header); status != ZR_OK) {
        return status;
    }
    // The payload's block is taken before any of the frame is, so that a
    // pool that runs out loses nothing; the payload then goes straight into
    // it.
    void* data = nullptr;
    if (header.length > 0) {
        data = pool->alloc(pool, header.length, 0);
        if (data == nullptr) return ZR_NO_MEMORY;
    }
    if (ZRStatus status = takeFrameInto(*transport, header, static_cast<uint8_t*>(data)); status != ZR_OK) {
        return status;
    }
    message->data = data;
    message->length = header.length;
    message->type = header.type;
    message->tag = header.tag;
    message->flags = header.flags;
    return ZR_OK;
}

ZRStatus readReply(ZRPobConnection* table, ZRPool* pool, QORDecodedResponse** reply, int32_t, int32_t) {
    if (reply != nullptr) *reply = nullptr;
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || pool == nullptr || reply == nullptr) return ZR_BAD_INPUT;
    if (!isLinked(*transport)) return ZRPOB_NOT_CONNECTED;
    for (int skipped = 0; skipped <= maxSkippedFrames; ++skipped) {
        FrameHeader header;
        if (ZRStatus status = awaitFrame(*transport, Deadline::never(), &header); status != ZR_OK) return status;
        if (!isResponseType(header.type)) {
            takeFrame(*transport);
            continue;
        }
        ZRStatus status = unpackResponse(pool, transport->incoming.payload(), header.length, reply);
        if (status != ZR_NO_MEMORY) takeFrame(*transport);
        return afterDecoding(*transport, status);
    }
    disconnectPob(*transport);
    return ZRPOB_BAD_FRAME;
}

ZRStatus receiveWithCallback(ZRPobConnection* table, ZRPool* pool, QORDecodedRequest** request, int32_t, int32_t,
                             ZRPobMessageCallback callback, void* context) {
    if (request != nullptr) *request = nullptr;
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || pool == nullptr || request == nullptr) return ZR_BAD_INPUT;
    if (!isLinked(*transport)) return ZRPOB_NOT_CONNECTED;
    for (int passed = 0; passed <= maxMessagesPerWait; ++passed) {
        FrameHeader header;
        if (ZRStatus status = awaitFrame(*transport, Deadline::never(), &header); status != ZR_OK) return status;
        if (header.type == ZRPOB_TYPE_REQUEST) {
            ZRStatus status = unpackRequest(pool, transport->incoming.payload(), header.length, request);
            if (status != ZR_NO_MEMORY) takeFrame(*transport);
            return afterDecoding(*transport, status);
        }
        auto* message = static_cast<ZRPobMessage*>(pool->alloc(pool, sizeof(ZRPobMessage), ZR_ALLOC_ZERO));
        if (message == nullptr) return ZR_NO_MEMORY;
        if (ZRStatus status = copyMessage(pool, *transport, header, message); status != ZR_OK) return status;
        // An action that ended will ask for nothing more: its last response
        // ends the wait, after the callback has seen it.
        bool final = isResponseType(header.type) && isFinalResponse(transport->incoming.payload(), header.length);
        takeFrame(*transport);
        if (callback != nullptr) {
            if (ZRStatus status = callback(table, pool, message, context); status != ZR_OK) return status;
        }
        if (final) return ZRPOB_ACTION_ENDED;
    }
    disconnectPob(*transport);
    return ZRPOB_BAD_FRAME;
}

ZRStatus sendRequest(ZRPobConnection* table, const QORRequestBlock* request, int32_t, int32_t) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || request == nullptr) return ZR_BAD_INPUT;
    if (!isLinked(*transport)) return ZRPOB_NOT_CONNECTED;
    PackedMessage packed;
    if (ZRStatus status = packRequest(*request, &packed); status != ZR_OK) return status;
    return sendPacked(*transport, ZRPOB_TYPE_REQUEST, ZRPOB_TAG_CLIENT, packed);
}

// A data answer that can no longer reach the server ends an upload at once.
ZRStatus sendData(ZRPobConnection* table, const QORDecodedResponse* record, int32_t, int32_t) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || record == nullptr) return ZR_BAD_INPUT;
    if (!isLinked(*transport)) return ZRPOB_SEND_ABORTED;
    PackedMessage packed;
    if (ZRStatus status = packResponse(*record, &packed); status != ZR_OK) return status;
    ZRStatus status = sendPacked(*transport, ZRPOB_TYPE_RESPONSE, ZRPOB_TAG_DATA, packed);
    return status != ZR_OK && !isLinked(*transport) ? ZRPOB_SEND_ABORTED : status;
}

ZRStatus sendMessage(ZRPobConnection* table, const ZRPobMessage* message) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || message == nullptr || (message->data == nullptr && message->length > 0)) {
        return ZR_BAD_INPUT;
    }
    if (!isLinked(*transport)) return ZRPOB_NOT_CONNECTED;
    if (message->length > maxFramePayload) return ZRPOB_TOO_LARGE;
    FrameHeader header{message->type, message->tag, message->flags, static_cast<uint32_t>(message->length)};
    return sendPobFrame(*transport, header, message->data);
}

// The packed response in a block that ZRHndl.freeMemory takes back: from the
// pool when one is given, else a loose block.
ZRStatus encode(ZRPobConnection* table, ZRPool* pool, const QORDecodedResponse* record, void** data,
                uint64_t* length) {
    if (data != nullptr) *data = nullptr;
    if (length != nullptr) *length = 0;
    if (asPobTransport(table) == nullptr || record == nullptr || data == nullptr || length == nullptr) {
        return ZR_BAD_INPUT;
    }
    PackedMessage packed;
    if (ZRStatus status = packResponse(*record, &packed); status != ZR_OK) return status;
    size_t size = packed.size() > 0 ? packed.size() : 1;
    void* block = pool != nullptr ? pool->alloc(pool, size, 0) : allocateLooseBlock(size, 0);
    if (block == nullptr) return ZR_NO_MEMORY;
    auto* into = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < packed.pieceCount(); ++i) {
        const iovec& piece = packed.pieces()[i];
        std::memcpy(into, piece.iov_base, piece.iov_len);
        into += piece.iov_len;
    }
    *data = block;
    *length = packed.size();
    return ZR_OK;
}

ZRStatus decodeResponse(ZRPobConnection* table, ZRPool* pool, const void* data, uint64_t length,
                        QORDecodedResponse** response) {
    if (response != nullptr) *response = nullptr;
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || response == nullptr) return ZR_BAD_INPUT;
    ZRStatus status = unpackResponse(pool, static_cast<const uint8_t*>(data), length, response);
    return afterDecoding(*transport, status);
}

ZRStatus decodeRequest(ZRPobConnection* table, ZRPool* pool, const void* data, uint64_t length,
                       QORDecodedRequest** request) {
    if (request != nullptr) *request = nullptr;
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || request == nullptr) return ZR_BAD_INPUT;
    ZRStatus status = unpackRequest(pool, static_cast<const uint8_t*>(data), length, request);
    return afterDecoding(*transport, status);
}

}  // namespace

void installPobMessageOperations(ZRPobConnection& table) {
    table.encode = encode;
    table.decodeRequest = decodeRequest;
    table.decodeResponse = decodeResponse;
    table.sendMessage = sendMessage;
    table.receive = receive;
    table.sendRequest = sendRequest;
    table.sendData = sendData;
    table.readReply = readReply;
    table.receiveWithCallback = receiveWithCallback;
}

}  // namespace zrdev
