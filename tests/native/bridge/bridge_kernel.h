// The in-process kernel of the bridge tests is the shared stand-in kernel
// (tests/native/support/stand_in_kernel.h).  These are its former names, for
// tests written against them.
#pragma once

#include "stand_in_kernel.h"

using BridgeKernel = StandInKernel;
using TrackedPool = RecordingPool;
using FakeTranscoder = StandInTranscoder;
using FakeJournal = StandInJournal;
using FakeLocaleObject = StandInLocale;

inline BridgeKernel* installedBridgeKernel() { return StandInKernel::current(); }
