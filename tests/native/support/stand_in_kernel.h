// An in-process kernel for tests.  Its table has an entry of its own in each
// slot the module uses: pools that record their blocks, journals that format
// from a message table and print through their device, the wide formatter,
// the national-language service with a default locale and a transcoder
// pair, thread attach and detach, the control call, text options, the
// logging, extension loading and shutdown.  Each entry records how it was
// called in the members beside it, and the switches there choose what it
// answers.  A test may put an entry of its own into any slot of `table`, or
// empty one to play a kernel without that service.
//
// A kernel installs its table where it is told, by default the module's
// kernel table, and puts the previous table back when it goes; the entries
// that take no table act for the kernel made last.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel_table.h"
#include "recording_pool.h"
#include "stand_in_objects.h"
#include "zr_abi.h"

class StandInKernel {
public:
    // `installInto` null installs the table nowhere (a kernel library hands
    // it over through the boot's install callback instead).
    explicit StandInKernel(ZRHndl** installInto = &kernelTable);
    ~StandInKernel();
    StandInKernel(const StandInKernel&) = delete;
    StandInKernel& operator=(const StandInKernel&) = delete;

    // The kernel whose entries act for the calls that carry no table: the
    // one made last and not yet gone.
    static StandInKernel* current();

    ZRHndl table{};

    // --- pools (createPool, getScratchPool, releaseScratchPool) ---------------
    // Pools made through createPool, in order.
    std::vector<std::unique_ptr<RecordingPool>> pools;
    bool failPoolCreation = false;
    bool failNewPoolAllocations = false;   // pools made from now on hand out nothing
    RecordingPool* poolNamed(const std::string& name);

    RecordingPool scratch{"scratch"};
    bool noScratchPool = false;
    int scratchTakes = 0;
    int scratchReleases = 0;

    // --- national-language service (data slot 27) and transcoders (35) --------
    StandInNls nls{this};
    // Transcoders made through createTranscoder, and the kernel's own pair.
    std::vector<std::unique_ptr<StandInTranscoder>> transcoders;
    StandInTranscoder narrow{ZR_ENCODING_UTF8};
    StandInTranscoder wide{0};

    StandInLocale defaultLocale;
    bool noDefaultLocale = false;

    // --- journals (createJournal) and their messages --------------------------
    std::vector<std::unique_ptr<StandInJournal>> journals;
    bool failJournalCreation = false;
    StandInJournal* newJournal(ZRIODevice* device = nullptr);

    // The message texts by code; "%s" takes a narrow text argument.
    std::map<uint32_t, std::u16string> messages;
    // Every journal formatMessage call's capacity, in order.
    std::vector<uint64_t> messageCapacities;
    // Asks for "more" room equal to what it has, every time.
    bool stubborn = false;
    // Status of a code that has no text.
    static constexpr ZRStatus kUnknownCode = 0x803fc0aa;

    // --- the wide formatter (formatWide) --------------------------------------
    // Every call's capacity and context locale.
    std::vector<uint64_t> wideCapacities;
    std::vector<ZRLocale*> wideLocales;

    // --- the wait service (getService; data slot 180 stays empty) -------------
    // What getService gives, and the arguments it was asked with.
    ZRWaitService* serviceLookup = nullptr;
    int lookups = 0;
    int32_t lookupCount = 0;
    ZREvent** lookupHandles = nullptr;
    int32_t lookupReserved = -1;

    // --- threads (attachThread, detachThread) ---------------------------------
    bool failAttach = false;
    int attaches = 0;
    int detaches = 0;
    std::string threadName;   // of the last attach
    bool attached() const { return attaches > detaches; }

    // --- the control call -----------------------------------------------------
    ZRStatus controlStatus = ZR_MISUSE;
    int controlCalls = 0;
    int32_t controlCommand = 0;
    int32_t controlArgument = 0;
    uint32_t controlFlags = 0;
    bool attachedAtControl = false;

    // --- options (optionExists, getOption) ------------------------------------
    // Text options by name; each byte of a value becomes one UTF-16 unit.
    std::map<std::u16string, std::string> textOptions;

    // --- logging (data slot 31) -----------------------------------------------
    bool loggingConfigured = false;
    ZRStatus logLoadStatus = ZR_OK;
    int logLoads = 0;
    std::u16string logFile;   // of the last load
    uint64_t logFileUnits = 0;
    bool attachedAtLogLoad = false;

    // --- extensions (loadExtension, data slot 43) -----------------------------
    int32_t extensionFlag = 0;
    ZRExtension extension{};   // what every load gives
    int extensionLoads = 0;
    std::u16string extensionName;   // of the last load
    uint64_t extensionUnits = 0;

    // --- shutdown -------------------------------------------------------------
    void* libraryHandle = nullptr;   // what shutdown gives back
    int shutdowns = 0;
    ZRHndl* tableAtShutdown = nullptr;
    bool restoredAtShutdown = false;   // the install callback was called with null

private:
    ZRLogging logging_{};
    ZRTranscoderService service_{};
    ZRTranscoder* pair_[2]{};
    ZRHndl** installedInto_;
    ZRHndl* previousTable_ = nullptr;
    StandInKernel* previousCurrent_;
};
