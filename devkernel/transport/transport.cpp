/*
 * Implements the connection object behind the ZRPobConnection function table. Creation fills the
 * table and registers the object under a fresh number, connect opens the socket and runs the login
 * exchange, and the read and send helpers used by the message operations disconnect on any
 * failure. The leading frame of `incoming` is the next message to hand out, and every change to
 * that buffer is followed by noteBuffer so the atomic ready flag and the public flag bit match it.
 * A tied event's predicate reaches the object only by number, through the locked registry.
 */
#include "devkernel/transport/transport.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "devkernel/events/event_hooks.h"
#include "devkernel/memory/secret_memory.h"
#include "devkernel/misuse/misuse.h"
#include "devkernel/transport/login.h"
#include "devkernel/transport/status.h"

namespace zrdev {
namespace {

struct PobOwner {
    static constexpr const char* name = "zrpob connection";
};

constexpr uint64_t liveTransportMagic = 0x74726f70736e6172ull;  // "ransport"

// A tied event outlives its transport when its holder releases them in that
// order, so its predicate gets the transport's number, never its address,
// and finds nothing once the transport is gone.
std::mutex registryMutex;
// The map is allocated once and never destroyed, so a predicate that runs late in the process
// still has a map to search.
std::unordered_map<uint64_t, PobTransport*>& registry() {
    static auto* transports = new std::unordered_map<uint64_t, PobTransport*>;
    return *transports;
}
uint64_t lastId = 0;

// The context is the transport's number cast to a pointer; lookup and load both happen under the
// registry lock, so a transport being released is either still whole or already gone from the map.
bool hasReadyMessage(void* context) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto found = registry().find(reinterpret_cast<uint64_t>(context));
    return found != registry().end() && found->second->messageReady.load();
}

// Readiness is recomputed from the buffer rather than tracked, so any code that changes `incoming`
// only has to call this afterwards.
void noteBuffer(PobTransport& transport) {
    bool ready = transport.incoming.hasCompleteFrame();
    transport.messageReady.store(ready);
    if (ready) transport.table.flags |= ZRPOB_FLAG_MESSAGE_READY;
    else transport.table.flags &= ~ZRPOB_FLAG_MESSAGE_READY;
}

void releaseTransport(ZRPobConnection* table) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr) {
        reportMisuse("release called on a transport that is not live");
        return;
    }
    {
        // Dropping the registry entry before the delete is what lets a surviving event's predicate
        // answer false instead of reaching this object.
        std::lock_guard<std::mutex> lock(registryMutex);
        registry().erase(transport->id);
    }
    // The event may be gone already: it is left alone, its predicate now
    // finds nothing.
    closeSocket(transport->socketFd);
    transport->magic = 0;
    delete transport;
}

ZRStatus connectTransport(ZRPobConnection* table, const QORConnectOptions* options) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || options == nullptr) return ZR_BAD_INPUT;
    if (isLinked(*transport)) return ZR_BAD_INPUT;
    transport->socketFd = connectToHosts(options->hosts, options->hostCount, options->port);
    // When no host connects the descriptor is already -1, so returning without disconnectPob
    // leaves nothing open.
    if (transport->socketFd < 0) return ZRPOB_NO_SERVER;
    ZRStatus status;
    {
        // The packed login lives only in this scope, so it is released before the wait for the
        // answer; one longer than maxFramePayload is refused rather than sent.
        SecretBytes login;
        status = packLogin(*options, login);
        if (status == ZR_OK) {
            FrameHeader header{ZRPOB_TYPE_IDENT, ZRPOB_TAG_IDENT, 0, static_cast<uint32_t>(login.size())};
            status = login.size() <= maxFramePayload ? sendPobFrame(*transport, header, login.data())
                                                     : ZRPOB_TOO_LARGE;
        }
    }
    FrameHeader answer{};
    // awaitFrame disconnects on its own failures, and the failure branch below disconnects for a
    // wrong frame or an unreadable answer.
    if (status == ZR_OK) status = awaitFrame(*transport, Deadline::after(connectTimeout), &answer);
    if (status == ZR_OK && (answer.type != ZRPOB_TYPE_IDENT || answer.tag != ZRPOB_TAG_IDENT)) {
        status = ZRPOB_BAD_FRAME;
    }
    LoginAnswer login;
    if (status == ZR_OK) status = readLoginAnswer(transport->incoming.payload(), answer.length, &login);
    if (status != ZR_OK) {
        disconnectPob(*transport);
        return status;
    }
    // The answer frame is dropped only after the login has been read, since its payload pointer
    // points into the buffer.
    takeFrame(*transport);
    transport->session = std::move(login.session);
    transport->username = std::move(login.username);
    return ZR_OK;
}

