// MV_QORConnection(hostname, port, username, password, soptions, error).
// The generated client constructor, with one difference: the temporary
// UTF-8 copy of the password is blanked before it is freed.

#include "qor/connection.h"
#include "module/client_types.h"
#include "runtime/wrappers.h"
#include "types/connection_handwritten.h"

namespace {

// A password on its way to the client layer.
struct SecretText {
    const char* text;
};

}  // namespace

namespace binding {

// As the `char *` conversion, but the copy it makes is blanked when the call is over.
template <>
struct ArgumentConverter<SecretText> : TextArgument {
    ~ArgumentConverter() {
        if (copy() != nullptr) overwriteWithBlanks(copy(), copyLength());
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
