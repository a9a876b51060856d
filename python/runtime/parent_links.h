// The list of results that every wrapper instance keeps of the instances
// holding it as their parent (runtime/parent_links.cpp).
#pragma once

#include "runtime/wrapper_object.h"

namespace binding {

// Takes `child` out of the list of the instance it is listed under, if any;
// done before the child lets go of its parent.
void leaveParentList(WrapperObject* child);

}  // namespace binding
