// Uploading a file through the server action "zrhulmec.upload": the server
// asks for the file piece by piece and the client answers each request with
// the next piece, read through the kernel's file input.
#pragma once

#include "qor/object.h"

struct QORConnection;
struct QORResponse;
struct QORValueList;

// What the upload worker gets inside the kernel's protected call; it leaves
// the server's final reply in `response`.
struct QORUploadWorkerBlock {
    QORConnection* connection;
    const char* fileName;
    QORValueList* parameters;
    QORResponse* response;
};
static_assert(sizeof(QORUploadWorkerBlock) == 32);

// What the message callback sees while the upload waits for the server's
// next request: the last reply it decoded during that wait.
struct QORUploadContext {
    QORConnection* connection;
    QORDecodedResponse* lastResponse;
};

// The response, owned by the caller (QORResponse_destroy), or null with the
// reason in the connection's error text.
QORResponse* QORConnection_upload(QORConnection* connection, const char* fileName, QORValueList* parameters);
ZRStatus QORConnection_uploadWorker(void* argumentBlock);
ZRStatus QORConnection_uploadMessageCallback(ZRPobConnection* transport, ZRPool* pool, ZRPobMessage* message,
                                             void* context);
