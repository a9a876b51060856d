// Steps of the receive path that several files share.
#pragma once

#include "qor/connection.h"

// Answers a data request of the server with an empty data answer that ends
// the data: 0; 0x89fff803 when the empty answer cannot be made; 0x89fff813
// when it cannot be sent (also when the connection is gone).  The failure's
// text is in the connection's error text.
ZRStatus answerDataRequest(QORConnection* connection);
