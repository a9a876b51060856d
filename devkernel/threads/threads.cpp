#include "devkernel/threads/threads.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>

#include "devkernel/misuse/misuse.h"

namespace zrdev {
namespace {

constexpr uint64_t attachedMagic = 0x6863617474417672ull;  // "rvAttach"
constexpr std::string_view failSwitch = "ZRDEV_FAIL_ATTACH=";

thread_local int depth = 0;

// The fail switch is read at every attach, since a test may set or clear it
// at any moment, but scanning the whole environment each time would be most
// of what an attach costs.  The C library's setenv, putenv and unsetenv
// replace a variable's entry in its own slot, append a new variable at the
// end (moving the array or not) and close up the gap a removed one leaves.
// So the kernel keeps where its last scan found the switch, or, without one,
// where the environment ended: while that slot holds what it held, a scan
// would find the same, and only the switch's own text is read again.  Left
// unseen is only a switch set while the last variable was removed and put
// back with the very entry it had, others removed in between.
struct Scan {
    char** environment;   // the array scanned
    size_t slot;          // the switch's, or the closing null's
    const char* entry;    // the switch's entry, or the last one before the closing null
    bool present;
};

// The last scan, for every thread: a sequence lock, so that a reader never
// takes the fields of two scans for one.  The sequence is odd while a scan
// is being stored.
class LastScan {
public:
    bool read(Scan* scan) const {
        uint64_t before = sequence_.load(std::memory_order_acquire);
        if ((before & 1) != 0) return false;
        *scan = {environment_.load(std::memory_order_relaxed), slot_.load(std::memory_order_relaxed),
                 entry_.load(std::memory_order_relaxed), present_.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        return sequence_.load(std::memory_order_relaxed) == before;
    }

    void store(const Scan& scan) {
        std::lock_guard<std::mutex> lock(writer_);
        sequence_.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        environment_.store(scan.environment, std::memory_order_relaxed);
        slot_.store(scan.slot, std::memory_order_relaxed);
        entry_.store(scan.entry, std::memory_order_relaxed);
        present_.store(scan.present, std::memory_order_relaxed);
        sequence_.fetch_add(1, std::memory_order_release);
    }

private:
    std::mutex writer_;
    std::atomic<uint64_t> sequence_{0};
    std::atomic<char**> environment_{nullptr};
    std::atomic<size_t> slot_{0};
    std::atomic<const char*> entry_{nullptr};
    std::atomic<bool> present_{false};
};

LastScan lastScan;

bool stillHolds(const Scan& scan) {
    char** environment = environ;
    if (environment == nullptr || environment != scan.environment) return false;
    if (scan.present) return environment[scan.slot] == scan.entry;
    if (scan.slot == 0) return environment[0] == nullptr;
    return environment[scan.slot - 1] == scan.entry && environment[scan.slot] == nullptr;
}

Scan scanEnvironment() {
    char** environment = environ;
    Scan scan{environment, 0, nullptr, false};
    if (environment == nullptr) return scan;
    size_t slot = 0;
    for (; environment[slot] != nullptr; ++slot) {
        if (std::strncmp(environment[slot], failSwitch.data(), failSwitch.size()) == 0) {
            return Scan{environment, slot, environment[slot], true};
        }
    }
    return Scan{environment, slot, slot > 0 ? environment[slot - 1] : nullptr, false};
}

bool attachRefused() {
    Scan scan;
    if (!lastScan.read(&scan) || !stillHolds(scan)) {
        scan = scanEnvironment();
        lastScan.store(scan);
    }
    return scan.present && std::strcmp(scan.entry + failSwitch.size(), "1") == 0;
}

}  // namespace

int32_t attachThread(ZRHndl*, ZRThreadContext* context, int32_t, const char*) {
    if (context == nullptr || attachRefused()) return 0;
    ++depth;
    context->word[0] = attachedMagic;
    context->word[1] = static_cast<uint64_t>(depth);
    return 1;
}

void detachThread(ZRHndl*, ZRThreadContext* context) {
    if (context == nullptr || context->word[0] != attachedMagic) {
        reportMisuse("detachThread given a context that is not attached");
        return;
    }
    *context = ZRThreadContext{};
    if (depth > 0) --depth;
}

int attachDepth() { return depth; }

}  // namespace zrdev
