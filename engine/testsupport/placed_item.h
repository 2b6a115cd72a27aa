// Puts an item at given bounds inside a parent, for tests and benchmarks that build pages by hand.
#pragma once

#include "vq_geometry.h"
#include "vq_item.h"
#include "vq_rect.h"

template <class T> T* Place(VqItem& parent, T* item, const VqRect& bounds) {
    item->SetTranslation(bounds.TopLeft());
    item->SetSizeField({bounds.Width(), bounds.Height()});
    item->AdoptGeometry(new VqGeometry(bounds));
    parent.AddChild(item);
    return item;
}
