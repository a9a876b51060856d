// MV_QORValue.toPython(ignored1, tableExtra1, errors, tableExtra2, tableFn,
// ignored6, datetimeFn, dateFn, timeFn): scalars and texts become Python
// numbers and strs, lists become lists (or dicts when their first item has a
// key), blobs go through mivo.blob, and tables, dates, times and datetimes
// through the caller's callbacks.  Type codes and payloads are read from the
// value record itself; only lists, keys and tables need client operations.
#include "types/value_to_python.h"

#include <cstdint>
#include <cstring>

#include "qor/table.h"
#include "qor/value.h"
#include "kernel/text_utf8.h"
#include "kernel/zr_abi.h"
#include "module/client_types.h"
#include "runtime/call_shapes.h"
#include "types/conversion_hold.h"
#include "types/python_ref.h"

namespace {

constexpr const char* kWrapper = "MV_QORValue_toPython";
constexpr Py_ssize_t kArgumentCount = 9;

// What every nested conversion is handed down unchanged.
struct Conversion {
    PyObject* owner;        // the MV_QORValue the call was made on
    const ConversionHold* hold;  // the owner and what it lives in
    const char* errors;     // error handler for texts and keys; null: strict
    PyObject* tableExtra1;
    PyObject* tableExtra2;
    PyObject* tableFn;
    PyObject* datetimeFn;
    PyObject* dateFn;
    PyObject* timeFn;
};

PyObject* convertValue(QORValue* value, const Conversion& conversion);

// Python code runs between two reads of the client values: the callbacks,
// the blob class, the imports, an error handler, a finalizer.  It may destroy
// the value the call was made on, or what that value lives in (its response
// or value list), which gives back the memory of every nested value.  So each
// read that follows Python code is preceded by this check; false with
// RuntimeError set when the value is gone.
bool ownerIsIntact(const Conversion& conversion) {
    return conversion.hold->intact("the value, or what it belongs to, was destroyed during the conversion");
}

PyObject* decodeText(const char* text, const char* errors) {
    if (text == nullptr) return PyUnicode_FromStringAndSize("", 0);
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlenNullSafe(text)), errors);
}

PyObject* callWithCount(PyObject* callback, long long count) {
    PyRef number(PyLong_FromLongLong(count));
    if (!number) return nullptr;
    return PyObject_CallOneArg(callback, number.get());
}

PyObject* convertBlob(const QORValueRecord& record, PyObject* blobClass) {
    const char* data = reinterpret_cast<const char*>(record.value);
    // A blob without data holds nothing to read, whatever length it claims.
    const Py_ssize_t length = data != nullptr && record.count > 0 ? static_cast<Py_ssize_t>(record.count) : 0;
    PyRef bytes(PyBytes_FromStringAndSize(length > 0 ? data : "", length));
    if (!bytes) return nullptr;
    return PyObject_CallOneArg(blobClass, bytes.get());
}

PyObject* convertTable(QORValue* value, const Conversion& conversion) {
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

// Item i of a list value, or null with an exception set.
QORValue* listItem(QORValue* value, int64_t index) {
    QORValue* item = QORValue_getListItem(value, static_cast<int32_t>(index));
    if (item == nullptr && !PyErr_Occurred()) PyErr_NoMemory();  // the index is in range: only the pool failed
    return item;
}

PyObject* convertList(QORValue* value, const Conversion& conversion) {
    const int64_t count = QORValue_getListNItems(value);
    if (PyErr_Occurred()) return nullptr;
    const bool keyed = count > 0 && QORValue_hasKeys(value) != 0;
    if (PyErr_Occurred()) return nullptr;
    if (count > INT32_MAX) return PyErr_NoMemory();

    if (!keyed) {
        PyRef list(PyList_New(static_cast<Py_ssize_t>(count)));
        if (!list) return nullptr;
        for (int64_t i = 0; i < count; ++i) {
            if (!ownerIsIntact(conversion)) return nullptr;
            QORValue* item = listItem(value, i);
            if (item == nullptr) return nullptr;
            PyObject* converted = convertValue(item, conversion);
            if (converted == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), converted);
        }
        return list.release();
    }

    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    for (int64_t i = 0; i < count; ++i) {
        if (!ownerIsIntact(conversion)) return nullptr;
        QORValue* item = listItem(value, i);
        if (item == nullptr) return nullptr;
        // A keyless item of a keyed list goes under the empty key.
        const char* keyText = QORValue_getKey(item);
        if (PyErr_Occurred()) return nullptr;
        PyRef key(decodeText(keyText, conversion.errors));
        if (!key) return nullptr;
        PyRef converted(convertValue(item, conversion));
        if (!converted) return nullptr;
        if (PyDict_SetItem(dict.get(), key.get(), converted.get()) != 0) return nullptr;
    }
    return dict.release();
}

