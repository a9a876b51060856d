// MV_QORConnection.wraptext(text, width, firstPrefix, nextPrefix): the text
// broken into lines of at most `width` bytes of UTF-8, cut into words by the
// connection's string service.  The result is a list of pieces that the
// caller joins without a separator.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "qor/connection.h"
#include "module/client_types.h"
#include "runtime/argument_converters.h"
#include "runtime/conversion_errors.h"
#include "types/connection_handwritten.h"

namespace {

constexpr const char* kWrapper = "MV_QORConnection_wraptext";
constexpr const char* kListError = "An error occurred while creating lists";

template <class Converter>
bool convertArgument(Converter& converter, PyObject* object, int position, const char* declared) {
    const int code = converter.convert(object);
    if (code == 0) return true;
    binding::raiseArgumentError(code, kWrapper, position, declared);
    return false;
}

// Appends the bytes, decoded strictly, as one piece.  The interpreter's own
// exception when the piece cannot be made; ValueError when the list refuses it.
bool appendPiece(PyObject* list, const char* bytes, int64_t length) {
    PyObject* piece = PyUnicode_DecodeUTF8(bytes != nullptr ? bytes : "", static_cast<Py_ssize_t>(length), nullptr);
    if (piece == nullptr) return false;
    const int appended = PyList_Append(list, piece);
    Py_DECREF(piece);
    if (appended != 0) {
        PyErr_SetString(PyExc_ValueError, kListError);
        return false;
    }
    return true;
}

bool appendText(PyObject* list, const char* text) {
    return appendPiece(list, text, static_cast<int64_t>(text != nullptr ? std::strlen(text) : 0));
}

int64_t tokenLength(const ZRString* token) {
    if (token->length >= 0) return token->length;
    return token->text != nullptr ? static_cast<int64_t>(std::strlen(token->text)) : 0;
}

// The four strings of one call, all in the connection's pool, released on
// every way out.
struct WrapStrings {
    ZRString* text = nullptr;
    ZRString* token = nullptr;
    ZRString* blank = nullptr;
    ZRString* lineFeed = nullptr;

    ~WrapStrings() {
        for (ZRString* string : {text, token, blank, lineFeed}) {
            if (string != nullptr) string->release(string);
        }
    }

    bool make(QORConnection* connection, const char* source) {
        // An emptied connection has no string service.
        if (connection == nullptr || connection->stringExtension == nullptr) return false;
        ZRPelvir* service = connection->stringExtension;
        ZRPool* pool = connection->pool;
        auto create = [&](ZRString** string, const char* bytes, int64_t length, int32_t flag) {
            return service->createString(service, string, pool, bytes, length, flag) == 0 && *string != nullptr;
        };
        return create(&text, source, -1, 0) && create(&token, nullptr, 0, 1) && create(&blank, " ", 1, 1) &&
               create(&lineFeed, "\n", 1, 1);
    }
};

// Places every token as a word: a word that does not fit begins a new line
// behind `nextPrefix`, unless it is the first word of the text.
bool wrapWords(PyObject* list, WrapStrings& strings, int64_t width, int64_t firstLength, const char* nextPrefix,
               int64_t nextLength) {
    ZRTokenizer tokenizer{};
    strings.text->initTokenizer(strings.text, &tokenizer);
    ZRString* delimiters[2] = {strings.blank, strings.lineFeed};
    int64_t lineLength = firstLength;  // with one more once the line holds a word
    int64_t linePrefix = firstLength;
    int32_t wordsOnLine = 0;
    int32_t ended = tokenizer.next(&tokenizer, delimiters, 2, strings.token);
    while (ended >= -1) {
        const char* word = strings.token->text;
        const int64_t length = tokenLength(strings.token);
        if (lineLength + length > width) {
            if (wordsOnLine > 0) {
                if (!appendPiece(list, "\n", 1) || !appendText(list, nextPrefix)) return false;
                wordsOnLine = 0;
                linePrefix = nextLength;
            }
            if (!appendPiece(list, word, length)) return false;
            lineLength = linePrefix + length + 1;
        } else {
            if (wordsOnLine > 0 && !appendPiece(list, " ", 1)) return false;
            if (!appendPiece(list, word, length)) return false;
            lineLength += length + 1;
        }
        ++wordsOnLine;
        if (ended == -1) break;
        // A tokenizer failure ends the words; what was placed stays.
        ended = tokenizer.next(&tokenizer, delimiters, 2, strings.token);
    }
    return true;
}

}  // namespace

PyObject* wrapText(PyObject* self, PyObject* args) {
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given != 4) {
        binding::raiseArgumentCountError(kWrapper, 4, given);
        return nullptr;
    }
    binding::SelfArgument<QORConnection> connection;
    if (!binding::convertOne(connection, self, kWrapper, 1)) return nullptr;
    binding::TextArgument text;
    binding::Int32Argument width;
    binding::TextArgument firstPrefix;
    binding::TextArgument nextPrefix;
    if (!convertArgument(text, PyTuple_GET_ITEM(args, 0), 2, "char *") ||
        !convertArgument(width, PyTuple_GET_ITEM(args, 1), 3, "int") ||
        !convertArgument(firstPrefix, PyTuple_GET_ITEM(args, 2), 4, "char *") ||
        !convertArgument(nextPrefix, PyTuple_GET_ITEM(args, 3), 5, "char *")) {
        return nullptr;
    }

    const int64_t firstLength = static_cast<int64_t>(firstPrefix.get() != nullptr ? std::strlen(firstPrefix.get()) : 0);
    const int64_t nextLength = static_cast<int64_t>(nextPrefix.get() != nullptr ? std::strlen(nextPrefix.get()) : 0);
    const int64_t textLength = static_cast<int64_t>(text.get() != nullptr ? std::strlen(text.get()) : 0);
    const int64_t room = width.get();

    PyObject* list = PyList_New(0);
    if (list == nullptr) return nullptr;
    bool done = appendText(list, firstPrefix.get());
    if (done && (textLength <= room - firstLength || room < firstLength)) {
        // It fits, or no line could hold anything: the text stays as it stands.
        done = appendText(list, text.get());
    } else if (done) {
        WrapStrings strings;
        if (!strings.make(connection.get(), text.get())) {
            PyErr_SetString(PyExc_ValueError, kListError);
            done = false;
        } else {
            done = wrapWords(list, strings, room, firstLength, nextPrefix.get(), nextLength);
        }
    }
    if (!done) {
        Py_DECREF(list);
        return nullptr;
    }
    return list;
}
