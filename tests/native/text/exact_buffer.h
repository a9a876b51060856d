// Heap copies of exactly the given bytes, without a terminator, so that the
// sanitizer build reports any read past the end of a text.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>

class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view bytes)
        : size_(bytes.size()), data_(new char[bytes.size()]) {
        std::memcpy(data_.get(), bytes.data(), bytes.size());
    }
    explicit ExactBuffer(std::u16string_view units)
        : size_(units.size()), data_(new char[units.size() * sizeof(char16_t)]) {
        std::memcpy(data_.get(), units.data(), units.size() * sizeof(char16_t));
    }

    const char* bytes() const { return data_.get(); }
    const char16_t* units() const { return reinterpret_cast<const char16_t*>(data_.get()); }
    size_t size() const { return size_; }

private:
    size_t size_;
    std::unique_ptr<char[]> data_;
};
