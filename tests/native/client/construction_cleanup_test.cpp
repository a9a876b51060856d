// Every way a client constructor can fail gives back what it made, and a
// made object holds it until its destroy: each pool the kernel made is
// destroyed (an output device's pool among them), each journal and locale
// released once, each loaded extension released, and the thread detached.
// The constructors run over the stand-in kernel, whose entries here fail the
// step a case names.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "environment_guard.h"
#include "kernel_globals_guard.h"
#include "python_harness.h"
#include "qor/connection.h"
#include "qor/data_buffer.h"
#include "qor/formatter.h"
#include "qor/message.h"
#include "qor/request.h"
#include "qor/response.h"
#include "qor/table.h"
#include "qor/value.h"
#include "qor/value_list.h"
#include "qor/watcher.h"
#include "stand_in_kernel.h"

namespace {

// What the entries below fail, and what they count.
struct Faults {
    // Either name left empty matches a pool named "", which is what a null name is turned into.
    std::string missingPool;    // createPool gives null for this name
    std::string emptyPool;      // the pool of this name hands out nothing
    std::u16string missingExtension;
    bool decodeFails = false;
    bool receiveFails = false;
    bool noReader = false;
    bool noTable = false;
    // Counts that expectAllGivenBack compares against the matching releases.
    int localesHandedOut = 0;
    int extensionReleases = 0;
    int readersMade = 0;
    int readersReleased = 0;
    int tablesOpened = 0;
    int tablesClosed = 0;
};

Faults faults;
ZRPool* (*standInCreatePool)(ZRHndl*, const ZRPoolDescriptor*, ZRJournal*, const char*);
ZRExtension* (*standInLoadExtension)(ZRHndl*, const char16_t*, uint64_t, ZRJournal*);

ZRPool* createPool(ZRHndl* kernel, const ZRPoolDescriptor* descriptor, ZRJournal* journal, const char* name) {
    const std::string named = name != nullptr ? name : "";
    if (named == faults.missingPool) return nullptr;
    ZRPool* pool = standInCreatePool(kernel, descriptor, journal, name);
    if (pool != nullptr && named == faults.emptyPool) StandInKernel::current()->pools.back()->failAllocations = true;
    return pool;
}

// Counted so that expectAllGivenBack can require the same number of locale releases.
ZRLocale* defaultLocale(ZRNls*) {
    ++faults.localesHandedOut;
    return &StandInKernel::current()->defaultLocale;
}

// The whole name, by its unit count, must equal the fault's name before the load is refused.
ZRExtension* loadExtension(ZRHndl* kernel, const char16_t* name, uint64_t units, ZRJournal* journal) {
    if (std::u16string(name, units) == faults.missingExtension) return nullptr;
    return standInLoadExtension(kernel, name, units, journal);
}

void releaseExtension(ZRExtension*) { ++faults.extensionReleases; }

// Runs the function at once on the calling thread and reports success; result carries the
// function's own status.
ZRStatus callProtected(ZRHndl*, ZRProtectedFunction function, void* block, ZRStatus* result, int32_t, ZRJournal*) {
    *result = function(block);
    return 0;
}

// The table reader: one opened table of one column, without records.
ZRWylTable openedTable{};
// A single reader and table shared by every construction, reset by the fixture.
ZRWylReader reader{};

// Counts only tables actually handed out, so a refused open needs no close.
ZRWylTable* openTable(ZRWylReader*, const void*) {
    if (faults.noTable) return nullptr;
    ++faults.tablesOpened;
    return &openedTable;
}

// Nulls the caller's handle, as the release below does, so a second close would have nothing to
// act on.
void closeTable(ZRWylReader*, int32_t, int32_t, ZRWylTable** table) {
    ++faults.tablesClosed;
    *table = nullptr;
}

void releaseReader(ZRWylReader** held) {
    ++faults.readersReleased;
    *held = nullptr;
}

// Counts only readers actually made, so a refused one needs no release.
void* createReader(ZRExtension*, const void*, ZRJournal*) {
    if (faults.noReader) return nullptr;
    ++faults.readersMade;
    return &reader;
}

// The transport: always connected; it receives a response message, the
// last of its action (an empty disposition, field 1), and decodes any
// message into an empty record.
const char kPayload[] = "\x0a\x00";
// Zeroed records handed out as every decoded result; nothing in them is filled in.
QORDecodedResponse decodedResponse{};
QORDecodedRequest decodedRequest{};

int32_t isConnected(ZRPobConnection*) { return 1; }

// A failing receive reports ZR_MISUSE before touching the message.
ZRStatus receive(ZRPobConnection*, ZRPool*, ZRPobMessage* message) {
    if (faults.receiveFails) return ZR_MISUSE;
    // The payload's two bytes, stated as the length; the array's terminator is not included.
    message->data = kPayload;
    message->length = 2;
    message->type = ZRPOB_TYPE_RESPONSE;
    return 0;
}

ZRStatus decodeResponse(ZRPobConnection*, ZRPool*, const void*, uint64_t, QORDecodedResponse** decoded) {
    if (faults.decodeFails) return ZR_MISUSE;
    *decoded = &decodedResponse;
    return 0;
}

ZRStatus decodeRequest(ZRPobConnection*, ZRPool*, const void*, uint64_t, QORDecodedRequest** decoded) {
    if (faults.decodeFails) return ZR_MISUSE;
    *decoded = &decodedRequest;
    return 0;
}

class ConstructionCleanup : public testing::Test {
public:
    ConstructionCleanup() {
        // Resets the counts and faults a previous test left in the global.
        faults = Faults{};
        // The originals are saved before the overrides replace them, so the overrides can still
        // delegate.
        standInCreatePool = kernel_.table.createPool;
        standInLoadExtension = kernel_.table.loadExtension;
        kernel_.table.createPool = createPool;
        kernel_.table.loadExtension = loadExtension;
        kernel_.table.callProtected = callProtected;
        kernel_.nls.getDefaultLocale = defaultLocale;
        kernel_.extension.release = releaseExtension;
        kernel_.extension.createInstance = createReader;
        // The shared reader and table are reset, so entries set by one test do not reach the next.
        reader = ZRWylReader{};
        reader.open = openTable;
        reader.close = closeTable;
        reader.release = releaseReader;
        openedTable = ZRWylTable{};
        // One column, as the table reader above describes.
        openedTable.ncols = 1;
        transport_.isConnected = isConnected;
        transport_.receive = receive;
        transport_.decodeResponse = decodeResponse;
        transport_.decodeRequest = decodeRequest;
    }

