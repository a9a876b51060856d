#include "devkernel/formats/formats.h"

#include <cmath>
#include <cstdio>

namespace zrdev {
namespace {

// More digits than a double carries only show noise.
constexpr int kMostDigits = 17;
// Keeps every fixed text of a double within the print buffer.
constexpr uint32_t kMostDecimals = 99;

std::string printed(const char* format, int precision, double value) {
    char buffer[512];
    int length = std::snprintf(buffer, sizeof buffer, format, precision, value);
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
    std::string text(buffer, static_cast<size_t>(length));
    // A value that rounds to zero is written without a sign.
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    return text;
}

std::string rightAligned(const std::string& text, uint32_t width) {
    return std::string(width - text.size(), ' ') + text;
}

std::string asterisks(uint32_t width) { return std::string(width, '*'); }

void dropTrailingZeros(std::string& digits) {
    if (digits.find('.') == std::string::npos) return;
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
}

// The scientific form with as many mantissa digits as fit; empty when not
// even one digit does.  `trimmed` drops the mantissa's trailing zeros.
std::string scientificFit(double value, uint32_t width, bool trimmed) {
    for (int precision = kMostDigits; precision >= 0; --precision) {
        std::string text = printed("%.*E", precision, value);
        if (trimmed) {
            size_t exponent = text.find('E');
            std::string mantissa = text.substr(0, exponent);
            dropTrailingZeros(mantissa);
            text = mantissa + text.substr(exponent);
        }
        if (!text.empty() && text.size() <= width) return text;
    }
    return {};
}

// The plain form with as many decimals as fit, trailing zeros dropped; then
// the scientific form.
std::string bestFit(double value, uint32_t width) {
    for (int decimals = kMostDigits; decimals >= 0; --decimals) {
        std::string text = printed("%.*f", decimals, value);
        dropTrailingZeros(text);
        if (text.size() <= width) {
            // Digits that rounded away entirely say less than the scientific form.
            if (text == "0" && value != 0.0) break;
            return text;
        }
    }
    return scientificFit(value, width, true);
}

std::string withThousandsCommas(const std::string& fixed) {
    size_t begin = fixed[0] == '-' ? 1 : 0;
    size_t end = fixed.find('.');
    if (end == std::string::npos) end = fixed.size();
    std::string text = fixed.substr(0, begin);
    for (size_t i = begin; i < end; ++i) {
        if (i > begin && (end - i) % 3 == 0) text += ',';
        text += fixed[i];
    }
    return text + fixed.substr(end);
}

// The text of a finite value, or empty when it does not fit.
std::string fittedText(OxabFormatKind kind, double value, uint32_t width, uint32_t decimals) {
    uint32_t limit = width < kMostDecimals ? width : kMostDecimals;
    int places = static_cast<int>(decimals < limit ? decimals : limit);
    std::string text;
    switch (kind) {
    case OxabFormatKind::fixed:
        text = printed("%.*f", places, value);
        break;
    case OxabFormatKind::comma:
        text = withThousandsCommas(printed("%.*f", places, value));
        break;
    case OxabFormatKind::scientific:
        return scientificFit(value, width, false);
    case OxabFormatKind::best:
    case OxabFormatKind::character:
        return bestFit(value, width);
    }
    // A fixed form too wide for the field falls back on the best fit.
    return text.size() <= width ? text : bestFit(value, width);
}

bool sameLetters(std::u16string_view name, std::string_view wanted) {
    if (name.size() != wanted.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t unit = name[i];
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
        if (unit != static_cast<unsigned char>(wanted[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<OxabFormatKind> oxabFormatKind(std::u16string_view name) {
    static constexpr struct {
        std::string_view name;
        OxabFormatKind kind;
    } names[] = {
        {"BEST", OxabFormatKind::best},   {"F", OxabFormatKind::fixed},
        {"$", OxabFormatKind::character}, {"COMMA", OxabFormatKind::comma},
        {"E", OxabFormatKind::scientific},
    };
    for (const auto& entry : names) {
        if (sameLetters(name, entry.name)) return entry.kind;
    }
    return std::nullopt;
}

std::string formatOxabNumber(OxabFormatKind kind, double value, uint32_t width, uint32_t decimals) {
    if (width == 0) width = kOxabDefaultWidth;
    if (std::isnan(value)) return rightAligned(".", width);
    if (std::isinf(value)) return asterisks(width);
    std::string text = fittedText(kind, value, width, decimals);
    return text.empty() ? asterisks(width) : rightAligned(text, width);
}

}  // namespace zrdev
