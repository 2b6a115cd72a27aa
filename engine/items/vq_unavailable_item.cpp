// windows.h first: the object header then drops its GetClassInfo macro.
#include <windows.h>

#include "vq_unavailable_item.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_exception.h"

#include <memory>
#include <new>

namespace {
// The creator handed to the class record below. It reports version 0, and a failed allocation
// gives null rather than an exception.
VqObject* CreateUnavailableItem(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqUnavailableItem();
}
const ClassInfo gUnavailableItemClass(ClassKey(VqUnavailableItem::kClassId), CreateUnavailableItem);
HBRUSH gHatchBrush = nullptr; // kept until the process ends
} // namespace

VqUnavailableItem::VqUnavailableItem(const ClassKey& key, VqStream& source, uint32_t start,
                                     uint32_t count)
    : key_(key) {
    // With a count of 0 the source is not touched and the record bytes stay empty.
    if (count)
        source.CopyRange(recordBytes_, start, 0, count);
}

VqUnavailableItem::VqUnavailableItem(const VqUnavailableItem& other)
    : VqItem(other), key_(other.key_), recordBytes_(other.recordBytes_) {}

VqObject* VqUnavailableItem::Clone() const {
    return new VqUnavailableItem(*this);
}

const ClassInfo& VqUnavailableItem::GetClassInfo() const {
    return gUnavailableItemClass;
}

void VqUnavailableItem::SerializeBody(VqArchive& archive, uint32_t version) {
    // Loading and saving share one order, the item's body and then the key, so a change to one
    // branch needs the same change in the other.
    VqItem::SerializeBody(archive, version);
    if (archive.IsLoading())
        ArchiveReadClassKey(archive, key_);
    else
        ArchiveWriteClassKey(archive, key_);
}

void* VqUnavailableItem::GetHatchBrush() {
    if (!gHatchBrush) {
        gHatchBrush = CreateHatchBrush(HS_FDIAGONAL, kHatchColor);
        // After a failure the brush stays null, so a later call tries again. Once made it is
        // shared by every drawing, so callers must not delete it.
        if (!gHatchBrush)
            throw VqException();
    }
    return gHatchBrush;
}

VqRect VqUnavailableItem::PaintHatch(VqWindow& window) {
    VqRect bounds;
    GetBounds(bounds);
    const VqRect inWindow = RectToWindow(bounds, window);
    const RECT r{inWindow.left, inWindow.top, inWindow.right, inWindow.bottom};
    HDC dc = window.GetDC();
    FillRect(dc, &r, static_cast<HBRUSH>(GetHatchBrush()));
    // Framed after the fill, which covers the edge pixels too. A stock brush needs no deletion.
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return inWindow;
}

void VqUnavailableItem::Draw(VqWindow& window) {
    PaintHatch(window);
}

void VqUnavailableItem::DrawReversed(VqWindow& window, VqItemUpdateInfo* record) {
    if (!IsVisible(window))
        return;
    // Painting runs front to back, so the later passes come first and the hatch last. The hatch's
    // rectangle goes to the record only once it is painted.
    DrawThirdPass(window, record);
    DrawSecondPass(window, record);
    const VqRect painted = PaintHatch(window);
    if (record)
        record->ExcludePaintedRects(window, &painted, nullptr);
}

VqObject* VqUnavailableItem::ReadStoredObject() {
    // Rewinds first, since filling the bytes or an earlier read can leave the position elsewhere.
    recordBytes_.Seek(0);
    VqArchive archive(&recordBytes_, 1, VqArchive::kDocument);
    return archive.ReadObject(1);
}

void VqUnavailableItem::SetRecordBytes(VqStream& stream) {
    // Emptied before appending, so a shorter new record leaves no tail of the old one.
    recordBytes_.SetLength(0);
    recordBytes_.Seek(0);
    recordBytes_.Append(stream);
}
