// Fuzz target "payload": the payload of a frame as the transport decodes it
// into the client's records: the transport's decodeResponse and
// decodeRequest (the steps readReply and receiveWithCallback take), the
// final-response test of receiveWithCallback, and receive's own test for the
// last reply of an action.  Every record is then read as the client reads
// it, tables through the table reader.
//
// Input: the payload, decoded both as a packed qor.Response and as a packed
// qor.Request.
#include "client/src/connection_internal.h"
#include "devkernel/transport/codec.h"
#include "devkernel/transport/status.h"
#include "record_walk.h"

namespace {

bool isDecodingStatus(ZRStatus status) {
    return status == ZR_OK || status == zrdev::ZRPOB_UNDECODABLE || status == ZR_NO_MEMORY;
}

void readResponse(const QORDecodedResponse& response) {
    if (const QORDispositionRecord* disposition = response.disposition) {
        fuzz::touchText(disposition->formattedStatus);
        fuzz::touchText(disposition->debugInfo);
    }
    fuzz::require(response.resultCount >= 0 && response.logMessageCount >= 0, "counts of results and logs");
    fuzz::readValues(response.results, response.resultCount);
    fuzz::require(response.logMessageCount == 0 || response.logMessages != nullptr, "logs behind their count");
    for (int64_t i = 0; i < response.logMessageCount; ++i) {
        fuzz::require(response.logMessages[i] != nullptr, "a log record behind its pointer");
        fuzz::touchText(response.logMessages[i]->text);
    }
    if (response.performance != nullptr) fuzz::touch(response.performance, sizeof *response.performance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZRPobConnection* transport = fuzz::transport();
    ZRPool* pool = fuzz::pool();

    QORDecodedResponse* response = nullptr;
    ZRStatus status = transport->decodeResponse(transport, pool, data, size, &response);
    fuzz::require(isDecodingStatus(status), "decodeResponse gives a decoding status");
    const bool final = zrdev::isFinalResponse(data, size);
    ZRPobMessage received{};
    received.data = data;
    received.length = size;
    received.type = ZRPOB_TYPE_RESPONSE;
    const bool lastForReceive = qorclient::responseCarriesDisposition(&received);
    if (status == ZR_OK) {
        fuzz::require(response != nullptr, "a decoded response");
        fuzz::require(final == (response->disposition != nullptr), "final exactly when there is a disposition");
        fuzz::require(lastForReceive == final, "receive tells the last reply as the decode does");
        readResponse(*response);
    }

    QORDecodedRequest* request = nullptr;
    status = transport->decodeRequest(transport, pool, data, size, &request);
    fuzz::require(isDecodingStatus(status), "decodeRequest gives a decoding status");
    if (status == ZR_OK) {
        fuzz::require(request != nullptr, "a decoded request");
        fuzz::touchText(request->actionName);
        fuzz::require(request->parameterCount >= 0, "a count of parameters");
        fuzz::readValues(request->parameters, request->parameterCount);
    }
    pool->reset(pool);
    return 0;
}
