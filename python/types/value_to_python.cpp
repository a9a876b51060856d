// MV_QORValue.toPython(ignored1, tableExtra1, errors, tableExtra2, tableFn,
// ignored6, datetimeFn, dateFn, timeFn): scalars and texts become Python
// numbers and strs, lists become lists (or dicts when their first item has a
// key), blobs go through mivo.blob, and tables, dates, times and datetimes
// through the caller's callbacks.  Type codes and payloads are read from the
// value record itself; only lists, keys and tables need client operations.
#include "types/value_to_python.h"

#include <cstdint>
#include <cstring>

#include "kernel/text/text_utf8.h"
#include "kernel/zr_abi.h"
#include "module/client_types.h"
#include "qor/table.h"
#include "qor/value.h"
#include "runtime/argument_converters.h"
#include "types/imported_attribute.h"
#include "types/python_ref.h"

namespace {

constexpr const char* kWrapper = "MV_QORValue_toPython";
constexpr Py_ssize_t kArgumentCount = 9;

// The class of the host package that blobs are handed to.  Every
// conversion, a nested one too, looks it up afresh: a callback may put
// another class in its place, or take the package away, between two values
// of one list, and a program's own __import__ sees every conversion.  While
// none of the dictionaries it was read from changes, the cache hands out
// the class it found last.
ImportedAttribute hostBlobClass{"mivo", "blob"};

// What every nested conversion is handed down unchanged.
struct Conversion {
    PyObject* owner;        // the MV_QORValue whose client value the call used
    QORValue* ownerValue;   // its client value, under whose lists every record lies
    const char* errors;     // error handler for texts and keys; null: strict
    PyObject* builtins;     // of the calling code, under which mivo is imported
    PyObject* tableExtra1;
    PyObject* tableExtra2;
    PyObject* tableFn;
    PyObject* datetimeFn;
    PyObject* dateFn;
    PyObject* timeFn;
};

PyObject* convertFound(QORValueRecord* record, QORValue* value, const Conversion& conversion, PyObject* blobClass);
PyObject* convertRecordAfterLookUp(QORValueRecord* record, QORValue* value, const Conversion& conversion);

PyObject* decodeText(const char* text, const char* errors) {
    if (text == nullptr) return PyUnicode_FromStringAndSize("", 0);
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlenNullSafe(text)), errors);
}

PyObject* callWithCount(PyObject* callback, long long count) {
    PyRef number(PyLong_FromLongLong(count));
    if (!number) return nullptr;
    return PyObject_CallOneArg(callback, number.get());
}

// `blobClass` may be borrowed from the cache: nothing has run since it was
// taken, and the call below holds it while the class runs.
PyObject* convertBlob(const QORValueRecord& record, PyObject* blobClass) {
    PyRef held(Py_NewRef(blobClass));
    const char* data = reinterpret_cast<const char*>(record.value);
    // A blob without data holds nothing to read, whatever length it claims.
    const Py_ssize_t length = data != nullptr && record.count > 0 ? static_cast<Py_ssize_t>(record.count) : 0;
    PyRef bytes(PyBytes_FromStringAndSize(length > 0 ? data : "", length));
    if (!bytes) return nullptr;
    return PyObject_CallOneArg(held.get(), bytes.get());
}

// The table of a table record.  The reader opens it from a value: the one
// the call was made on, or for an item one made over its record, as the
// value of that item would be.
PyObject* convertTable(QORValueRecord* record, QORValue* value, const Conversion& conversion) {
    if (value == nullptr) {
        value = QORValue_viewRecord(conversion.ownerValue, record);
        if (value == nullptr) return PyErr_Occurred() ? nullptr : PyErr_NoMemory();
    }
    QORTable* table = QORValue_getTable(value);
    if (PyErr_Occurred()) {
        if (table != nullptr) QORTable_destroy(table);
        return nullptr;
    }
    // The table shares the journal of the value's owner: it keeps the value,
    // and with it the owner, alive.
    PyRef tableObject(table != nullptr
                          ? binding::newResultObject(table, binding::recordFor<QORTable>(), 1, conversion.owner)
                          : Py_NewRef(Py_None));
    if (!tableObject) {
        // newResultObject fails before it takes the table; it is ours to end.
        if (table != nullptr) QORTable_destroy(table);
        return nullptr;
    }
    PyRef arguments(PyTuple_Pack(3, tableObject.get(), conversion.tableExtra1, conversion.tableExtra2));
    if (!arguments) return nullptr;
    return PyObject_Call(conversion.tableFn, arguments.get(), nullptr);
}

// One conversion.  It starts, whatever the value, by finding the host
// package's blob class; the cache answers at the cost of a few compares
// while nothing it was read from changed, and runs no Python code then.
PyObject* convertRecord(QORValueRecord* record, QORValue* value, const Conversion& conversion) {
    if (PyObject* kept = hostBlobClass.kept(conversion.builtins)) return convertFound(record, value, conversion, kept);
    return convertRecordAfterLookUp(record, value, conversion);
}

// An item of a list.
PyObject* convertItem(QORValueRecord* record, const Conversion& conversion) {
    // Lists nest as deep as the server sends them; the interpreter's limit
    // turns a runaway depth into RecursionError instead of a blown stack.
    if (Py_EnterRecursiveCall(" while converting a value")) return nullptr;
    PyObject* converted = convertRecord(record, nullptr, conversion);
    Py_LeaveRecursiveCall();
    return converted;
}

