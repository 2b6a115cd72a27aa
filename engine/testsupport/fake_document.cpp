/*
 * Gives tests a document whose size limits, visual order and write order are set through public
 * fields. The class record at file scope ties the class id to a factory that makes an empty
 * document. The body carries the size limits and growth flags, written and read in one fixed
 * order. The switches skipHidden, grandchildrenFirst and pageSize are copied by the copy
 * constructor but not archived, so a document made by the factory starts with their defaults.
 */
#include "fake_document.h"

#include "vq_stream_surrogate.h"

#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_item_attributes.h"
#include "vq_item_iterators.h"

#include <new>

namespace {
VqObject* CreateFakeDocument(uint16_t* version) {
    *version = 0;
    // With nothrow, a failed allocation of the object gives null instead of an exception.
    return new (std::nothrow) FakeDocument();
}
const ClassInfo gFakeDocumentClass(ClassKey(FakeDocument::kClassId), CreateFakeDocument);
} // namespace

FakeDocument::FakeDocument(int32_t resolutionX, int32_t resolutionY)
    : VqDocument(resolutionX, resolutionY) {
    SetAutoGrow(0, 0);
    ++liveCount;
}

FakeDocument::FakeDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqDocument(window, resolutionX, resolutionY) {
    SetAutoGrow(0, 0);
    ++liveCount;
}

FakeDocument::FakeDocument(const FakeDocument& other)
    : VqDocument(other), minimumSize(other.minimumSize), maximumSize(other.maximumSize),
      skipHidden(other.skipHidden), grandchildrenFirst(other.grandchildrenFirst),
      pageSize(other.pageSize) {
    // SetAutoGrow is not called here, unlike in the other two constructors: the growth flags stay
    // as the base's copy constructor leaves them.
    ++liveCount;
}

FakeDocument::~FakeDocument() {
    --liveCount;
    // The children leave while the selection still exists.
    DeleteChildren();
}

void FakeDocument::SerializeBody(VqArchive& archive, uint32_t version) {
    VqDocument::SerializeBody(archive, version);
    if (!archive.IsLoading()) {
        // The values carry no tags, so the reader below depends on this order. A minimum of 10 by
        // 20 and a maximum of 300 by 400 go out as 10, 20, 300, 400, followed by the two growth
        // flags.
        for (int32_t value : {minimumSize.x, minimumSize.y, maximumSize.x, maximumSize.y,
                              GrowsHorizontally(), GrowsVertically()})
            archive.WriteVarInt(value, 0);
        return;
    }
    int32_t values[6];
    // Reading into an array fixes the order. Two reads made as arguments of one VqPoint
    // constructor could run in either order and swap x with y.
    for (int32_t& value : values)
        value = archive.ReadVarInt(0);
    minimumSize = VqPoint(values[0], values[1]);
    maximumSize = VqPoint(values[2], values[3]);
    SetAutoGrow(values[4], values[5]);
}

void FakeDocument::WriteReferencedObjects(VqArchive& archive) {
    if (!grandchildrenFirst || archive.IsLoading()) {
        VqDocument::WriteReferencedObjects(archive);
        return;
    }
    ChildIterator children(this);
    for (VqItem* child = children.First(); child; child = children.Next()) {
        ChildIterator grandchildren(child);
        for (VqItem* g = grandchildren.First(); g; g = grandchildren.Next())
            archive.WriteObject(g);
        // The parent follows its children: a child holding a and b is written as a, b, child.
        archive.WriteObject(child);
    }
    // The base is not called on this path, so the targets of the shared streams have to be written
    // here, after the items.
    SharedStreamIterator streams(*this);
    for (VqSharedStream* shared = streams.First(); shared; shared = streams.Next())
        archive.WriteObject(shared->GetTarget());
}

VqItemIterator* FakeDocument::NewVisOrderIterator(VqItem* item) {
    if (skipHidden)
        return new NoHiddenVisOrderIterator(item);
    return VqDocument::NewVisOrderIterator(item);
}

void FakeDocument::GetSize(VqPoint& out) const {
    if (pageSize)
        VqItem::GetSize(out);
    else
        VqDocument::GetSize(out);
}

int FakeDocument::GetMaximumSize(VqPoint& out) {
    out = maximumSize;
    return 1;
}

int FakeDocument::GetMinimumSize(VqPoint& out) {
    out = minimumSize;
    return 1;
}

void FakeDocument::SetReadOnly(int readOnly) {
    if (readOnly)
        SetAttribute(new VqReadOnlyAttribute());
    else
        DeleteAttribute(VqReadOnlyAttribute::kId);
}

const ClassInfo& FakeDocument::GetClassInfo() const {
    return gFakeDocumentClass;
}
