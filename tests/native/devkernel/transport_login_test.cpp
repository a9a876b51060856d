// The transport's connect: the login it sends and how it reads the answer.
#include <gtest/gtest.h>

#include <string>

#include "devkernel/transport/status.h"
#include "fake_qor_peer.h"
#include "transport_harness.h"
#include "wire_bytes.h"

using namespace devkernel_test;

TEST(TransportLogin, UserPasswordLoginCarriesEverythingAndKeepsTheAnswer) {
    LoginSeen seen;
    FakeQorPeer peer([&](PeerSocket& socket) { answerLogin(socket, &seen, "sess-42", "Tester Name"); });
    TransportHarness harness;
    LoginRequest login;
    login.locale = "de_DE";
    login.session = "asked-session";
    login.nworkers = 7;
    ASSERT_EQ(harness.connect(peer.port(), login), ZR_OK);
    peer.finish();
    EXPECT_EQ(seen.type, QOR__IDENT_PROV_TYPE__IdentUserPass);
    EXPECT_EQ(seen.userid, "tester");
    EXPECT_EQ(seen.password, "secret");
    EXPECT_EQ(seen.locale, "de_DE");
    EXPECT_EQ(seen.uuid, "asked-session");
    EXPECT_TRUE(seen.hasNodes);
    // nworkers 7 travels as the node count; with the default of 0, the next test sees no node
    // field at all.
    EXPECT_EQ(seen.nodes, 7);
    EXPECT_TRUE(seen.token.empty());
    // Session and user name come from the server's answer, not from the request: "asked-session"
    // and "tester" were sent, and "sess-42" and "Tester Name" are kept.
    EXPECT_STREQ(harness.transport->getSession(harness.transport), "sess-42");
    EXPECT_STREQ(harness.transport->getUsername(harness.transport), "Tester Name");
}

TEST(TransportLogin, AuthinfoEntriesTravelInTheTokenEachEndedByNul) {
    LoginSeen seen;
    FakeQorPeer peer([&](PeerSocket& socket) { answerLogin(socket, &seen); });
    TransportHarness harness;
    LoginRequest login;
    login.authinfo = {"user=tester", "password=secret", "realm=x"};
    ASSERT_EQ(harness.connect(peer.port(), login), ZR_OK);
    peer.finish();
    EXPECT_EQ(seen.type, QOR__IDENT_PROV_TYPE__IdentTokenQOR);
    // With authinfo present the harness passes no password, and none reaches the server.
    EXPECT_FALSE(seen.hasPassword);
    // Built with an explicit length so the NULs stay in: 11 + 1, 15 + 1 and 7 + 1 bytes make 36.
    std::string expected("user=tester\0password=secret\0realm=x\0", 36);
    EXPECT_EQ(std::string(seen.token.begin(), seen.token.end()), expected);
    EXPECT_FALSE(seen.hasNodes);
}

TEST(TransportLogin, WithoutUserOrPasswordTheLoginIsAnonymous) {
    LoginSeen seen;
    FakeQorPeer peer([&](PeerSocket& socket) { answerLogin(socket, &seen, "s", ""); });
    TransportHarness harness;
    LoginRequest login;
    // A null user and password select the anonymous login; the empty name in the answer comes back
    // as an empty user name.
    login.user = nullptr;
    login.password = nullptr;
    ASSERT_EQ(harness.connect(peer.port(), login), ZR_OK);
    peer.finish();
    EXPECT_EQ(seen.type, QOR__IDENT_PROV_TYPE__IdentAnonymous);
    EXPECT_STREQ(harness.transport->getUsername(harness.transport), "");
}

struct LoginFailure {
    const char* name;
    FakeQorPeer::Script script;
    ZRStatus expected;
};

class TransportLoginFailure : public testing::TestWithParam<LoginFailure> {};

