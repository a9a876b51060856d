// The sixteen records of the module, sorted by mangled name.
#include "module/type_records.h"

#include "module/client_types.h"
#include "module/wrapped_types.h"
#include "runtime/record_table.h"

namespace {

using binding::wrappedBy;

// Each of these links a record to the Python type that wraps its client type. The table rows hold
// their addresses, so they live at namespace scope, as long as the table does.
binding::ClientData connectionData = wrappedBy(&connectionType);
binding::ClientData connectionEventWatcherData = wrappedBy(&connectionEventWatcherType);
binding::ClientData dataBufferData = wrappedBy(&dataBufferType);
binding::ClientData errorData = wrappedBy(&errorType);
binding::ClientData formatterData = wrappedBy(&formatterType);
binding::ClientData messageData = wrappedBy(&messageType);
binding::ClientData requestData = wrappedBy(&requestType);
binding::ClientData responseData = wrappedBy(&responseType);
binding::ClientData tableData = wrappedBy(&tableType);
binding::ClientData valueData = wrappedBy(&valueType);
binding::ClientData valueListData = wrappedBy(&valueListType);

// The rows must stay in the order of TypeIndex in client_types.h, which is sorted by mangled name,
// because each type finds its record by that index. A new row needs its enumerator at the same
// place, which also moves kRecordCount. Uppercase names sort before lowercase ones, so
// "_p_SwigPyObject" comes before "_p_char". The last five rows have no client data: no wrapper
// type holds them, and they are carried only as pointer objects. The kernel handle's type
// "ZRHndlp" shares the "_p_void" row.
binding::RecordTable<binding::kRecordCount> recordTable({
    {"_p_QORConnection", "struct QORConnection *|QORConnection *", nullptr, nullptr, &connectionData, 0},
    {"_p_QORConnectionEventWatcher", "struct QORConnectionEventWatcher *|QORConnectionEventWatcher *", nullptr,
     nullptr, &connectionEventWatcherData, 0},
    {"_p_QORDataBuffer", "struct QORDataBuffer *|QORDataBuffer *", nullptr, nullptr, &dataBufferData, 0},
    {"_p_QORError", "struct QORError *|QORError *", nullptr, nullptr, &errorData, 0},
    {"_p_QORFormatter", "struct QORFormatter *|QORFormatter *", nullptr, nullptr, &formatterData, 0},
    {"_p_QORMessage", "struct QORMessage *|QORMessage *", nullptr, nullptr, &messageData, 0},
    {"_p_QORRequest", "struct QORRequest *|QORRequest *", nullptr, nullptr, &requestData, 0},
    {"_p_QORResponse", "struct QORResponse *|QORResponse *", nullptr, nullptr, &responseData, 0},
    {"_p_QORTable", "struct QORTable *|QORTable *", nullptr, nullptr, &tableData, 0},
    {"_p_QORValue", "struct QORValue *|QORValue *", nullptr, nullptr, &valueData, 0},
    {"_p_QORValueList", "struct QORValueList *|QORValueList *", nullptr, nullptr, &valueListData, 0},
    // Given the runtime type "SwigPyObject" at initialisation.
    {"_p_SwigPyObject", "SwigPyObject *", nullptr, nullptr, nullptr, 0},
    {"_p_char", "char *", nullptr, nullptr, nullptr, 0},
    {"_p_int", "int *|int32_t *", nullptr, nullptr, nullptr, 0},
    {"_p_long_long", "int64_t *|long long *", nullptr, nullptr, nullptr, 0},
    {"_p_void", "ZRHndlp|void *", nullptr, nullptr, nullptr, 0},
});

}  // namespace

// This is the record that module_init hands to initialiseModule, so that the module joins the
// shared registry.
binding::ModuleRecord& moduleTypeRecords() { return recordTable.module(); }