    // Takes any Python error left pending by a failed constructor, so it does not reach the next
    // test.
    ~ConstructionCleanup() override { takePythonError(); }

    // The journal a parent lends the objects made from it (connection,
    // message, value); the parent is the test's, so the journal stays.
    StandInJournal* parentJournal() {
        // Made once and then shared, so every object built from the fixture's parents borrows the
        // same journal, and expectAllGivenBack requires no release of it.
        if (parentJournal_ == nullptr) parentJournal_ = kernel_.newJournal();
        return parentJournal_;
    }

    // The fixture's own connection, filled in again on each call with both flags set; the test
    // never destroys it.
    QORConnection* connection() {
        connection_.kernel = &kernel_.table;
        connection_.journal = parentJournal();
        connection_.transport = &transport_;
        connection_.hasPendingResponses = 1;
        connection_.dataMessagesEnabled = 1;
        return &connection_;
    }

    // type decides whether the message reads as a response or a request.
    QORMessage* message(uint32_t type) {
        info_.data = kPayload;
        info_.length = 2;
        info_.type = type;
        message_.kernel = &kernel_.table;
        message_.journal = parentJournal();
        message_.pool = scratch_.pool();  // not a plain record; its own pool is not looked at
        message_.transport = &transport_;
        message_.info = &info_;
        return &message_;
    }

    // The record's value is the payload's address stored as an integer.
    QORValue* tableValue() {
        record_.type = QOR_TYPE_TABLE;
        record_.value = reinterpret_cast<uint64_t>(kPayload);
        value_.journal = parentJournal();
        value_.record = &record_;
        return &value_;
    }

protected:
    // Everything the kernel made for the client is given back.
    void expectAllGivenBack(const std::string& what) {
        // Every pool the kernel ever made, from earlier constructions too, must be destroyed by
        // now.
        for (const auto& pool : kernel_.pools) EXPECT_TRUE(pool->destroyed()) << what << ": pool " << pool->name();
        for (const auto& journal : kernel_.journals) {
            // Each journal is released exactly once, except the parent's, which the test keeps.
            EXPECT_EQ(journal->releases, journal.get() == parentJournal_ ? 0 : 1) << what << ": a journal";
        }
        EXPECT_EQ(kernel_.defaultLocale.releases, faults.localesHandedOut) << what << ": locales";
        EXPECT_EQ(faults.extensionReleases, kernel_.extensionLoads) << what << ": extensions";
        EXPECT_EQ(faults.readersReleased, faults.readersMade) << what << ": table readers";
        EXPECT_EQ(faults.tablesClosed, faults.tablesOpened) << what << ": opened tables";
        // Each thread attachment must be matched by a detach.
        EXPECT_EQ(kernel_.attaches, kernel_.detaches) << what << ": thread attachments";
    }

