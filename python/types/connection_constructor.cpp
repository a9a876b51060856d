// MV_QORConnection(hostname, port, username, password, soptions, error).
// The generated client constructor, with one difference: the temporary
// UTF-8 copy of the password is blanked before it is freed.
#include <cstring>
#include <new>

#include "client/object_frame.h"
#include "client/qor_connection.h"
#include "module/client_types.h"
#include "runtime/pointer_conversion.h"
#include "runtime/registry.h"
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
struct ArgumentConverter<SecretText> {
    static constexpr const char* declared = "char *";

    ArgumentConverter() = default;
    ArgumentConverter(const ArgumentConverter&) = delete;
    ArgumentConverter& operator=(const ArgumentConverter&) = delete;
    ~ArgumentConverter() {
        if (copy_ == nullptr) return;
        overwriteWithBlanks(copy_, length_);
        delete[] copy_;
    }

    int convert(PyObject* object) {
        if (PyUnicode_Check(object)) {
            Py_ssize_t length = 0;
            const char* utf8 = PyUnicode_AsUTF8AndSize(object, &length);
            if (utf8 == nullptr) {  // a lone surrogate has no UTF-8 form
                PyErr_Clear();
                return kWrongType;
            }
            copy_ = new (std::nothrow) char[static_cast<std::size_t>(length) + 1];
            if (copy_ == nullptr) return kNoMemory;
            length_ = static_cast<uint64_t>(length);
            std::memcpy(copy_, utf8, length_ + 1);
            text_ = copy_;
            return 0;
        }
        if (object == Py_None) return 0;
        void* pointer = nullptr;
        if (convertPointer(object, charTypeRecord(), &pointer) != 0) return kWrongType;
        text_ = static_cast<const char*>(pointer);
        return 0;
    }

    SecretText get() const { return SecretText{text_}; }

  private:
    const char* text_ = nullptr;
    char* copy_ = nullptr;
    uint64_t length_ = 0;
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
