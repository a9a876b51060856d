// The named formats of "zroxab": how each writes a number into a field of a
// given width.  Every text is right-aligned with blanks in exactly `width`
// characters; a number no form of the format can fit fills the field with
// asterisks, and a NaN (the missing value) is written as ".".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zrdev {

enum class OxabFormatKind { best, fixed, character, comma, scientific };
constexpr int kOxabFormatKinds = 5;
// The width of a format that was given none.
constexpr uint32_t kOxabDefaultWidth = 12;

// The format a name stands for, ASCII letters in either case: "BEST", "F",
// "$", "COMMA", "E"; none for any other name.
std::optional<OxabFormatKind> oxabFormatKind(std::u16string_view name);

// A width of 0 takes 12, the width the formats have when none is given.
std::string formatOxabNumber(OxabFormatKind kind, double value, uint32_t width, uint32_t decimals);

}  // namespace zrdev
