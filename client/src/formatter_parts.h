// The steps the format operations share: the session encoding held at UTF-8
// for the call, and the format text split and looked up.
#pragma once

#include <cstdint>

#include "qor/formatter.h"

// Holds the kernel option "ZRNLS.GEF_SESSION_CEI" at the narrow encoding
// (UTF-8) for its lifetime, so that the written text comes back in the
// encoding Python reads, and puts back the value it found.
class NarrowSessionEncoding {
public:
    explicit NarrowSessionEncoding(ZRHndl* kernel);
    ~NarrowSessionEncoding();
    NarrowSessionEncoding(const NarrowSessionEncoding&) = delete;
    NarrowSessionEncoding& operator=(const NarrowSessionEncoding&) = delete;

private:
    ZRHndl* kernel_;
    uint64_t saved_ = 0;
    uint64_t savedLength_ = sizeof saved_;
    bool restore_ = false;
};

struct FormatRequest {
    ZROxabFormat* format = nullptr;
    uint32_t width = 0;
    uint32_t decimals = 0;
};

// Splits `formatText` (null or empty: `defaultText`) into name, width and
// decimals and finds the format; an empty name is `emptyName`.  Gives false
// with 0x89fff820 reported when the service does not know the name.
bool lookUpFormat(QORFormatter* formatter, const char* formatText, const char* defaultText, char16_t emptyName,
                  int32_t widthArgument, FormatRequest* request);

// Copies `length` bytes without trailing blanks into a block of the
// formatter's pool; null with 0x89fff804 reported when there is no room.
char* copyResultText(QORFormatter* formatter, const char* text, uint64_t length);