PyObject* convertRecord(QORValue* value, const QORValueRecord& record, const Conversion& conversion,
                        PyObject* blobClass) {
    const uint32_t code = static_cast<uint32_t>(record.type);
    switch (code) {
        case QOR_TYPE_NIL:
            Py_RETURN_NONE;
        case QOR_TYPE_INT32:
            return PyLong_FromLong(static_cast<int32_t>(static_cast<uint32_t>(record.value)));
        case QOR_TYPE_INT64:
            return PyLong_FromLongLong(static_cast<int64_t>(record.value));
        case QOR_TYPE_DOUBLE: {
            double number;
            std::memcpy(&number, &record.value, sizeof number);
            return PyFloat_FromDouble(number);
        }
        case QOR_TYPE_STRING:
            return decodeText(reinterpret_cast<const char*>(record.value), conversion.errors);
        case QOR_TYPE_BOOLEAN:
            return PyBool_FromLong((record.value & 0xFF) != 0);
        case QOR_TYPE_TABLE:
            return convertTable(value, conversion);
        case QOR_TYPE_ITEMS:
        case QOR_TYPE_LIST:
            return convertList(value, conversion);
        case QOR_TYPE_BLOB:
            return convertBlob(record, blobClass);
        case QOR_TYPE_DATE:
            return callWithCount(conversion.dateFn, static_cast<int32_t>(static_cast<uint32_t>(record.value)));
        case QOR_TYPE_TIME:
            return callWithCount(conversion.timeFn, static_cast<int64_t>(record.value));
        case QOR_TYPE_DATETIME:
            return callWithCount(conversion.datetimeFn, static_cast<int64_t>(record.value));
        default:
            PyErr_Format(PyExc_TypeError, "Unrecognized data type: %d", static_cast<int>(record.type));
            return nullptr;
    }
}

PyObject* convertValue(QORValue* value, const Conversion& conversion) {
    // The package is looked up anew for every value, nested ones included.
    PyRef mivo(PyImport_ImportModule("mivo"));
    if (!mivo) return nullptr;
    PyRef blobClass(PyObject_GetAttrString(mivo.get(), "blob"));
    if (!blobClass) return nullptr;
    // A value without record (an emptied object, MV_QORValue(), an item the
    // server left out) has nothing to convert.
    if (value == nullptr) Py_RETURN_NONE;
    if (!ownerIsIntact(conversion)) return nullptr;
    if (value->record == nullptr) Py_RETURN_NONE;
    // Lists nest as deep as the server sends them; the interpreter's limit
    // turns a runaway depth into RecursionError instead of a blown stack.
    if (Py_EnterRecursiveCall(" while converting a value")) return nullptr;
    PyObject* converted = convertRecord(value, *value->record, conversion, blobClass.get());
    Py_LeaveRecursiveCall();
    return converted;
}

}  // namespace

PyObject* valueToPython(PyObject* self, PyObject* args) {
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given != kArgumentCount) {
        binding::raiseArgumentCountError(kWrapper, kArgumentCount, given);
        return nullptr;
    }
    void* pointer = nullptr;
    if (binding::convertPointer(self, binding::recordFor<QORValue>(), &pointer) != 0) {
        binding::raiseArgumentError(binding::kNoMatch, kWrapper, 1, "struct QORValue *");
        return nullptr;
    }
    binding::ArgumentConverter<const char*> errors;
    if (!binding::convertOne(errors, PyTuple_GET_ITEM(args, 2), kWrapper, 4)) return nullptr;
    const ConversionHold hold(self, binding::recordFor<QORValue>());
    const Conversion conversion{
        .owner = self,
        .hold = &hold,
        .errors = errors.get(),
        .tableExtra1 = PyTuple_GET_ITEM(args, 1),
        .tableExtra2 = PyTuple_GET_ITEM(args, 3),
        .tableFn = PyTuple_GET_ITEM(args, 4),
        .datetimeFn = PyTuple_GET_ITEM(args, 6),
        .dateFn = PyTuple_GET_ITEM(args, 7),
        .timeFn = PyTuple_GET_ITEM(args, 8),
    };
    PyObject* converted = convertValue(static_cast<QORValue*>(pointer), conversion);
    if (converted != nullptr && PyErr_Occurred()) {
        Py_DECREF(converted);
        return nullptr;
    }
    return converted;
}
