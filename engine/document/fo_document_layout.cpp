// The engine document's size, layout and scrolling.
#include "fo_document.h"

#include "vq_exception.h"

// Being built: each raises VqNullObject until its body lands.
void foDocument::InvalidateView(int32_t) {
    throw VqNullObject();
}

void foDocument::ScrollTo(int32_t, int32_t, int32_t) {
    throw VqNullObject();
}

void foDocument::GetViewSize(int32_t&, int32_t&) {
    throw VqNullObject();
}

void foDocument::ScrollTextIntoView(int32_t, int32_t, int32_t) {
    throw VqNullObject();
}

// Being built: every added child asks for it, so until its body lands it does nothing.
void foDocument::RecalculateSize() {}

void foDocument::GetLayoutSize(int32_t&, int32_t&) {
    throw VqNullObject();
}
