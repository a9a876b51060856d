// The tokenizer of the string service: it cuts a string at delimiters and
// places each token in a token string, which then shows a part of the cut
// string's bytes (no copy).  Delimiters that follow one another, or that
// begin or end the text, give empty tokens.
//
// The three state words of ZRTokenizer hold the cut bytes, their length and
// the position of the next token (all ones once the last token was placed).
#pragma once

#include "kernel/zr_abi.h"

namespace zrdev {

ZRStatus initTokenizer(ZRString* string, ZRTokenizer* tokenizer);

}  // namespace zrdev
