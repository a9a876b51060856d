// Which results stand for no client object because a parent's was
// destroyed.  A result lives in the memory of its parent (a value in a
// response's pool, a nested list in its parent list's), and that parent in
// the memory of its own, so a destroy at any level takes the memory of every
// result below it.  Every conversion of a result has to know that, and
// chains of parents grow as deep as lists nest: instead of walking up the
// chain on each call, each instance lists the results it is the parent of,
// and emptying one marks its whole subtree at once.  A result made under a
// marked or emptied parent is marked when it is made, so a marked instance
// only ever has marked results below it, and a subtree already marked is
// never walked again.
#include "runtime/parent_links.h"

#include "runtime/result_tree.h"

namespace binding {

void adoptParent(WrapperObject* child, PyObject* parent) {
    if (parent == nullptr || parent == Py_None) return;
    child->parent = Py_NewRef(parent);
    // Whatever is not a pointer object ends the chain of parents.
    if (!isPointerObject(parent)) return;
    WrapperObject* holder = asWrapper(parent);
    if (holder->pointer == nullptr) child->parentGone = 1;
    // Only instances of this layout have the list; the parent of a result is
    // always one of them, but one of another module is never written to.
    if (!hasInstanceLayout(holder)) return;
    if (holder->parentGone != 0) child->parentGone = 1;
    child->listedUnder = holder;
    child->nextSibling = holder->firstChild;
    if (holder->firstChild != nullptr) holder->firstChild->previousSibling = child;
    holder->firstChild = child;
}

void leaveParentList(WrapperObject* child) {
    WrapperObject* holder = child->listedUnder;
    if (holder == nullptr) return;
    if (child->previousSibling != nullptr) {
        child->previousSibling->nextSibling = child->nextSibling;
    } else {
        holder->firstChild = child->nextSibling;
    }
    if (child->nextSibling != nullptr) child->nextSibling->previousSibling = child->previousSibling;
    child->listedUnder = nullptr;
    child->nextSibling = nullptr;
    child->previousSibling = nullptr;
}

void emptyInstance(WrapperObject* self) {
    self->pointer = nullptr;
    self->own = 0;
    visitUnmarkedResults(self, [](WrapperObject* result) {
        result->parentGone = 1;
        return false;
    });
}

}  // namespace binding
