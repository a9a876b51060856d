// The state of the test image-server library ("wfeln.dll" / "feln.dll"),
// read by the tests through its export fakeImageServerState.  Environment
// variables choose its behaviour:
//   FAKEFELN_RESULT=list     the directories it writes into the result buffer
//   FAKEFELN_PDB=1           its object asks for every path a second time as "pdb"
//   FAKEFELN_NUMBER=n        the number it reports for a loaded path (default 7)
//   FAKEFELN_QUERY_FAIL=1    it does not know the loaded path
//   FAKEFELN_NO_SERVER=1     its table makes no object
#pragma once

#include <cstdint>

constexpr int kFakeImageServerPaths = 16;

struct FakeImageServerState {
    int inits;
    int32_t initFlags;
    int creates;
    int32_t argumentCount;
    int32_t reserved;
    uint64_t capacity;
    bool cursorAtResult;
    // The five texts of the option block (empty and false when null).
    char16_t repl[64];
    bool hasPp;
    char16_t pp[64];
    char16_t isPath[64];
    bool hasRoot;
    char16_t root[64];
    bool hasPlvbox;
    char16_t plvbox[64];

    int paths;   // texts handed to entry 7, in order
    char16_t path[kFakeImageServerPaths][1100];
    int queries;
    char16_t queriedPath[1100];
    int finishes;
};

using FakeImageServerStateEntry = FakeImageServerState* (*)();