int32_t isConnected(ZRPobConnection* table) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || !isLinked(*transport)) return 0;
    // A message read off the socket but not yet received keeps the
    // connection usable, even when the peer closed after sending it.
    if (transport->incoming.hasCompleteFrame()) return 1;
    // A gone peer disconnects here, so control and waitEvent then answer ZRPOB_NOT_CONNECTED.
    if (peerHasGone(transport->socketFd)) {
        disconnectPob(*transport);
        return 0;
    }
    return 1;
}

ZRStatus disconnect(ZRPobConnection* table) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr) return ZR_BAD_INPUT;
    disconnectPob(*transport);
    return ZR_OK;
}

const char* getSession(ZRPobConnection* table) {
    PobTransport* transport = asPobTransport(table);
    return transport != nullptr ? transport->session.c_str() : nullptr;
}

const char* getUsername(ZRPobConnection* table) {
    PobTransport* transport = asPobTransport(table);
    return transport != nullptr ? transport->username.c_str() : nullptr;
}

// Command 2 asks the server to stop the running action; the protocol knows
// no other command.
ZRStatus control(ZRPobConnection* table, int32_t command, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                 uint64_t, ZRJournal*) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || command != ZRPOB_CONTROL_STOP_ACTION) return ZR_BAD_INPUT;
    if (!isLinked(*transport)) return ZRPOB_NOT_CONNECTED;
    // The command travels in the header's third field; the frame has no payload, so its length is
    // 0.
    FrameHeader header{ZRPOB_TYPE_REQUEST, ZRPOB_TAG_CONTROL, static_cast<uint32_t>(command), 0};
    return sendPobFrame(*transport, header, nullptr);
}

ZRStatus waitEvent(ZRPobConnection* table, ZREvent* event) {
    PobTransport* transport = asPobTransport(table);
    if (transport == nullptr || event == nullptr) return ZR_BAD_INPUT;
    if (!isLinked(*transport)) return ZRPOB_NOT_CONNECTED;
    transport->tiedEvent = event;
    watchSocket(event, transport->socketFd, hasReadyMessage, reinterpret_cast<void*>(transport->id));
    // Refreshing readiness here makes a wait on a message that is already buffered, and so no
    // longer shows on the socket, answer at once.
    noteBuffer(*transport);
    return ZR_OK;
}

// Nothing is kept about an announced message but the buffer itself, so
// clearing the pending state only brings the ready bit back to the truth.
void clearPending(ZRPobConnection* table) {
    if (PobTransport* transport = asPobTransport(table)) noteBuffer(*transport);
}

}  // namespace

ZRPobConnection* createPobTransport(ZRJournal*) {
    auto* transport = new (std::nothrow) PobTransport;
    if (transport == nullptr) return nullptr;
    fillUnusedSlots<PobOwner>(transport->table);
    transport->table.reserved_240 = 0;
    transport->table.flags = 0;
    transport->table.release = releaseTransport;
    transport->table.connect = connectTransport;
    transport->table.waitEvent = waitEvent;
    transport->table.clearPending = clearPending;
    transport->table.isConnected = isConnected;
    transport->table.control = control;
    transport->table.disconnect = disconnect;
    transport->table.getSession = getSession;
    transport->table.getUsername = getUsername;
    installPobMessageOperations(transport->table);
    // The magic and the number are set before the object is published in the registry; the number
    // is taken under the lock, so two transports created at once get different numbers.
    transport->magic = liveTransportMagic;
    std::lock_guard<std::mutex> lock(registryMutex);
    transport->id = ++lastId;
    registry()[transport->id] = transport;
    return &transport->table;
}

