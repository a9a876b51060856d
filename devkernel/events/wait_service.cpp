#include "devkernel/events/wait_service.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "devkernel/events/events.h"
#include "devkernel/misuse/misuse.h"

namespace zrdev {
namespace {

struct WaitServiceOwner {
    static constexpr const char* name = "wait service";
};

using Clock = std::chrono::steady_clock;

// 0 as soon as one handle is signalled, ZR_WAIT_TIMEOUT when the time runs
// out first; a negative time-out waits for ever.  The flag byte asks for
// nothing this kernel distinguishes.
ZRStatus waitForAny(ZRWaitService*, int32_t count, ZREvent** handles, int32_t, uint8_t,
                    int32_t timeoutMs) {
    if (count < 0 || (count > 0 && handles == nullptr)) return ZR_BAD_INPUT;
    // Nothing could ever end a wait for no handle without a time-out.
    if (count == 0 && timeoutMs < 0) return ZR_BAD_INPUT;
    std::vector<pollfd> fds;
    fds.reserve(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        EventWatch watch;
        if (!readEventWatch(handles[i], &watch)) return ZR_BAD_INPUT;
        if (watch.buffered) return ZR_OK;
        fds.push_back({watch.signalFd, POLLIN, 0});
        if (watch.socketFd >= 0) fds.push_back({watch.socketFd, POLLIN, 0});
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int wait = timeoutMs;
    for (;;) {
        int ready = poll(fds.data(), fds.size(), wait);
        if (ready > 0) return ZR_OK;
        if (ready == 0) return ZR_WAIT_TIMEOUT;
        if (errno != EINTR) return ZR_BAD_INPUT;
        if (timeoutMs >= 0) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

}  // namespace

ZRWaitService* waitService() {
    static ZRWaitService service = [] {
        ZRWaitService table;
        fillUnusedSlots<WaitServiceOwner>(table);
        table.wait = waitForAny;
        return table;
    }();
    return &service;
}

ZRWaitService* getService(ZRHndl*, int32_t, ZREvent**, int32_t) { return waitService(); }

}  // namespace zrdev