// The items are read from the list's records in place.  For the value the
// call was made on, the count and the choice of list or dict come from the
// client's getters, which also clear its error text.
PyObject* convertList(QORValueRecord* record, QORValue* value, const Conversion& conversion) {
    int64_t count = 0;
    bool keyed = false;
    if (value != nullptr) {
        count = QORValue_getListNItems(value);
        if (PyErr_Occurred()) return nullptr;
        keyed = count > 0 && QORValue_hasKeys(value) != 0;
        if (PyErr_Occurred()) return nullptr;
    } else {
        count = QORValueRecord_listNItems(record);
        keyed = count > 0 && QORValueRecord_hasKeys(record) != 0;
    }
    if (count > INT32_MAX) return PyErr_NoMemory();
    QORValueRecord* const* items = QORValueRecord_listItems(record);

    if (!keyed) {
        PyRef list(PyList_New(static_cast<Py_ssize_t>(count)));
        if (!list) return nullptr;
        for (int64_t i = 0; i < count; ++i) {
            PyObject* converted = convertItem(items[i], conversion);
            if (converted == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), converted);
        }
        return list.release();
    }

    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    for (int64_t i = 0; i < count; ++i) {
        QORValueRecord* item = items[i];
        // A keyless item of a keyed list goes under the empty key.
        PyRef key(decodeText(item != nullptr ? item->key : nullptr, conversion.errors));
        if (!key) return nullptr;
        PyRef converted(convertItem(item, conversion));
        if (!converted) return nullptr;
        if (PyDict_SetItem(dict.get(), key.get(), converted.get()) != 0) return nullptr;
    }
    return dict.release();
}

// The conversion proper, once the host package's blob class has been found.
// `value` is the value over `record` when there is one: the value the call
// was made on; null for an item.  A record that is not there (an item the
// server left out, a value without record) gives None.
PyObject* convertFound(QORValueRecord* record, QORValue* value, const Conversion& conversion, PyObject* blobClass) {
    if (record == nullptr) Py_RETURN_NONE;
    const uint32_t code = static_cast<uint32_t>(record->type);
    switch (code) {
        case QOR_TYPE_NIL:
            Py_RETURN_NONE;
        case QOR_TYPE_INT32:
            return PyLong_FromLong(static_cast<int32_t>(static_cast<uint32_t>(record->value)));
        case QOR_TYPE_INT64:
            return PyLong_FromLongLong(static_cast<int64_t>(record->value));
        case QOR_TYPE_DOUBLE: {
            double number;
            std::memcpy(&number, &record->value, sizeof number);
            return PyFloat_FromDouble(number);
        }
        case QOR_TYPE_STRING:
            return decodeText(reinterpret_cast<const char*>(record->value), conversion.errors);
        case QOR_TYPE_BOOLEAN:
            return PyBool_FromLong((record->value & 0xFF) != 0);
        case QOR_TYPE_TABLE:
            return convertTable(record, value, conversion);
        case QOR_TYPE_ITEMS:
        case QOR_TYPE_LIST:
            return convertList(record, value, conversion);
        case QOR_TYPE_BLOB:
            return convertBlob(*record, blobClass);
        case QOR_TYPE_DATE:
            return callWithCount(conversion.dateFn, static_cast<int32_t>(static_cast<uint32_t>(record->value)));
        case QOR_TYPE_TIME:
            return callWithCount(conversion.timeFn, static_cast<int64_t>(record->value));
        case QOR_TYPE_DATETIME:
            return callWithCount(conversion.datetimeFn, static_cast<int64_t>(record->value));
        default:
            PyErr_Format(PyExc_TypeError, "Unrecognized data type: %d", static_cast<int>(record->type));
            return nullptr;
    }
}

// Kept out of line, so that the common case above stays a few compares
// and a jump.
[[gnu::noinline]] PyObject* convertRecordAfterLookUp(QORValueRecord* record, QORValue* value,
                                                     const Conversion& conversion) {
    // mivo.blob as the import and lookup give it; a destroy that their own
    // Python code asks for waits for the call.
    PyRef blobClass(hostBlobClass.get(conversion.builtins));
    if (!blobClass) return nullptr;
    return convertFound(record, value, conversion, blobClass.get());
}

}  // namespace

PyObject* valueToPython(PyObject* self, PyObject* const* args, Py_ssize_t given) {
    if (given != kArgumentCount) {
        binding::raiseArgumentCountError(kWrapper, kArgumentCount, given);
        return nullptr;
    }
    // Python code runs between two reads of the client values (the
    // callbacks, the blob class, an error handler, a finalizer) and may
    // destroy the value or what it lives in (its response or value list): the
    // value is marked as used, so that such a destroy waits for the
    // conversion to end.
    binding::SelfArgument<QORValue> selfArgument;
    if (!binding::convertOne(selfArgument, self, kWrapper, 1)) return nullptr;
    binding::ArgumentConverter<const char*> errors;
    if (!binding::convertOne(errors, args[2], kWrapper, 4)) return nullptr;
    QORValue* value = selfArgument.get();
    const Conversion conversion{
        .owner = selfArgument.holder(),
        .ownerValue = value,
        .errors = errors.get(),
        // The frame that called toPython stays the current one: every
        // callback's frame has ended when the next conversion starts.
        .builtins = PyEval_GetBuiltins(),
        .tableExtra1 = args[1],
        .tableExtra2 = args[3],
        .tableFn = args[4],
        .datetimeFn = args[6],
        .dateFn = args[7],
        .timeFn = args[8],
    };
    // A value without record (an emptied object, MV_QORValue(), an item the
    // server left out) has nothing to convert; the host package is needed
    // for it all the same.
    if (value == nullptr) return convertRecord(nullptr, nullptr, conversion);
    if (Py_EnterRecursiveCall(" while converting a value")) return nullptr;
    PyObject* converted = convertRecord(value->record, value, conversion);
    Py_LeaveRecursiveCall();
    if (converted != nullptr && PyErr_Occurred()) {
        Py_DECREF(converted);
        return nullptr;
    }
    return converted;
}
