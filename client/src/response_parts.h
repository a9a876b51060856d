// What the response getters share: the null and record checks.
#pragma once

#include "qor/response.h"

// Clears the error text and gives the decoded record; without one it
// reports 0x89fff815 (attaching only for that) and gives null.
const QORDecodedResponse* decodedOrReport(QORResponse* response);

// As decodedOrReport, for getters that already hold the thread.
const QORDecodedResponse* decodedOrReportAttached(QORResponse* response);
