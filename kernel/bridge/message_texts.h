// Message texts by code, as the kernel and its extensions keep them: the
// unformatted text that shows a code on its own, without the arguments its
// formatted message (formatKernelMessage) would take.
//
// Where a text comes from:
//  - a positive code (as a signed 32-bit number) is a dynamic message: the
//    extension "zrobrasin" is loaded, asked for its text and released;
//  - otherwise, or when the extension has no text for it, the kernel's
//    message source is asked (ZRHndl.messageText, then messageTextWide),
//    a code that is not negative replaced by ZR_MESSAGE_WITHOUT_TEXT first;
//    negative codes, the kernel's statuses, are asked as they are.
// A UTF-16 text is narrowed with the kernel's transcoder 0 into a block of
// the caller's pool.
//
// A text that still holds a conversion ('%' not followed by a second '%')
// would show its format instead of a message, so it is never given out;
// the three routines differ in what they give in its place (and when there
// is no text at all).  "%%" passes as it is.
//
// The texts given out live in the pool (or in the kernel's own message
// tables), until the pool is reset or destroyed; the caller never frees
// them one by one.  The calling thread is attached to the kernel; without
// an installed kernel there is no text.
#pragma once

#include <cstdint>

#include "kernel/zr_abi.h"

// The text of `code`, or null when there is none that can be shown.
const char* kernelMessageText(ZRPool* pool, uint32_t code);

// The text of `code`, else that of `fallbackCode` (found by the same rules),
// else null.
const char* kernelMessageTextOr(ZRPool* pool, uint32_t code, uint32_t fallbackCode);

// The text of `code`, else the code itself as "0x%08lx" in a 32-byte block
// of the pool; null only when that block cannot be had.
const char* kernelMessageTextOrCode(ZRPool* pool, uint32_t code);

// 1 when the NUL-terminated text holds a '%' that a second '%' does not
// follow (a text that needs arguments), else 0.
int32_t messageTextTakesArguments(const char* text);
