/*
 * Packs the client's IdentExchange from the connect options into a SecretBytes, and turns the
 * server's IdentExchange into a status. On acceptance it also yields the session and user name.
 */
#include "devkernel/transport/login.h"

#include <cstring>

#include "devkernel/transport/status.h"
#include "devkernel/transport/wire_depth.h"
#include "devkernel/transport/wire_enum.h"
#include "qor.pb-c.h"

namespace zrdev {

ZRStatus packLogin(const QORConnectOptions& options, SecretBytes& payload) {
    Qor__IdentExchange ident;
    qor__ident_exchange__init(&ident);
    SecretBytes token;
    // A null array or a count of zero falls through to user and password.
    bool authinfo = options.authinfo != nullptr && options.authinfoCount > 0;
    if (authinfo) {
        for (uint32_t i = 0; i < options.authinfoCount; ++i) {
            // A single null entry rejects the whole login before anything is packed.
            if (options.authinfo[i] == nullptr) return ZR_BAD_INPUT;
            // Each entry keeps its terminating NUL, so "ab" and "c" give the 5 bytes ab\0c\0.
            token.append(options.authinfo[i], std::strlen(options.authinfo[i]) + 1);
        }
        ident.type = QOR__IDENT_PROV_TYPE__IdentTokenQOR;
        ident.has_token = 1;
        // ident points into token, which lives until the function returns, after the pack.
        ident.token.data = token.data();
        ident.token.len = token.size();
    } else if (options.username != nullptr || options.password != nullptr) {
        ident.type = QOR__IDENT_PROV_TYPE__IdentUserPass;
        ident.password = const_cast<char*>(options.password);
    } else {
        ident.type = QOR__IDENT_PROV_TYPE__IdentAnonymous;
    }
    ident.has_type = 1;
    // The user id is set for every type, and stays null when none is given.
    ident.userid = const_cast<char*>(options.username);
    ident.locale = const_cast<char*>(options.locale);
    ident.uuid = const_cast<char*>(options.session);
    if (options.nworkers != 0) {
        ident.has_number_of_nodes = 1;
        ident.number_of_nodes = options.nworkers;
    }
    payload.resize(qor__ident_exchange__get_packed_size(&ident));
    qor__ident_exchange__pack(&ident, payload.data());
    return ZR_OK;
}

ZRStatus readLoginAnswer(const uint8_t* payload, size_t length, LoginAnswer* answer) {
    // The nesting depth is checked before protobuf-c unpacks anything.
    if (!nestingIsWithinLimit(&qor__ident_exchange__descriptor, payload, length)) return ZRPOB_UNDECODABLE;
    Qor__IdentExchange* ident = qor__ident_exchange__unpack(nullptr, length, payload);
    if (ident == nullptr) return ZRPOB_UNDECODABLE;
    ZRStatus status = ZR_OK;
    const Qor__Disposition* disposition = ident->disposition;
    // An answer without a disposition counts as a refusal.
    if (disposition == nullptr) {
        status = ZRPOB_LOGIN_REFUSED;
    } else if (disposition->has_severity && wireEnumCode(disposition->severity) != QOR__DISPOSITION__SEVERITY__NORMAL) {
        bool localeRefused = disposition->has_status_code &&
                             static_cast<uint32_t>(disposition->status_code) == ZR_LOCALE_REFUSED;
        status = localeRefused ? ZRStatus{ZR_LOCALE_REFUSED} : ZRStatus{ZRPOB_LOGIN_REFUSED};
    } else {
        // The strings are copied out before free_unpacked releases ident; answer is written only
        // on acceptance.
        answer->session = ident->uuid != nullptr ? ident->uuid : "";
        answer->username = ident->username != nullptr ? ident->username : "";
    }
    qor__ident_exchange__free_unpacked(ident, nullptr);
    return status;
}

}  // namespace zrdev
