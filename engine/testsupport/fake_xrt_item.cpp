/*
 * Registers a countable media item under its class id and judges its image by probing the bytes of
 * its stream. Both constructors raise liveCount and the destructor lowers it, so clones are
 * counted too.
 */
#include "fake_xrt_item.h"

#include "vq_class_info.h"
#include "vq_stream.h"
#include "vqmkkez.h"

#include <limits>
#include <new>

namespace {
VqObject* CreateFakeXrtItem(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) FakeXrtItem();
}
const ClassInfo gFakeXrtItemClass(ClassKey(FakeXrtItem::kClassId), CreateFakeXrtItem);
} // namespace

FakeXrtItem::FakeXrtItem() {
    SetSizeField(defaultSize);
    ++liveCount;
}

FakeXrtItem::FakeXrtItem(const FakeXrtItem& other) : VqXrtItem(other) {
    ++liveCount;
}

FakeXrtItem::~FakeXrtItem() {
    --liveCount;
}

const ClassInfo& FakeXrtItem::GetClassInfo() const {
    return gFakeXrtItemClass;
}

int32_t FakeXrtItem::HasImage(int32_t* known) {
    if (known)
        *known = 0;
    // A missing, empty or oversized stream leaves known at 0, as does a failed probe. The size
    // limit keeps the cast to int32_t from overflowing.
    VqStream* stream = GetStream(0, 0);
    if (!stream || stream->Length() == 0 ||
        stream->Length() > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    VqStream::Buffer whole(stream, 0xFFFFFFFFu, 0);
    int32_t type = 0;
    if (VqmGetType(whole.GetData(1), static_cast<int32_t>(whole.GetLength()), &type) != VQM_OK)
        return 0;
    if (known)
        *known = 1;
    return type == VQM_TYPE_BMP || type == VQM_TYPE_GIF || type == VQM_TYPE_JPEG ? 1 : 0;
}
