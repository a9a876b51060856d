// Thread attach and detach (ZRHndl entries 22 and 23).  Attachments nest:
// each attach marks its own context, and the thread stays attached until
// every context is detached.  While ZRDEV_FAIL_ATTACH=1 is set attaching
// fails, so that tests can reach the callers' failure paths; every attach
// sees the switch as the environment holds it then (threads.cpp tells how
// without scanning it each time).
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

int32_t attachThread(ZRHndl* kernel, ZRThreadContext* context, int32_t reserved, const char* threadName);
void detachThread(ZRHndl* kernel, ZRThreadContext* context);

// How many attachments the calling thread holds.
int attachDepth();

}  // namespace zrdev
