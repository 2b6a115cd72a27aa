#include "vq_unknown_document.h"

#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_stream.h"

#include <new>

namespace {
VqObject* CreateUnknownDocument(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqUnknownDocument();
}
const ClassInfo gUnknownDocumentClass(ClassKey(VqUnknownDocument::kClassId), CreateUnknownDocument);
} // namespace

VqUnknownDocument::VqUnknownDocument() : VqDocument(0, 0) {}

VqUnknownDocument::VqUnknownDocument(const VqUnknownDocument& other)
    : VqDocument(other), VqUnknownPlaceholder(), storedKey_(other.storedKey_) {}

VqObject* VqUnknownDocument::Clone() const {
    return new VqUnknownDocument(*this);
}

const ClassInfo& VqUnknownDocument::GetClassInfo() const {
    return gUnknownDocumentClass;
}

void VqUnknownDocument::SerializeBody(VqArchive&, uint32_t) {}

void VqUnknownDocument::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqDocument::SerializeMembers(archive, version);
    if (!archive.IsLoading())
        return;
    VqStream& stream = *archive.GetStream();
    // A truncated record ends the stream before a 0: the read raises and the record fails.
    for (;;) {
        const uint32_t before = stream.Tell();
        if (archive.ReadVarInt(0) == 0) {
            stream.Seek(before);
            return;
        }
    }
}
