// The engine document's painting: background, passes, invalidation and visibility.
#include "fo_document.h"

#include "vq_exception.h"

// Being built: raises VqNullObject until its body lands.
void foDocument::DrawBackground(KitDrawRecord&) {
    throw VqNullObject();
}
