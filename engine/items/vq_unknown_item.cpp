/*
 * Stands in for an item of an unregistered class: it reads the common item members, then steps
 * over the numbers that follow so the record reader can carry on at the terminator.
 */
#include "vq_unknown_item.h"

#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_stream.h"

#include <new>

namespace {
VqObject* CreateUnknownItem(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqUnknownItem();
}
const ClassInfo gUnknownItemClass(ClassKey(VqUnknownItem::kClassId), CreateUnknownItem);
} // namespace

// The placeholder base and the stored key start afresh, so a clone does not carry the stored class
// number.
VqUnknownItem::VqUnknownItem(const VqUnknownItem& other) : VqItem(other), VqUnknownPlaceholder() {}

VqObject* VqUnknownItem::Clone() const {
    return new VqUnknownItem(*this);
}

const ClassInfo& VqUnknownItem::GetClassInfo() const {
    return gUnknownItemClass;
}

void VqUnknownItem::SetStoredClass(const ClassKey& key) {
    // Shifted as unsigned so a negative id brings in no sign bits; 0x1081, for example, becomes
    // 0x42.
    storedKey_ = ClassKey(static_cast<int32_t>(static_cast<uint32_t>(key.id) >> 6));
}

void VqUnknownItem::SerializeBody(VqArchive&, uint32_t) {}

void VqUnknownItem::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqItem::SerializeMembers(archive, version);
    if (!archive.IsLoading())
        return;
    VqStream& stream = *archive.GetStream();
    for (;;) {
        const uint32_t before = stream.Tell();
        if (archive.ReadVarInt(0) == 0) {
            // Steps back before the 0 just read: after 5, 9, 0 the stream stands at the 0, which
            // the record reader still needs.
            stream.Seek(before);
            return;
        }
    }
}
