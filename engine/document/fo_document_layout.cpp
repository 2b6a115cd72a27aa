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

void foDocument::RecalculateSize() {
    throw VqNullObject();
}

void foDocument::GetLayoutSize(int32_t&, int32_t&) {
    throw VqNullObject();
}
