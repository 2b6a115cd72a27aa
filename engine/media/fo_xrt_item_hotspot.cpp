// FoXrtItem's part in making hotspot links on its picture.
#include "fo_xrt_item.h"

#include "vq_exception.h"
#include "vq_property_blocks.h"

void FoXrtItem::AddHotspotCreationCommand(foCreatorDestroyerProp&) {
    // The hotspot creation command comes with the document's background and hotspot code.
    throw VqNotImplemented();
}
