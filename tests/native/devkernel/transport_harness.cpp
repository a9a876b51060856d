/*
 * Sets up a client transport of the development kernel for tests and connects it to a local
 * server. The constructor boots the kernel, loads the "zrpob" extension and makes one transport
 * and one pool; the destructor releases them in the reverse order, and connect turns a
 * LoginRequest into connect options for the single host 127.0.0.1.
 */
#include "transport_harness.h"

#include <gtest/gtest.h>

#include "kernel_loader.h"

namespace devkernel_test {

TransportHarness::TransportHarness() {
    kernel = bootKernel();
    extension = reinterpret_cast<ZRPobExtension*>(kernel->loadExtension(kernel, u"zrpob", 5, nullptr));
    // On a failed load the test is marked failed and transport and pool stay null, which the
    // destructor's null checks allow for.
    if (extension == nullptr) {
        ADD_FAILURE() << "zrpob does not load";
        return;
    }
    ZRPoolDescriptor descriptor{};
    transport = extension->createConnection(extension, &descriptor, nullptr, "mivo");
    pool = kernel->createPool(kernel, &descriptor, nullptr, "transport test pool");
    if (transport == nullptr || pool == nullptr) ADD_FAILURE() << "no transport or pool";
}

TransportHarness::~TransportHarness() {
    if (pool != nullptr) pool->destroy(pool);
    if (transport != nullptr) transport->release(transport);
    if (extension != nullptr) extension->release(extension);
}

ZRStatus TransportHarness::connect(uint32_t port, const LoginRequest& login) {
    const char* hosts[] = {"127.0.0.1"};
    QORConnectOptions options{};
    options.hosts = hosts;
    options.hostCount = 1;
    options.username = login.user;
    // A password goes out only when there are no authinfo entries, and the entries go out only
    // when there are some; the options point into login, so it must live until connect returns.
    options.password = login.authinfo.empty() ? login.password : nullptr;
    options.port = port;
    options.session = login.session;
    options.locale = login.locale;
    options.nworkers = login.nworkers;
    options.authinfo = login.authinfo.empty() ? nullptr : const_cast<const char**>(login.authinfo.data());
    options.authinfoCount = static_cast<uint32_t>(login.authinfo.size());
    return transport->connect(transport, &options);
}

}  // namespace devkernel_test
