// The answer that receive gives to a data request nobody asked to see, over
// the development kernel: when its empty data buffer cannot be made, and
// when the peer has gone, which no round trip with a server can arrange at
// will for the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/src/connection_internal.h"
#include "client/src/status.h"
#include "kernel/bridge/boot_handle.h"
#include "kernel/kernel_table.h"
#include "qor/connection.h"

namespace {

// Holds the handle getZRHandle returns, so createPoolButNoDataBuffer can forward to the unaltered
// createPool after SetUp has pointed kernelTable at a copy.
ZRHndl* realKernel = nullptr;

// The kernel's own pools, but none for a data buffer.
ZRPool* createPoolButNoDataBuffer(ZRHndl*, const ZRPoolDescriptor* descriptor, ZRJournal* parent, const char* name) {
    // Only a pool named exactly "QORDataBuffer pool" fails; a null name or any other name goes to
    // the real kernel, so every other pool the code under test asks for is still created.
    if (name != nullptr && std::strcmp(name, "QORDataBuffer pool") == 0) return nullptr;
    return realKernel->createPool(realKernel, descriptor, parent, name);
}

// These are the isConnected hooks for the transport: linked reports a live peer with 1 and gone
// reports a departed one with 0, and each case picks one.
int32_t linked(ZRPobConnection*) { return 1; }
int32_t gone(ZRPobConnection*) { return 0; }

// Each row describes one failure: name becomes the instance suffix, the two flags choose which
// hooks are set, and status and text are what answerDataRequest must return and leave in
// errorText.
struct AnswerCase {
    const char* name;
    bool bufferPoolFails;
    bool peerGone;
    ZRStatus status;
    const char* text;
};

class DataRequestAnswer : public testing::TestWithParam<AnswerCase> {
protected:
    // SetUp copies the real table into kernel_ and points the global kernelTable at that copy, so
    // a test can swap single entries without touching the shared table; TearDown puts back the
    // saved pointer.
    void SetUp() override {
        setenv("ZRPATH", DEVKERNEL_DIR, 1);
        realKernel = getZRHandle();
        ASSERT_NE(realKernel, nullptr);
        kernel_ = *realKernel;
        saved_ = kernelTable;
        kernelTable = &kernel_;
        // A nonzero result from attachThread counts as attached here, and thread_ also tells
        // TearDown whether to detach.
        thread_ = kernel_.attachThread(&kernel_, &context_, 0, "mivo thread") != 0;
        ASSERT_TRUE(thread_);
        ZRJournalDescriptor descriptor{};
        // The default locale goes into the journal descriptor and is also kept by the connection,
        // and TearDown releases it through the connection.
        connection_.locale = descriptor.locale = kernel_.nls->getDefaultLocale(kernel_.nls);
        connection_.journal = kernel_.createJournal(&kernel_, &descriptor, nullptr, "QORConnection");
        connection_.kernel = &kernel_;
        connection_.transport = &transport_;
        connection_.typeTag = "connection";
    }
    // This runs even after a fatal assertion in SetUp, which is why each release is guarded by a
    // null check or by thread_.
    void TearDown() override {
        if (connection_.journal != nullptr) connection_.journal->release(connection_.journal);
        if (connection_.locale != nullptr) connection_.locale->release(connection_.locale);
        if (thread_) kernel_.detachThread(&kernel_, &context_);
        kernelTable = saved_;
    }

    ZRHndl kernel_{};
    ZRHndl* saved_ = nullptr;
    ZRThreadContext context_{};
    bool thread_ = false;
    ZRPobConnection transport_{};
    QORConnection connection_{};
};

TEST_P(DataRequestAnswer, FailsWithItsOwnCodeAndText) {
    const AnswerCase& c = GetParam();
    // createPool is swapped only after SetUp, so only pools created inside answerDataRequest can
    // fail.
    if (c.bufferPoolFails) kernel_.createPool = createPoolButNoDataBuffer;
    transport_.isConnected = c.peerGone ? gone : linked;
    EXPECT_EQ(qorclient::answerDataRequest(&connection_), c.status);
    EXPECT_EQ(std::string(connection_.errorText), c.text);
}

// The no_buffer_and_peer_gone row requires the allocation failure to be reported ahead of the
// departed peer. The lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Failures, DataRequestAnswer,
    testing::Values(AnswerCase{"no_buffer", true, false, QOR_E_ALLOC_NAMED,
                               "Could not allocate memory for QORDataBuffer."},
                    AnswerCase{"no_buffer_and_peer_gone", true, true, QOR_E_ALLOC_NAMED,
                               "Could not allocate memory for QORDataBuffer."},
                    AnswerCase{"peer_gone", false, true, QOR_E_SEND_DATA, "Could not send the data answer."}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
