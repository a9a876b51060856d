// Fuzz target "login": the server's answer to the login, as the transport
// reads it while it connects (readLoginAnswer on the payload of the answer's
// frame).
//
// Input: the payload, a packed qor.IdentExchange.
#include "devkernel/transport/login.h"
#include "devkernel/transport/status.h"
#include "record_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zrdev::LoginAnswer answer;
    const ZRStatus status = zrdev::readLoginAnswer(data, size, &answer);
    fuzz::require(status == ZR_OK || status == ZR_LOCALE_REFUSED || status == zrdev::ZRPOB_LOGIN_REFUSED ||
                      status == zrdev::ZRPOB_UNDECODABLE,
                  "the login answer gives one of its statuses");
    fuzz::touchText(answer.session.c_str());
    fuzz::touchText(answer.username.c_str());
    return 0;
}
