// The engine document's paste, copy and cut.
#include "fo_document.h"

#include "vq_exception.h"

// Being built: each raises VqNullObject until its body lands.
void foDocument::CopyToClipboard(int32_t) {
    throw VqNullObject();
}

void foDocument::Paste() {
    throw VqNullObject();
}

void foDocument::MoveSelectedTextToFrame() {
    throw VqNullObject();
}
