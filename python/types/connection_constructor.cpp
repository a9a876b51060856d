// MV_QORConnection(hostname, port, username, password, soptions, error).
// The generated client constructor, with one difference: the password's
// UTF-8 copy is the binding's own and is blanked before it is freed.

#include "qor/connection.h"
#include "module/client_types.h"
#include "runtime/wrappers.h"
#include "types/connection_handwritten.h"

namespace {

// A password on its way to the client layer.
struct SecretText {
    const char* text;
};

// The bytes of code point `c` in UTF-8, written at `out` when it is not null.
uint64_t putUtf8(Py_UCS4 c, char* out) {
    if (c < 0x80) {
        if (out != nullptr) out[0] = static_cast<char>(c);
        return 1;
    }
    const uint64_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (out != nullptr) {
        static constexpr unsigned char lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (uint64_t i = length - 1; i > 0; --i, c >>= 6) out[i] = static_cast<char>(0x80 | (c & 0x3F));
        out[0] = static_cast<char>(lead[length] | c);
    }
    return length;
}

}  // namespace

namespace binding {

// As the `char *` conversion, but the copy it makes is blanked when the call
// is over.  A str that is not ASCII is encoded here, straight into that copy:
// the interpreter's own conversion would keep a UTF-8 form inside the str,
// where it outlives the call and is never blanked.
template <>
struct ArgumentConverter<SecretText> : TextArgument {
    ~ArgumentConverter() {
        if (copy() != nullptr) overwriteWithBlanks(copy(), copyLength());
    }
    int convert(PyObject* object) {
        if (!PyUnicode_Check(object) || PyUnicode_IS_COMPACT_ASCII(object)) return TextArgument::convert(object);
        const int kind = PyUnicode_KIND(object);
        const void* data = PyUnicode_DATA(object);
        const Py_ssize_t units = PyUnicode_GET_LENGTH(object);
        uint64_t length = 0;
        for (Py_ssize_t i = 0; i < units; ++i) {
            const Py_UCS4 c = PyUnicode_READ(kind, data, i);
            if (c >= 0xD800 && c <= 0xDFFF) return kWrongType;  // a lone surrogate has no UTF-8 form
            length += putUtf8(c, nullptr);
        }
        char* out = makeCopy(length);
        if (out == nullptr) return kNoMemory;
        for (Py_ssize_t i = 0; i < units; ++i) out += putUtf8(PyUnicode_READ(kind, data, i), out);
        *out = '\0';
        return 0;
    }
    SecretText get() const { return SecretText{TextArgument::get()}; }
};

}  // namespace binding

namespace {

using Connection = binding::WrapperSet<"MV_QORConnection", QORConnection>;

// Python's port is an int32_t; the connection keeps it unsigned.
QORConnection* connectFromPython(const char* hostname, int32_t port, const char* username, SecretText password,
                                 const char* soptions, QORError* error) {
    return QORConnection_new(hostname, static_cast<uint32_t>(port), username, password.text, soptions, error);
}

}  // namespace

int newConnection(PyObject* self, PyObject* args, PyObject* keywords) {
    return Connection::clientConstructor<connectFromPython>(self, args, keywords);
}
