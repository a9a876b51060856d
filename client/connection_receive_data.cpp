// The answer to a data request that the caller did not ask to see: no
// records and the disposition that ends the data.
#include "client/qor_status.h"
#include "message_parts.h"
#include "object_frame.h"

namespace {

constexpr int32_t kSendAsDataAnswer = 4;

}  // namespace

ZRStatus answerDataRequest(QORConnection* connection) {
    ZRPobConnection* transport = connection->transport;
    // An answer that cannot go out is reported as such, whatever the cause.
    if (transport == nullptr || transport->isConnected(transport) == 0) {
        reportStatus(connection, QOR_E_SEND_DATA);
        return QOR_E_SEND_DATA;
    }
    // A disposition of severity 0 and reason 0 tells the server that no
    // more data follows.
    QORDispositionRecord endOfData{};
    QORDecodedResponse answer{};
    answer.disposition = &endOfData;
    if (transport->sendData(transport, &answer, kSendAsDataAnswer, 0) != 0) {
        reportStatus(connection, QOR_E_SEND_DATA);
        return QOR_E_SEND_DATA;
    }
    return 0;
}
