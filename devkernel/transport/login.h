// The login of the Qor protocol: the client's qor.IdentExchange and the
// reading of the server's answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devkernel/memory/secret_memory.h"
#include "kernel/zr_abi.h"

namespace zrdev {

// The packed login: authinfo entries (each followed by a NUL in `token`)
// when the options carry any, else user and password, else an anonymous
// login; with the locale, the session asked for and the number of workers.
// The payload holds the password or the entries, so it is a SecretBytes.
ZRStatus packLogin(const QORConnectOptions& options, SecretBytes& payload);

struct LoginAnswer {
    std::string session;
    std::string username;
};

// 0 with the session and user name for an accepted login; ZR_LOCALE_REFUSED
// when the server refused the locale, ZRPOB_LOGIN_REFUSED for any other
// refusal, ZRPOB_UNDECODABLE for a payload that is no IdentExchange.
ZRStatus readLoginAnswer(const uint8_t* payload, size_t length, LoginAnswer* answer);

}  // namespace zrdev
