// Fuzz target "direct_read": the transport's direct read of a response or
// request (devkernel/transport/wire_records.h) against its general path, which
// reads the same bytes through protobuf-c's messages.  What the transport
// gives the client must be the same whichever path took the bytes:
//   - bytes the general path refuses, the direct read leaves to it;
//   - records the direct read makes are, member by member, the records the
//     general path makes (record_comparison.h: every member of every record,
//     texts and blobs by content, nested lists and stored tables too);
//   - the decode the transport runs (direct read, else general path) gives
//     the general path's status and records;
//   - the test for the last reply of an action agrees with the records.
// Any difference aborts the run with the first member that differs.
//
// Input: the payload, read both as a packed qor.Response and as a packed
// qor.Request.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devkernel/memory/pools.h"
#include "devkernel/transport/codec.h"
#include "devkernel/transport/status.h"
#include "devkernel/transport/wire_records.h"
#include "record_comparison.h"
#include "record_walk.h"

namespace {

// A pool for each reading, made once, so that the records of all three
// live side by side.
struct Pools {
    ZRPool* direct = zrdev::createPool(nullptr, nullptr, nullptr, "direct read");
    ZRPool* general = zrdev::createPool(nullptr, nullptr, nullptr, "general path");
    ZRPool* transport = zrdev::createPool(nullptr, nullptr, nullptr, "transport's decode");

    void reset() {
        direct->reset(direct);
        general->reset(general);
        transport->reset(transport);
    }
};

Pools& pools() {
    static Pools made;
    return made;
}

void requireSame(const std::string& difference, const char* what) {
    if (!difference.empty()) {
        std::fprintf(stderr, "%s: %s\n", what, difference.c_str());
        std::abort();
    }
}

void checkResponse(const uint8_t* data, size_t size) {
    Pools& p = pools();
    QORDecodedResponse* direct = nullptr;
    QORDecodedResponse* general = nullptr;
    QORDecodedResponse* decoded = nullptr;
    zrdev::WireRead read = zrdev::readResponseRecords(p.direct, data, size, &direct);
    ZRStatus status = zrdev::unpackResponseThroughMessages(p.general, data, size, &general);
    ZRStatus decodedStatus = zrdev::unpackResponse(p.transport, data, size, &decoded);
    fuzz::require(read != zrdev::WireRead::noMemory, "the direct read has the memory it asks for");
    fuzz::require(status == ZR_OK || status == zrdev::ZRPOB_UNDECODABLE, "the general path decodes or refuses");
    fuzz::require(status == ZR_OK || read == zrdev::WireRead::general,
                  "what the general path refuses the direct read leaves to it");
    fuzz::require(decodedStatus == status, "the transport's decode gives the general path's status");

    bool final = false;
    fuzz::require(zrdev::responseHasDisposition(data, size, &final) == read,
                  "the test for a disposition takes the bytes the direct read takes");
    bool finalGenerally = status == ZR_OK && general->disposition != nullptr;
    fuzz::require(zrdev::isFinalResponse(data, size) == finalGenerally, "the last reply is the one with a disposition");
    if (read == zrdev::WireRead::done) {
        fuzz::require(final == finalGenerally, "the direct test for a disposition agrees with the records");
        requireSame(records::firstDifference(direct, general), "the direct read differs from the general path");
    }
    if (status == ZR_OK) {
        requireSame(records::firstDifference(decoded, general), "the transport's decode differs from the general path");
    }
}

void checkRequest(const uint8_t* data, size_t size) {
    Pools& p = pools();
    QORDecodedRequest* direct = nullptr;
    QORDecodedRequest* general = nullptr;
    QORDecodedRequest* decoded = nullptr;
    zrdev::WireRead read = zrdev::readRequestRecords(p.direct, data, size, &direct);
    ZRStatus status = zrdev::unpackRequestThroughMessages(p.general, data, size, &general);
    ZRStatus decodedStatus = zrdev::unpackRequest(p.transport, data, size, &decoded);
    fuzz::require(read != zrdev::WireRead::noMemory, "the direct read has the memory it asks for");
    fuzz::require(status == ZR_OK || status == zrdev::ZRPOB_UNDECODABLE, "the general path decodes or refuses");
    fuzz::require(status == ZR_OK || read == zrdev::WireRead::general,
                  "what the general path refuses the direct read leaves to it");
    fuzz::require(decodedStatus == status, "the transport's decode gives the general path's status");
    if (read == zrdev::WireRead::done) {
        requireSame(records::firstDifference(direct, general), "the direct read differs from the general path");
    }
    if (status == ZR_OK) {
        requireSame(records::firstDifference(decoded, general), "the transport's decode differs from the general path");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkResponse(data, size);
    checkRequest(data, size);
    pools().reset();
    return 0;
}
