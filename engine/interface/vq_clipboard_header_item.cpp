/*
 * Ties the item to a static class record, whose factory makes instances for archives, and gives
 * copying through Clone, which relies on the copy constructor.
 */
#include "vq_clipboard_header_item.h"

#include "vq_class_info.h"

#include <new>

namespace {
// Read from an archive: the flag says so.
VqObject* CreateHeaderItem(uint16_t* version) {
    *version = 0;
    // Out of memory, this yields null, whereas Clone's plain new raises.
    return new (std::nothrow) VqClipboardHeaderItem(1);
}
const ClassInfo gHeaderItemClass(ClassKey(VqClipboardHeaderItem::kClassId), CreateHeaderItem);
} // namespace

VqClipboardHeaderItem::~VqClipboardHeaderItem() = default;

VqObject* VqClipboardHeaderItem::Clone() const {
    return new VqClipboardHeaderItem(*this);
}

const ClassInfo& VqClipboardHeaderItem::GetClassInfo() const {
    return gHeaderItemClass;
}

void VqClipboardHeaderItem::GetClipboardFormats(VqDWordArray& formats) {
    VqItem::GetClipboardFormats(formats);
}
