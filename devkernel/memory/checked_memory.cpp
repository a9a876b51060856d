#include "devkernel/memory/checked_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace zrdev {
namespace {

std::atomic<bool> checking{false};

// Bounds of the quarantine: enough to catch a use shortly after a free in a
// test, small enough that a long run does not grow without limit.
constexpr size_t quarantineEntries = 4096;
constexpr size_t quarantineBytes = 16u << 20;

class Quarantine {
public:
    void park(void* base, size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back({base, bytes});
        total_ += bytes;
        while (held_.size() > 1 && (held_.size() > quarantineEntries || total_ > quarantineBytes)) {
            total_ -= held_.front().bytes;
            std::free(held_.front().base);
            held_.pop_front();
        }
    }

    ~Quarantine() {
        for (const Entry& entry : held_) std::free(entry.base);
    }

private:
    struct Entry {
        void* base;
        size_t bytes;
    };
    std::mutex mutex_;
    std::deque<Entry> held_;
    size_t total_ = 0;
};

Quarantine& quarantine() {
    static Quarantine instance;
    return instance;
}

}  // namespace

void setCheckedMode(bool on) { checking.store(on, std::memory_order_relaxed); }

bool checkedMode() { return checking.load(std::memory_order_relaxed); }

void releaseMemory(void* base, size_t bytes) {
    if (base == nullptr) return;
    if (!checkedMode()) {
        std::free(base);
        return;
    }
    std::memset(base, poisonByte, bytes);
    quarantine().park(base, bytes);
}

}  // namespace zrdev
