// The log messages and update flags of a response, each read once through
// its cursor.
#include <cstdint>

#include "qor/response.h"
#include "response_parts.h"

namespace {

// Indexed by a message's level; a level outside 0..6 makes getMessageLevel return null.
const char* const kLevelNames[] = {"all", "trace", "debug", "info", "warn", "error", "fatal"};
constexpr int32_t kLevelCount = 7;

// Bit n of updateFlags is named by entry n; bits from 8 up are ignored by both the count and the
// scan.
const char* const kUpdateFlagNames[] = {"update-qorlibs",     "update-tables",       "update-actionsets",
                                        "update-datasources", "update-perm-qorlibs", "update-perm-actions",
                                        "update-perm-bwlists", "update-perm-admins"};
constexpr int32_t kUpdateFlagCount = 8;

// The log message at the cursor, or null past the last.
const QORLogMessageRecord* currentMessage(const QORResponse* response, const QORDecodedResponse* decoded) {
    const int32_t at = response->messageCursor;
    // Nothing resets the cursor, so once it passes the last message every later read gives null.
    if (at < 0 || at >= decoded->logMessageCount || decoded->logMessages == nullptr) return nullptr;
    return decoded->logMessages[at];
}

}  // namespace

uint32_t QORResponse_getNMessages(QORResponse* response) {
    if (response == nullptr) return 0;
    // No attachment is taken here; decodedOrReport attaches only when it has to report a missing
    // record.
    const QORDecodedResponse* decoded = decodedOrReport(response);
    return decoded == nullptr ? 0 : static_cast<uint32_t>(decoded->logMessageCount);
}

const char* QORResponse_getNextMessage(QORResponse* response) {
    if (response == nullptr) return nullptr;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    if (decoded == nullptr) return nullptr;
    const QORLogMessageRecord* message = currentMessage(response, decoded);
    if (message == nullptr) return nullptr;
    // The cursor moves only when a message is returned, so it never runs more than one past the
    // last.
    ++response->messageCursor;
    return message->text;
}

const char* QORResponse_getMessageLevel(QORResponse* response) {
    if (response == nullptr) return nullptr;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    if (decoded == nullptr) return nullptr;
    // This reads the cursor without moving it, so after getNextMessage it gives the level of the
    // next message, not of the one just returned.
    const QORLogMessageRecord* message = currentMessage(response, decoded);
    if (message == nullptr || message->level < 0 || message->level >= kLevelCount) return nullptr;
    return kLevelNames[message->level];
}

uint32_t QORResponse_getNUpdateFlags(QORResponse* response) {
    if (response == nullptr) return 0;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    if (decoded == nullptr) return 0;
    uint32_t count = 0;
    // Counts the set bits among the low eight: flags 0b101 give 2.
    for (int32_t bit = 0; bit < kUpdateFlagCount; ++bit) count += (decoded->updateFlags >> bit) & 1;
    return count;
}

const char* QORResponse_getNextUpdateFlag(QORResponse* response) {
    if (response == nullptr) return nullptr;
    const QORDecodedResponse* decoded = decodedOrReport(response);
    // With no bits set the cursor is never consulted.
    if (decoded == nullptr || decoded->updateFlags == 0) return nullptr;
    // The scan resumes at the cursor; a cursor outside 0..7 yields null at once.
    for (int32_t bit = response->updateFlagCursor; bit >= 0 && bit < kUpdateFlagCount; ++bit) {
        if (((decoded->updateFlags >> bit) & 1) != 0) {
            // Storing bit + 1 skips the flag just returned. With flags 0b101 the first call
            // returns "update-qorlibs" with cursor 1, the second returns "update-actionsets" with
            // cursor 3, and the third returns null.
            response->updateFlagCursor = bit + 1;
            return kUpdateFlagNames[bit];
        }
    }
    return nullptr;
}
