// The engine document's background colour and the style reports to the host.
#include "fo_document.h"

#include "vq_exception.h"

// Being built: each raises VqNullObject until its body lands.
uint32_t foDocument::GetBackgroundColor(int32_t) {
    throw VqNullObject();
}

void foDocument::SendStyleInfo(VqItem*, int32_t) {
    throw VqNullObject();
}
