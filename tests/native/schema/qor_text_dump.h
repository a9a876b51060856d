// A decoded message as text, one line per field value, so that a peer in
// another language can compare what it sent with what protobuf-c read.
//
//   <path> <value>
//
// <path> is the field names from the outermost message down, joined by ".",
// with "[i]" after each element of a repeated field. Only present fields are
// written, in field-number order; a present sub-message writes
// "<path> message" before its own fields. Values:
//   integers    decimal
//   bool        true or false
//   enum        the value's name, or its number when the enumeration lacks it
//   double      0x and the 16 hex digits of its bit pattern (exact, NaN too)
//   string      between double quotes; bytes outside 0x20-0x7e and the
//   bytes       characters " and \ as \xNN (two lower-case hex digits)
// A field the descriptor does not know writes "?<number> wire <type> length
// <bytes>", which no sender's own dump ever contains.
#pragma once

#include <string>

#include <protobuf-c/protobuf-c.h>

std::string dumpQorMessage(const ProtobufCMessage& message);
