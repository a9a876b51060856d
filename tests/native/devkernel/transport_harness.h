// A client transport of the development kernel as a connection uses it:
// the "zrpob" extension loaded through the kernel table, one transport made
// with slot 9, and a pool for what it hands back.
#pragma once

#include <string>
#include <vector>

#include "kernel/zr_abi.h"

namespace devkernel_test {

struct LoginRequest {
    const char* user = "tester";
    const char* password = "secret";
    const char* locale = nullptr;
    const char* session = nullptr;
    int64_t nworkers = 0;
    std::vector<const char*> authinfo;
};

class TransportHarness {
public:
    TransportHarness();
    ~TransportHarness();
    TransportHarness(const TransportHarness&) = delete;
    TransportHarness& operator=(const TransportHarness&) = delete;

    ZRStatus connect(uint32_t port, const LoginRequest& login = {});

    ZRHndl* kernel = nullptr;
    ZRPobExtension* extension = nullptr;
    ZRPobConnection* transport = nullptr;
    ZRPool* pool = nullptr;
};

}  // namespace devkernel_test
