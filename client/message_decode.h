// Steps that decoding a message into a response and into a request share.
#pragma once

#include <cstdint>

#include "client/qor_message.h"

// Gives back `pool` (when made), reports `code` (with `argument` when not
// null) into the message's error text and gives the code.
ZRStatus failDecode(QORMessage* message, ZRPool* pool, uint32_t code, const char* argument);

// Runs a decode worker on the message inside the kernel's protected call and
// gives the object it made, or null.
void* runDecodeWorker(QORMessage* message, QORConnection* connection, ZRProtectedFunction worker);

// A decoded object lives in its own pool and shares the message's journal,
// transport, locale and option string.
template <class Decoded>
void shareMessageFrame(Decoded* object, const QORMessage* message, ZRPool* pool) {
    object->pool = pool;
    object->journal = message->journal;
    object->transport = message->transport;
    object->locale = message->locale;
    object->soptions = message->soptions;
}