// Each scripted server answer must both give its status and leave the transport disconnected.
TEST_P(TransportLoginFailure, GivesItsStatusAndLeavesTheTransportDisconnected) {
    FakeQorPeer peer(GetParam().script);
    TransportHarness harness;
    EXPECT_EQ(harness.connect(peer.port()), GetParam().expected);
    EXPECT_EQ(harness.transport->isConnected(harness.transport), 0);
    peer.finish();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TransportLoginFailure,
    testing::Values(
        LoginFailure{"LocaleRefused",
                     [](PeerSocket& s) {
                         // An exception refusal carries ZR_LOCALE_REFUSED as its number, and
                         // connect returns that status as it is.
                         refuseLogin(s, QOR__DISPOSITION__REASON__EXCEPTION, static_cast<int32_t>(ZR_LOCALE_REFUSED));
                     },
                     ZR_LOCALE_REFUSED},
        LoginFailure{"AuthenticationRefused",
                     [](PeerSocket& s) { refuseLogin(s, QOR__DISPOSITION__REASON__AUTHENTICATION, 0); },
                     zrdev::ZRPOB_LOGIN_REFUSED},
        LoginFailure{"AnswerOfAnotherType",
                     [](PeerSocket& s) {
                         // Reading the login frame first puts the reply after the request, so the
                         // failure lies in the answer itself.
                         RawFrame login;
                         s.readFrame(&login);
                         // A frame of type 3 instead of 1 fails as a bad frame, while the next
                         // case keeps type 1 and fails only in decoding.
                         s.sendFrame(3, 2, {});
                     },
                     zrdev::ZRPOB_BAD_FRAME},
        LoginFailure{"AnswerThatIsNoIdentExchange",
                     [](PeerSocket& s) {
                         RawFrame login;
                         s.readFrame(&login);
                         s.sendFrame(1, 1, {0xff, 0xff, 0xff});
                     },
                     zrdev::ZRPOB_UNDECODABLE},
        LoginFailure{"AnswerOfASeverityTheSchemaDoesNotName",
                     [](PeerSocket& s) {
                         RawFrame login;
                         s.readFrame(&login);
                         // The nested number is all ones, a severity value the answer can carry
                         // but the schema does not name, so the login is refused rather than
                         // undecodable.
                         const std::string answer = bytesField(1, numberField(1, ~uint64_t{0}));
                         s.sendFrame(1, 1, std::vector<uint8_t>(answer.begin(), answer.end()));
                     },
                     zrdev::ZRPOB_LOGIN_REFUSED},
        LoginFailure{"AnswerWithoutDisposition",
                     [](PeerSocket& s) {
                         RawFrame login;
                         s.readFrame(&login);
                         // An empty answer decodes, but without a disposition it counts as
                         // refused.
                         s.sendFrame(1, 1, {});
                     },
                     zrdev::ZRPOB_LOGIN_REFUSED},
        LoginFailure{"ServerClosesWithoutAnswer",
                     [](PeerSocket& s) {
                         // Reads the login and returns without answering, which connect reports as
                         // the peer closing.
                         RawFrame login;
                         s.readFrame(&login);
                     },
                     zrdev::ZRPOB_PEER_CLOSED}),
    [](const testing::TestParamInfo<LoginFailure>& info) { return info.param.name; });

TEST(TransportLogin, AClosedPortGivesNoServer) {
    TransportHarness harness;
    // Nothing listens on closedPort, so no host accepts and connect reports NO_SERVER.
    EXPECT_EQ(harness.connect(closedPort()), zrdev::ZRPOB_NO_SERVER);
    EXPECT_EQ(harness.transport->isConnected(harness.transport), 0);
}

TEST(TransportLogin, HostsAreTriedInOrderPastThoseThatCannotBeReached) {
    bool loggedIn = false;
    FakeQorPeer peer([&](PeerSocket& socket) { loggedIn = answerLogin(socket, nullptr); });
    TransportHarness harness;
    // Empty names are passed over; the broadcast address refuses a stream
    // connection at once, without a lookup and without sending anything.
    const char* hosts[] = {"", "255.255.255.255", "127.0.0.1"};
    QORConnectOptions options{};
    options.hosts = hosts;
    options.hostCount = 3;
    options.username = "tester";
    options.password = "secret";
    options.port = peer.port();
    EXPECT_EQ(harness.transport->connect(harness.transport, &options), ZR_OK);
    peer.finish();
    // loggedIn shows that the third host was reached after the first two failed.
    EXPECT_TRUE(loggedIn);
}

TEST(TransportLogin, DisconnectEndsTheConnectionAndMayBeRepeated) {
    bool closed = false;
    FakeQorPeer peer([&](PeerSocket& socket) {
        answerLogin(socket, nullptr);
        closed = socket.clientClosed();
    });
    TransportHarness harness;
    ASSERT_EQ(harness.connect(peer.port()), ZR_OK);
    EXPECT_NE(harness.transport->isConnected(harness.transport), 0);
    EXPECT_EQ(harness.transport->disconnect(harness.transport), ZR_OK);
    EXPECT_EQ(harness.transport->isConnected(harness.transport), 0);
    // A second disconnect on an ended connection still returns OK.
    EXPECT_EQ(harness.transport->disconnect(harness.transport), ZR_OK);
    peer.finish();
    // closed shows that the peer saw the client end the connection.
    EXPECT_TRUE(closed);
    // The names of the session stay readable after the end.
    EXPECT_STREQ(harness.transport->getSession(harness.transport), "session-1");
}
