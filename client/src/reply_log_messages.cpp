/*
 * Walks a decoded reply's log messages and hands each text to one step. One step renumbers
 * bracketed parameter indexes in place, only for replies where carriesParameterIndexes holds. The
 * other prints each text to the connection's journal when print_messages is on, then flushes once.
 */
#include "reply_log_messages.h"

#include "kernel/bridge_journal.h"
#include "qor/connection.h"
#include "qor/invoke.h"

namespace {

template <typename Step>
void forEachLogText(const QORDecodedResponse* reply, Step&& step) {
    if (reply->logMessages == nullptr) return;
    // A reply with no message array, or a count of zero or less, runs no steps; null entries and
    // null texts are skipped.
    for (int64_t i = 0; i < reply->logMessageCount; ++i) {
        const QORLogMessageRecord* entry = reply->logMessages[i];
        // The decoded texts live in writable pool memory of their own.
        if (entry != nullptr && entry->text != nullptr) step(const_cast<char*>(entry->text));
    }
}

}  // namespace

void QORResponse_zeroIndexMessages(const QORDecodedResponse* reply, ZRLocale* locale) {
    if (!carriesParameterIndexes(reply)) return;
    forEachLogText(reply, [locale](char* text) { renumberBracketedIndexes(text, locale); });
}

void printReplyLogMessages(QORConnection* connection, const QORDecodedResponse* reply) {
    if (reply == nullptr || QORConnection_getBooleanOption(connection, "print_messages") != 1) return;
    forEachLogText(reply, [connection](char* text) {
        journalPrint(connection->journal, ZR_LEVEL_NOTE, u"%Us", 0, text);
    });
    // The flush comes once after the loop and runs even when the reply had no messages.
    connection->journal->flush(connection->journal);
}

