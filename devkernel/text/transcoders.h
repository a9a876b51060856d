// The transcoders between the kernel's UTF-16 and its narrow encoding, UTF-8:
// the two fixed ones of the transcoder service (data slot 35) and the
// releasable ones that ZRNls.createTranscoder makes.
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRTranscoderService* transcoderService();

// A new UTF-16-to-UTF-8 transcoder for encoding ZR_ENCODING_UTF8, else null.
ZRTranscoder* createTranscoder(ZRNls* nls, int32_t encoding, int32_t flags, void* reserved);

}  // namespace zrdev
