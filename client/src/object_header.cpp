// The operations that serve every class through the common header.  None of
// them attaches the thread: they only read and clear fields.
#include "qor/object.h"

const char* QORObject_getTypeName(const QORObjectHeader* object) {
    if (object == nullptr || object->typeTag == nullptr || object->typeTag[0] == '\0') return "none";
    return object->typeTag;
}

const char* QORObject_getSOptions(const QORObjectHeader* object) {
    if (object == nullptr || object->soptions == nullptr) return "";
    return object->soptions;
}

int32_t QORObject_isNULL(QORObjectHeader* object) {
    if (object == nullptr) return 1;
    object->errorText[0] = '\0';
    return 0;
}
