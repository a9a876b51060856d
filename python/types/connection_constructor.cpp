// MV_QORConnection(hostname, port, username, password, soptions, error).
// The generated client constructor, with one difference: the password's
// UTF-8 copy is the binding's own and is blanked before it is freed.

#include "qor/connection.h"
#include "kernel/text/text_wide.h"
#include "module/client_types.h"
#include "platform_vector_registers.h"
#include "runtime/wrappers.h"
#include "types/connection_handwritten.h"

namespace {

// A password on its way to the client layer.
struct SecretText {
    const char* text;
};

// How many bytes code point `c` takes in UTF-8.
uint64_t utf8Length(Py_UCS4 c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

namespace binding {

// As the `char *` conversion, but the copy it makes is blanked when the call
// is over.  A str that is not ASCII is encoded here, straight into that copy:
// the interpreter's own conversion would keep a UTF-8 form inside the str,
// where it outlives the call and is never blanked.  Making the copy leaves
// its last bytes in the vector registers, which are cleared once the copy is
// gone, also when a later argument fails to convert.
template <>
struct ArgumentConverter<SecretText> : platform::VectorRegistersClearedOnExit, TextArgument {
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
            length += utf8Length(c);
        }
        char* out = makeCopy(length);
        if (out == nullptr) return kNoMemory;
        // The copy has room for every character, as measured above.
        uint64_t written = 0;
        for (Py_ssize_t i = 0; i < units; ++i) {
            uint64_t n = 0;
            utf8EncodeCodePoint(PyUnicode_READ(kind, data, i), out + written, length - written, &n);
            written += n;
        }
        out[written] = '\0';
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
