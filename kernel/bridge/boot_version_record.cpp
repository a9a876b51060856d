/*
 * Builds the version record at compile time from the build's macros, fixed strings and two
 * blank-padded slots of fixed width. Because the record is constinit, it is complete before any
 * code runs.
 */
#include "boot_version_record.h"

#include <array>
#include <cstddef>

// The build's data; kernel/CMakeLists.txt defines every one of them.
#if !defined(MIVO_VERSION_STAMP) || !defined(MIVO_VERSION_BUILD_ID) || !defined(MIVO_VERSION_BUILD_TIME) || \
    !defined(MIVO_VERSION_IMAGE_NAME) || !defined(MIVO_VERSION_SHORT_ID) ||                                 \
    !defined(MIVO_VERSION_FINGERPRINT) || !defined(MIVO_VERSION_PLATFORM_TAG) || !defined(MIVO_VERSION_BUILD_DATE)
#error "the build supplies the version data"
#endif

// The size of a string literal includes its NUL, so a size of 6 means five characters.
static_assert(sizeof(MIVO_VERSION_PLATFORM_TAG) == 6, "the platform tag has 5 characters");

namespace {

constexpr size_t kPaddedLength = 65;

// A label followed by blanks up to kPaddedLength characters: the fixed-width
// slot that the version tools fill in.
template <size_t N>
constexpr std::array<char, kPaddedLength + 1> padded(const char (&label)[N]) {
    // N counts the label's NUL, so N - 1 is its length; a label longer than 65 characters fails to
    // compile.
    static_assert(N - 1 <= kPaddedLength);
    std::array<char, kPaddedLength + 1> text{};
    for (size_t i = 0; i < kPaddedLength; ++i) {
        // For the 26-character hotfix label, positions 26 to 64 become blanks.
        text[i] = i < N - 1 ? label[i] : ' ';
    }
    text[kPaddedLength] = '\0';
    return text;
}

// These arrays have static storage, so the record's pointers to them stay valid.
constexpr auto kHotfixNumber = padded("KIV_VERSION_HOTFIX_NUMBER=");
constexpr auto kImageDescription = padded("VERCON_IMAGE_DESCRIPTION=");

}  // namespace

constinit const VersionRecord versionRecord = {
    MIVO_VERSION_STAMP,
    MIVO_VERSION_BUILD_ID,
    "",
    MIVO_VERSION_BUILD_TIME,
    MIVO_VERSION_IMAGE_NAME,
    MIVO_VERSION_SHORT_ID,
    "zrqor",
    MIVO_VERSION_FINGERPRINT,
    "",
    "version",
    "::",
    "",
    kHotfixNumber.data(),
    "",
    kImageDescription.data(),
    MIVO_VERSION_PLATFORM_TAG,
    MIVO_VERSION_BUILD_DATE,
    0x475,
    {},
};
