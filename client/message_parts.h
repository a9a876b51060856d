// Steps of the receive path that several files share.
#pragma once

#include "client/qor_connection.h"

// Answers a data request of the server with an empty data answer that ends
// the data: 0, or 0x89fff813 (also when the connection is gone) with its
// text in the connection's error text.
ZRStatus answerDataRequest(QORConnection* connection);
