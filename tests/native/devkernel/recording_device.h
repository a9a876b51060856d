// An output device of the module's shape that records what a journal writes.
#pragma once

#include <string>
#include <vector>

#include "kernel/zr_abi.h"

namespace devkernel_test {

struct RecordedLine {
    std::u16string text;
    int32_t level;
};

struct RecordingDevice {
    ZRIODevice device{};
    std::vector<RecordedLine> lines;
    int closes = 0;

    RecordingDevice();
    ZRJournalDescriptor descriptor();
};

std::string narrowAscii(const std::u16string& text);

}  // namespace devkernel_test
