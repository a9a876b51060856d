// The module's version record, as zrvercn1 copies it out: 26 fields of 8
// bytes.  The build supplies the stamp, identifier, names, fingerprint,
// platform tag and dates.
#pragma once

#include <cstdint>

struct VersionRecord {
    const char* stamp;              // 1
    const char* buildId;            // 2
    const char* empty3;             // 3
    uint64_t buildTime;             // 4: seconds since 1970
    const char* imageName;          // 5
    const char* shortId;            // 6
    const char* component;          // 7: "zrqor"
    const char* fingerprint;        // 8
    const char* empty9;             // 9
    const char* versionWord;        // 10: "version"
    const char* separator;          // 11: "::"
    const char* empty12;            // 12
    const char* hotfixNumber;       // 13: "KIV_VERSION_HOTFIX_NUMBER=" and blanks, 65 characters
    const char* empty14;            // 14
    const char* imageDescription;   // 15: "VERCON_IMAGE_DESCRIPTION=" and blanks, 65 characters
    const char* platformTag;        // 16: 5 characters
    const char* buildDate;          // 17
    uint64_t recordMark;            // 18: 0x475
    uint64_t reserved[8];           // 19 to 26
};
static_assert(sizeof(VersionRecord) == 208);

extern const VersionRecord versionRecord;
