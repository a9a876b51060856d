// The eleven wrapped types, each defined in its own file under types/.
#pragma once

#include <Python.h>

extern PyTypeObject connectionType;
extern PyTypeObject requestType;
extern PyTypeObject messageType;
extern PyTypeObject responseType;
extern PyTypeObject valueType;
extern PyTypeObject valueListType;
extern PyTypeObject tableType;
extern PyTypeObject formatterType;
extern PyTypeObject connectionEventWatcherType;
extern PyTypeObject dataBufferType;
extern PyTypeObject errorType;
