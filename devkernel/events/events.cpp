#include "devkernel/events/events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>

#include "devkernel/events/event_hooks.h"
#include "devkernel/misuse/misuse.h"

namespace zrdev {
namespace {

struct EventOwner {
    static constexpr const char* name = "event";
};

constexpr uint64_t liveEventMagic = 0x746e657645767a72ull;  // "rzvEvent"

struct EventObject {
    ZREvent table;       // first, so that the ZREvent* is the object
    uint64_t magic = liveEventMagic;
    int signalFd = -1;
    // Raised after each write to the eventfd and lowered by the reset that
    // empties it, so that resetting an event nobody signalled (what every
    // request does) costs no system call.
    std::atomic<bool> written{false};
    std::mutex mutex;    // guards the socket tie, which a transport may change while others poll
    int socketFd = -1;
    BufferedPredicate buffered = nullptr;
    void* context = nullptr;
};

EventObject* asEvent(ZREvent* event) {
    auto* object = reinterpret_cast<EventObject*>(event);
    return object != nullptr && object->magic == liveEventMagic ? object : nullptr;
}

void releaseEvent(ZREvent* event) {
    EventObject* object = asEvent(event);
    if (object == nullptr) return;
    object->magic = 0;
    close(object->signalFd);
    delete object;
}

// Empties the eventfd; a socket tie stays as it is, since only reading the
// socket makes it quiet.
ZRStatus resetEvent(ZREvent* event) {
    EventObject* object = asEvent(event);
    if (object == nullptr) return ZR_BAD_INPUT;
    // A signal whose flag this exchange misses wrote after it, and counts
    // as coming after the reset.
    if (!object->written.exchange(false)) return ZR_OK;
    uint64_t count;
    while (read(object->signalFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    return ZR_OK;
}

int32_t pollEvent(ZREvent* event, uint32_t* state) {
    EventWatch watch;
    bool signalled = false;
    if (readEventWatch(event, &watch)) {
        signalled = watch.buffered;
        if (!signalled) {
            // poll(2) skips the second entry when no socket is tied (fd -1).
            pollfd fds[2] = {{watch.signalFd, POLLIN, 0}, {watch.socketFd, POLLIN, 0}};
            int ready;
            do {
                ready = poll(fds, 2, 0);
            } while (ready < 0 && errno == EINTR);
            signalled = ready > 0;
        }
    }
    if (state != nullptr) *state = signalled ? 1 : 0;
    return signalled ? 1 : 0;
}

}  // namespace

ZREvent* createEvent(ZRHndl*, const ZREventDescriptor*, ZRJournal*, const char*) {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return nullptr;
    auto* object = new (std::nothrow) EventObject;
    if (object == nullptr) {
        close(fd);
        return nullptr;
    }
    object->signalFd = fd;
    fillUnusedSlots<EventOwner>(object->table);
    object->table.release = releaseEvent;
    object->table.reset = resetEvent;
    object->table.poll = pollEvent;
    return &object->table;
}

bool readEventWatch(ZREvent* event, EventWatch* watch) {
    EventObject* object = asEvent(event);
    if (object == nullptr) return false;
    std::lock_guard<std::mutex> lock(object->mutex);
    watch->signalFd = object->signalFd;
    watch->socketFd = object->socketFd;
    watch->buffered = object->buffered != nullptr && object->buffered(object->context);
    return true;
}

void signalEvent(ZREvent* event) {
    EventObject* object = asEvent(event);
    if (object == nullptr) return;
    uint64_t one = 1;
    while (write(object->signalFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    object->written.store(true);
}

void watchSocket(ZREvent* event, int socketFd, BufferedPredicate buffered, void* context) {
    EventObject* object = asEvent(event);
    if (object == nullptr) return;
    std::lock_guard<std::mutex> lock(object->mutex);
    object->socketFd = socketFd;
    object->buffered = buffered;
    object->context = context;
}

}  // namespace zrdev