    // An object not yet destroyed keeps its own pool.
    void expectPoolKept(const std::string& what, const std::string& poolName) {
        // An ASSERT failure here returns from this helper only; the calling test goes on.
        RecordingPool* pool = kernel_.poolNamed(poolName);
        ASSERT_NE(pool, nullptr) << what;
        EXPECT_FALSE(pool->destroyed()) << what;
    }

    EnvironmentGuard environment_{"ZR_PATHLIST", "ZRPATH", "URVOPT"};
    KernelGlobals globals_;
    StandInKernel kernel_;
    CapturedStreams streams_;
    RecordingPool scratch_{"message"};
    StandInJournal* parentJournal_ = nullptr;
    ZRPobConnection transport_{};
    QORConnection connection_{};
    QORMessage message_{};
    ZRPobMessage info_{};
    QORValue value_{};
    QORValueRecord record_{};
};

// A constructor, and the destroy of what it made.
struct Construction {
    const char* name;
    const char* poolName;   // the pool of the object made
    std::function<void*(ConstructionCleanup&)> make;
    std::function<void(void*)> destroy;
};

// Each entry names the pool the kernel makes for the object, the call that makes it from the
// fixture, and the matching destroy.
const Construction kConstructions[] = {
    {"error", "QORError pool", [](auto&) -> void* { return QORError_new(nullptr); },
     [](void* made) { QORError_destroy(static_cast<QORError*>(made)); }},
    {"value list", "QORValueList pool", [](auto&) -> void* { return QORValueList_newNoError(3, nullptr); },
     [](void* made) { QORValueList_destroy(static_cast<QORValueList*>(made)); }},
    {"formatter", "QORFormatter pool", [](auto&) -> void* { return QORFormatter_newNoError(nullptr); },
     [](void* made) { QORFormatter_destroy(static_cast<QORFormatter*>(made)); }},
    {"event watcher", "QORConnectionEventWatcher pool",
     [](auto&) -> void* { return QORConnectionEventWatcher_newNoError(2, 0, nullptr); },
     [](void* made) { QORConnectionEventWatcher_destroy(static_cast<QORConnectionEventWatcher*>(made)); }},
    {"data buffer", "QORDataBuffer pool", [](auto&) -> void* { return QORDataBuffer_newNoError(8, 2, nullptr); },
     [](void* made) { QORDataBuffer_destroy(static_cast<QORDataBuffer*>(made)); }},
    {"message", "QORMessage pool", [](auto& test) -> void* { return QORConnection_receive(test.connection()); },
     [](void* made) { QORMessage_destroy(static_cast<QORMessage*>(made)); }},
    {"response", "QORResponse pool",
     [](auto& test) -> void* { return QORMessage_toResponse(test.message(ZRPOB_TYPE_RESPONSE), nullptr); },
     [](void* made) { QORResponse_destroy(static_cast<QORResponse*>(made)); }},
    {"request", "QORRequest pool",
     [](auto& test) -> void* { return QORMessage_toRequest(test.message(ZRPOB_TYPE_REQUEST), nullptr); },
     [](void* made) { QORRequest_destroy(static_cast<QORRequest*>(made)); }},
    {"table", "QORTable pool", [](auto& test) -> void* { return QORValue_getTable(test.tableValue()); },
     [](void* made) { QORTable_destroy(static_cast<QORTable*>(made)); }},
};

// The object's pool must survive until its destroy; only after all nine destroys must everything
// be given back.
TEST_F(ConstructionCleanup, AMadeObjectHoldsWhatItMadeUntilItsDestroy) {
    for (const Construction& construction : kConstructions) {
        void* made = construction.make(*this);
        ASSERT_NE(made, nullptr) << construction.name;
        expectPoolKept(construction.name, construction.poolName);
        construction.destroy(made);
    }
    expectAllGivenBack("after the destroys");
}

// A failure of the object's pool, or of its first block.
TEST_F(ConstructionCleanup, AFailedPoolOrBlockGivesBackWhatWasMade) {
    // Each constructor is run twice: once with its pool refused and once with a pool that cannot
    // allocate its first block.
    for (const Construction& construction : kConstructions) {
        for (const bool empty : {false, true}) {
            const std::string what = std::string(construction.name) + (empty ? ", empty pool" : ", no pool");
            (empty ? faults.emptyPool : faults.missingPool) = construction.poolName;
            // The faults are cleared right after the call, so the next constructor runs without
            // them.
            EXPECT_EQ(construction.make(*this), nullptr) << what;
            faults.emptyPool.clear();
            faults.missingPool.clear();
            expectAllGivenBack(what);
        }
    }
}

// The steps after the pool that each constructor of its own has.
TEST_F(ConstructionCleanup, AFailedLaterStepGivesBackWhatWasMade) {
    const struct {
        const char* what;
        std::function<void()> fail;
        std::function<void*(ConstructionCleanup&)> make;
    } cases[] = {
        {"formatter without format service", [] { faults.missingExtension = u"zroxab"; },
         [](auto&) -> void* { return QORFormatter_newNoError(nullptr); }},
        {"formatter without string service", [] { faults.missingExtension = u"zrpelvir"; },
         [](auto&) -> void* { return QORFormatter_newNoError(nullptr); }},
        {"event watcher of no slots", [] {}, [](auto&) -> void* { return QORConnectionEventWatcher_newNoError(0, 0, nullptr); }},
        {"data buffer of a negative record length", [] {},
         [](auto&) -> void* { return QORDataBuffer_newNoError(-1, 2, nullptr); }},
        {"message the transport cannot receive", [] { faults.receiveFails = true; },
         [](auto& test) -> void* { return QORConnection_receive(test.connection()); }},
        {"response the transport cannot decode", [] { faults.decodeFails = true; },
         [](auto& test) -> void* { return QORMessage_toResponse(test.message(ZRPOB_TYPE_RESPONSE), nullptr); }},
        {"request the transport cannot decode", [] { faults.decodeFails = true; },
         [](auto& test) -> void* { return QORMessage_toRequest(test.message(ZRPOB_TYPE_REQUEST), nullptr); }},
        {"table without reader extension", [] { faults.missingExtension = u"zrwyl"; },
         [](auto& test) -> void* { return QORValue_getTable(test.tableValue()); }},
        {"table without reader", [] { faults.noReader = true; },
         [](auto& test) -> void* { return QORValue_getTable(test.tableValue()); }},
        {"table the reader cannot open", [] { faults.noTable = true; },
         [](auto& test) -> void* { return QORValue_getTable(test.tableValue()); }},
        {"connection without pool", [] { faults.missingPool = "QORConnection pool"; },
         [](auto&) -> void* { return QORConnection_newNoError("localhost", 1, nullptr, nullptr, nullptr); }},
        {"connection without room", [] { faults.emptyPool = "QORConnection pool"; },
         [](auto&) -> void* { return QORConnection_newNoError("localhost", 1, nullptr, nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        // The counts go on; only the faults are the case's own.
        Faults counted = faults;
        // Every fault is cleared, so each case fails only the step it sets.
        counted.missingPool.clear();
        counted.emptyPool.clear();
        counted.missingExtension.clear();
        counted.decodeFails = counted.receiveFails = counted.noReader = counted.noTable = false;
        faults = counted;
        c.fail();
        // Each case must fail and still give back everything made before the failing step.
        EXPECT_EQ(c.make(*this), nullptr) << c.what;
        expectAllGivenBack(c.what);
    }
}

// A protected call that never starts the connect worker leaves the frame to
// the constructor, which gives it back.
TEST_F(ConstructionCleanup, AConnectWorkerThatNeverRanLeavesNothingBehind) {
    // Reports ZR_MISUSE without ever calling the function; a lambda without captures converts to
    // the table's function-pointer type.
    kernel_.table.callProtected = [](ZRHndl*, ZRProtectedFunction, void*, ZRStatus* result, int32_t, ZRJournal*) {
        *result = ZR_MISUSE;
        return ZRStatus{ZR_MISUSE};
    };
    EXPECT_EQ(QORConnection_newNoError("localhost", 1, nullptr, nullptr, nullptr), nullptr);
    expectAllGivenBack("connect worker not run");
}

}  // namespace
