// "zroxab": the format service.  Its object begins with the UTF-16 tag
// "ZRFM" and the address of its operation table, where findFormat gives the
// format object of a name.  Each extension object owns one format object per
// format; callers fill in the request fields and call the object's format
// entry, which writes the text into the caller's UTF-16 buffer.
#include <cstring>
#include <new>
#include <string>

#include "devkernel/formats/formats.h"
#include "devkernel/misuse/misuse.h"

namespace zrdev {
namespace {

struct OxabOwner {
    static constexpr const char* name = "zroxab";
};
struct OxabOperationsOwner {
    static constexpr const char* name = "zroxab operations";
};

struct OxabFormatObject {
    ZROxabFormat record;   // first, so that the record's address is the object's
    OxabFormatKind kind;
};

struct OxabExtension {
    ZRExtension frame;     // slots 0 and 1 hold the tag and the operation table
    ZROxabOperations operations;
    OxabFormatObject formats[kOxabFormatKinds];
};

static_assert(offsetof(OxabExtension, frame) == 0);
static_assert(offsetof(ZROxabTagged, operations) == sizeof(void*));

constexpr char16_t kTag[4] = {u'Z', u'R', u'F', u'M'};

ZRStatus formatValue(ZROxabFormat* format, ZRJournal*) {
    if (format == nullptr) return ZR_BAD_INPUT;
    format->outputLength = 0;
    if (format->value == nullptr || format->valueSize != sizeof(double) || format->output == nullptr ||
        format->outputCapacity == 0) {
        return ZR_BAD_INPUT;
    }
    auto* object = reinterpret_cast<OxabFormatObject*>(format);
    // The field never grows past the caller's buffer.
    uint32_t width = format->width == 0 ? kOxabDefaultWidth : format->width;
    if (width > format->outputCapacity) width = format->outputCapacity;
    std::string text = formatOxabNumber(object->kind, *format->value, width, format->decimals);
    if (text.size() > format->outputCapacity) return ZR_BAD_INPUT;
    for (size_t i = 0; i < text.size(); ++i) format->output[i] = static_cast<unsigned char>(text[i]);
    format->outputLength = static_cast<uint32_t>(text.size());
    return ZR_OK;
}

ZROxabFormat* findFormat(void* extension, const char16_t* name, uint64_t units, ZRLocale*, int32_t,
                         ZRJournal*) {
    if (extension == nullptr || (name == nullptr && units > 0)) return nullptr;
    std::optional<OxabFormatKind> kind = oxabFormatKind(std::u16string_view(name, units));
    if (!kind) return nullptr;
    auto* object = static_cast<OxabExtension*>(extension);
    return &object->formats[static_cast<int>(*kind)].record;
}

void releaseOxab(ZRExtension* extension) { delete reinterpret_cast<OxabExtension*>(extension); }

}  // namespace

ZRExtension* makeOxabExtension(ZRHndl*, ZRJournal*) {
    auto* object = new (std::nothrow) OxabExtension;
    if (object == nullptr) return nullptr;
    fillUnusedSlots<OxabOwner>(object->frame);
    std::memcpy(&object->frame, kTag, sizeof kTag);
    const ZROxabOperations* operations = &object->operations;
    std::memcpy(reinterpret_cast<char*>(&object->frame) + sizeof(void*), &operations, sizeof operations);
    object->frame.release = releaseOxab;
    fillUnusedSlots<OxabOperationsOwner>(object->operations);
    object->operations.findFormat = findFormat;
    for (int i = 0; i < kOxabFormatKinds; ++i) {
        OxabFormatObject& format = object->formats[i];
        std::memset(&format.record, 0, sizeof format.record);
        format.record.format = formatValue;
        format.kind = static_cast<OxabFormatKind>(i);
    }
    return &object->frame;
}

}  // namespace zrdev
