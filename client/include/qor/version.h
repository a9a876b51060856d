// The text that identifies this build of the module (ZRVersion()).
#pragma once

char* QORClient_getZRVersion();