PobTransport* asPobTransport(ZRPobConnection* table) {
    // The cast works because `table` is the first member of PobTransport; the magic check turns a
    // null or foreign pointer into null.
    auto* transport = reinterpret_cast<PobTransport*>(table);
    return transport != nullptr && transport->magic == liveTransportMagic ? transport : nullptr;
}

bool isLinked(const PobTransport& transport) { return transport.socketFd >= 0; }

ZRStatus awaitFrame(PobTransport& transport, const Deadline& deadline, FrameHeader* header) {
    ZRStatus status = readFrame(transport.socketFd, transport.incoming, deadline);
    if (status == ZR_OK) transport.incoming.inspect(header);
    else disconnectPob(transport);
    return status;
}

void takeFrame(PobTransport& transport) {
    transport.incoming.dropFirstFrame();
    noteBuffer(transport);
}

ZRStatus awaitFrameHeader(PobTransport& transport, const Deadline& deadline, FrameHeader* header) {
    ZRStatus status = readFrameHeader(transport.socketFd, transport.incoming, deadline);
    if (status == ZR_OK) transport.incoming.inspectHeader(header);
    else disconnectPob(transport);
    return status;
}

ZRStatus takeFrameInto(PobTransport& transport, const FrameHeader& header, uint8_t* into) {
    FrameBuffer& incoming = transport.incoming;
    // Callers must have had awaitFrameHeader succeed, so the header is buffered and this cannot go
    // below zero. With a 10000-byte payload of which 3000 are buffered, 3000 bytes are copied, the
    // buffer is emptied, and the other 7000 are read straight into into+3000.
    size_t buffered = incoming.size() - frameHeaderBytes;
    if (buffered >= header.length) {
        if (header.length > 0) std::memcpy(into, incoming.payload(), header.length);
        takeFrame(transport);
        return ZR_OK;
    }
    // The buffer ends inside this frame: it holds nothing after it.
    if (buffered > 0) std::memcpy(into, incoming.payload(), buffered);
    incoming.dropAll();
    noteBuffer(transport);
    // No deadline: the rest of a frame whose header arrived is waited for until it comes or the
    // connection ends.
    ZRStatus status = readExactly(transport.socketFd, into + buffered, header.length - buffered, Deadline::never());
    if (status != ZR_OK) disconnectPob(transport);
    return status;
}

ZRStatus sendPobFrame(PobTransport& transport, const FrameHeader& header, const void* payload) {
    ZRStatus status = sendFrame(transport.socketFd, header, payload);
    if (status != ZR_OK) disconnectPob(transport);
    return status;
}

ZRStatus sendPobFrame(PobTransport& transport, const FrameHeader& header, const iovec* pieces, size_t pieceCount) {
    ZRStatus status = sendFrame(transport.socketFd, header, pieces, pieceCount);
    if (status != ZR_OK) disconnectPob(transport);
    return status;
}

void disconnectPob(PobTransport& transport) {
    // The event is untied before the socket closes, so it no longer watches that descriptor.
    if (transport.tiedEvent != nullptr) {
        watchSocket(transport.tiedEvent, -1, nullptr, nullptr);
        transport.tiedEvent = nullptr;
    }
    closeSocket(transport.socketFd);
    transport.socketFd = -1;
    // Forgetting buffered frames and refreshing readiness keeps a disconnected transport from
    // announcing a message.
    transport.incoming.clear();
    noteBuffer(transport);
}

}  // namespace zrdev
