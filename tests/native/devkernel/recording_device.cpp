/*
 * Builds an output device whose write callback appends each text and its level to the owning
 * RecordingDevice and whose close callback counts closes. The callbacks reach their owner by
 * casting the device pointer, which works because the device is the object's first member. A
 * journal descriptor pointing at that device lets a test read back what a journal wrote, so the
 * RecordingDevice must outlive any journal made from it.
 */
#include "recording_device.h"

namespace devkernel_test {
namespace {

// This cast is valid only while device stays at offset 0, which the constructor's static_assert
// checks.
RecordingDevice* owner(ZRIODevice* device) { return reinterpret_cast<RecordingDevice*>(device); }

ZRStatus recordWrite(ZRIODevice* device, const char16_t* text, int64_t units, int32_t level) {
    // units is a count of UTF-16 units, so the text need not be terminated.
    owner(device)->lines.push_back({std::u16string(text, static_cast<size_t>(units)), level});
    return ZR_OK;
}

ZRStatus recordClose(ZRIODevice* device) {
    ++owner(device)->closes;
    return ZR_OK;
}

ZRStatus idle() { return ZR_OK; }

}  // namespace

RecordingDevice::RecordingDevice() {
    static_assert(offsetof(RecordingDevice, device) == 0);
    device.tag = ZR_IODEVICE_TAG;
    device.close = recordClose;
    device.idle = idle;
    device.write = recordWrite;
}

// The descriptor points into this object, so moving or destroying the RecordingDevice leaves a
// journal made from it dangling.
ZRJournalDescriptor RecordingDevice::descriptor() {
    ZRJournalDescriptor descriptor{};
    descriptor.device = &device;
    return descriptor;
}

std::string narrowAscii(const std::u16string& text) {
    std::string out;
    // Each unit at 0x80 or above, each half of a surrogate pair included, becomes a single '?'.
    for (char16_t unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return out;
}

}  // namespace devkernel_test
