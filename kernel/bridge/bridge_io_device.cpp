#include "bridge_io_device.h"

#include "boot_exports.h"
#include "bridge_io_hints.h"
#include "bridge_python.h"
#include "kernel/kernel_table.h"

namespace {

// Lines up to this many units are narrowed on the stack.
constexpr uint64_t kStackUnits = 1000;
// A UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair, two
// units, takes four).
constexpr uint64_t kBytesPerUnit = 3;

bool beginsWithError(const char16_t* text, uint64_t units) {
    static constexpr char16_t kPrefix[] = u"ERROR:";
    // The bare word alone is not an error line.
    if (units < 7) {
        return false;
    }
    for (uint64_t i = 0; i < 6; ++i) {
        if (text[i] != kPrefix[i]) {
            return false;
        }
    }
    return true;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

ZRIODevice* createIODevice(ZRHndl* /*table*/, const char* name) {
    ZRHndl* kernel = kernelTable;
    if (kernel == nullptr) {
        return nullptr;
    }
    ZRPoolDescriptor descriptor{};
    ZRPool* pool = kernel->createPool(kernel, &descriptor, nullptr,
                                      name != nullptr ? name : MIVO_DEFAULT_IO_DEVICE_NAME);
    if (pool == nullptr) {
        return nullptr;
    }
    auto* device = static_cast<ZRIODevice*>(pool->alloc(pool, sizeof(ZRIODevice), ZR_ALLOC_ZERO));
    if (device == nullptr) {
        pool->destroy(pool);
        return nullptr;
    }
    device->pool = pool;
    device->transcoder =
        kernel->nls != nullptr ? kernel->nls->createTranscoder(kernel->nls, ZR_ENCODING_UTF8, 0, nullptr) : nullptr;
    device->tag = ZR_IODEVICE_TAG;
    device->close = ioDeviceClose;
    device->idle = _py313mivo;
    device->entry6 = nullptr;
    device->write = ioDeviceWrite;
    return device;
}

ZRStatus ioDeviceClose(ZRIODevice* device) {
    if (device->transcoder != nullptr) {
        device->transcoder->release(device->transcoder);
    }
    // The device lives in its own pool.
    ZRPool* pool = device->pool;
    pool->destroy(pool);
    return ZR_OK;
}

ZRStatus ioDeviceWrite(ZRIODevice* device, const char16_t* text, int64_t units, int32_t level) {
    if (units <= 0) {
        return ZR_OK;
    }
    const auto total = static_cast<uint64_t>(units);
    const bool errorLine = level == ZR_LEVEL_ERROR || beginsWithError(text, total);

    char stackBuffer[kStackUnits * kBytesPerUnit + 1];
    char* buffer = stackBuffer;
    uint64_t capacity = sizeof stackBuffer;
    char* poolBlock = nullptr;
    uint64_t count = total;
    if (count > kStackUnits) {
        poolBlock = static_cast<char*>(device->pool->alloc(device->pool, count * kBytesPerUnit + 1, 0));
        if (poolBlock != nullptr) {
            buffer = poolBlock;
            capacity = count * kBytesPerUnit + 1;
        } else {
            // Without memory the line is cut to what the stack holds, never
            // between the two halves of a surrogate pair.
            count = kStackUnits;
            if (isHighSurrogate(text[count - 1])) {
                --count;
            }
        }
    }

    uint64_t written = 0;
    ZRStatus status = ZR_NO_SERVICE;
    if (device->transcoder != nullptr) {
        status = device->transcoder->convert(device->transcoder, text, count * sizeof(char16_t), buffer,
                                             capacity - 1, &written, nullptr);
    }
    if (status != ZR_OK || written > capacity - 1) {
        // A line that cannot be converted still shows: one byte per unit.
        for (uint64_t i = 0; i < count; ++i) {
            buffer[i] = static_cast<char>(text[i] & 0xFF);
        }
        written = count;
    }
    buffer[written] = '\0';
    writePythonStream(errorLine ? PYTHON_STDERR : PYTHON_STDOUT, buffer);

    if (errorLine) {
        printSecureNegotiationHints(device, text, total);
    }
    if (poolBlock != nullptr) {
        device->pool->free(device->pool, poolBlock);
    }
    return ZR_OK;
}
