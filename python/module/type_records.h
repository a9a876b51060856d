// The module's record table for the registry.
#pragma once

#include "runtime/type_record.h"

binding::ModuleRecord& moduleTypeRecords();
