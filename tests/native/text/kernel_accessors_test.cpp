/*
 * Checks the kernel accessors: parseIntWithDefaultLocale, which needs the table's nls service and
 * releases the default locale after every parse; the transcoder getters; and waitForAnyHandle.
 * That last one chooses between a given service, the kernel's lookup and the table's default
 * service. Each test builds its own StandInKernel and expects kernelTable to be null outside it.
 */
#include <gtest/gtest.h>

#include "kernel/text/text_wide.h"
#include "stand_in_kernel.h"

namespace {

TEST(ParseIntWithDefaultLocale, NeedsTheNlsService) {
    int32_t value = 5;
    uint64_t consumed = 5;
    // With no kernel, and again with a kernel whose nls slot is cleared, the call gives ZR_NO_NLS
    // and leaves value as it was.
    ASSERT_EQ(kernelTable, nullptr);
    EXPECT_EQ(parseIntWithDefaultLocale(u"12", 2, 0, &consumed, &value), ZR_NO_NLS);
    StandInKernel kernel;
    kernel.table.nls = nullptr;
    EXPECT_EQ(parseIntWithDefaultLocale(u"12", 2, 0, &consumed, &value), ZR_NO_NLS);
    EXPECT_EQ(value, 5);
}

TEST(ParseIntWithDefaultLocale, ParsesWithTheDefaultLocaleAndReleasesIt) {
    StandInKernel kernel;
    StandInLocale& locale = kernel.defaultLocale;
    locale.parsedValue = 1234;
    locale.parsedUnits = 4;
    const char16_t* text = u"1234x";
    int32_t value = 0;
    uint64_t consumed = 0;

    EXPECT_EQ(parseIntWithDefaultLocale(text, 5, 0, &consumed, &value), ZR_OK);
    EXPECT_EQ(locale.lenientCalls, 1);   // flag 0: entry 50
    EXPECT_EQ(locale.strictCalls, 0);
    EXPECT_EQ(locale.text, text);
    EXPECT_EQ(locale.length, 5u);
    EXPECT_EQ(locale.flags, 0u);
    EXPECT_EQ(locale.valueOut, &value);
    EXPECT_EQ(locale.countOut, &consumed);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(locale.releases, 1);

    // The locale's failure status is handed back unchanged.
    locale.status = ZR_BAD_INPUT;
    EXPECT_EQ(parseIntWithDefaultLocale(text, 5, 1, &consumed, &value), ZR_BAD_INPUT);
    EXPECT_EQ(locale.strictCalls, 1);    // nonzero flag: entry 49
    EXPECT_EQ(locale.releases, 2);       // released on failure too
}

TEST(Transcoders, ComeFromTheTranscoderService) {
    StandInKernel kernel;
    EXPECT_EQ(getNarrowTranscoder(&kernel.table), &kernel.narrow);
    EXPECT_EQ(getWideTranscoder(&kernel.table), &kernel.wide);
}

TEST(WaitForAnyHandle, HandsEverythingToAGivenService) {
    StandInKernel kernel;
    StandInWaitService service;
    service.status = ZR_WAIT_TIMEOUT;
    ZREvent* events[2] = {};
    // A service given directly gets every argument as is, and the kernel's lookup is not used.
    EXPECT_EQ(waitForAnyHandle(&service, 2, events, 0, 1, 250), ZR_WAIT_TIMEOUT);
    EXPECT_EQ(service.calls, 1);
    EXPECT_EQ(service.count, 2);
    EXPECT_EQ(service.handles, events);
    EXPECT_EQ(service.reserved, 0);
    EXPECT_EQ(service.flags, 1);
    EXPECT_EQ(service.timeoutMs, 250);
    EXPECT_EQ(kernel.lookups, 0);
}

TEST(WaitForAnyHandle, LooksUpTheKernelsServiceForNullOrTheTable) {
    StandInKernel kernel;
    StandInWaitService found;
    kernel.serviceLookup = &found;
    ZREvent* events[3] = {};

    // A null service, like the table itself below, means the service is looked up with the same
    // count, handles and reserved value, then waited on.
    EXPECT_EQ(waitForAnyHandle(nullptr, 3, events, 0, 0, -1), ZR_OK);
    EXPECT_EQ(kernel.lookups, 1);
    EXPECT_EQ(kernel.lookupCount, 3);
    EXPECT_EQ(kernel.lookupHandles, events);
    EXPECT_EQ(kernel.lookupReserved, 0);
    EXPECT_EQ(found.calls, 1);
    EXPECT_EQ(found.timeoutMs, -1);

    EXPECT_EQ(waitForAnyHandle(&kernel.table, 3, events, 0, 0, 10), ZR_OK);
    EXPECT_EQ(kernel.lookups, 2);
    EXPECT_EQ(found.calls, 2);
}

TEST(WaitForAnyHandle, FallsBackToTheDefaultServiceAndFailsWithoutOne) {
    StandInKernel kernel;
    StandInWaitService fallback;
    fallback.status = 0x803fc0ff;
    ZREvent* events[1] = {};

    // Without a defaultService on the table the call gives ZR_NO_SERVICE; once one is set, its
    // status comes back as is.
    EXPECT_EQ(waitForAnyHandle(nullptr, 1, events, 0, 0, 5), ZR_NO_SERVICE);

    kernel.table.defaultService = &fallback;
    EXPECT_EQ(waitForAnyHandle(nullptr, 1, events, 0, 0, 5), 0x803fc0ffu);
    EXPECT_EQ(fallback.calls, 1);
    EXPECT_EQ(fallback.count, 1);
}

TEST(WaitForAnyHandle, WithoutAKernelThereIsNoServiceToAsk) {
    ASSERT_EQ(kernelTable, nullptr);
    ZREvent* events[1] = {};
    // No kernel table at all also gives ZR_NO_SERVICE.
    EXPECT_EQ(waitForAnyHandle(nullptr, 1, events, 0, 0, 5), ZR_NO_SERVICE);
}

}  // namespace
