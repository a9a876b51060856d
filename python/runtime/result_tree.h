// The one walk over the results made from an instance, at any depth, through
// the lists each instance keeps of the results it is the parent of
// (runtime/parent_links.cpp).  Emptying an instance marks the results below
// it, and a destroy() looks whether a call uses one of them; both pass over
// a result already marked, and its whole subtree with it: results under a
// destroyed parent stand for no client object, so no call reads memory of
// theirs, and a result made under a marked parent is marked when it is made,
// so everything below a marked result is marked already.  The walk keeps no
// stack, however deep lists nest.
#pragma once

#include "runtime/wrapper_object.h"

namespace binding {

// Calls `visit(result)` for every result below `root` (not `root` itself)
// that is unmarked when the walk reaches it, a parent before its results; a
// visit may mark the result it is given, and the walk still goes below it.
// The walk ends as soon as a visit returns true, and says whether one did.  `Node` is WrapperObject or
// const WrapperObject.
template <class Node, class Visit>
bool visitUnmarkedResults(Node* root, Visit&& visit) {
    Node* node = root->firstChild;
    while (node != nullptr) {
        if (node->parentGone == 0) {
            if (visit(node)) return true;
            if (node->firstChild != nullptr) {
                node = node->firstChild;
                continue;
            }
        }
        // On to the next sibling, climbing as far as needed.
        while (node != root && node->nextSibling == nullptr) node = node->listedUnder;
        if (node == root) break;
        node = node->nextSibling;
    }
    return false;
}

}  // namespace binding
