// The item's share of an object record and the passes that tie a read tree together.
//
// Record: [object part: own id, persist mode, parent id with is-a-child flag, stream references
// ended by -2, 0] [layout-rule record] [stratum, one raw byte] [flags word and the payloads of
// the attributes it names] and, for persist modes 1 and 2, [attribute list] [one stream index
// per stream reference].
#include "vq_item.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_color_attributes.h"
#include "vq_exception.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_attributes.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_object_container.h"
#include "vq_stream.h"
#include "vq_stream_surrogate.h"
#include "vq_waiting_children.h"

#include <memory>

namespace {
// Flags word bits.
constexpr int32_t kPlayOnDownload = 0x1;
constexpr int32_t kHidden = 0x4;
constexpr int32_t kForeColor = 0x8;
constexpr int32_t kBackColor = 0x10;
constexpr int32_t kReadOnly = 0x20;
constexpr int32_t kSourceFile = 0x40;
constexpr int32_t kName = 0x80;
constexpr int32_t kSizeLock = 0x100;
constexpr int32_t kSizeLockSecond = 0x200;
constexpr int32_t kLocationLock = 0x400;
constexpr int32_t kLocationLockSecond = 0x800;

constexpr int32_t kPendingBlock = 10;

// Reads one stored attribute payload into a new attribute and sets it on the item.
template <class Attribute> void ReadStored(VqArchive& archive, VqItem& item) {
    auto attribute = std::make_unique<Attribute>();
    attribute->Serialize(archive);
    item.SetAttribute(attribute.release());
}

void WriteStored(VqArchive& archive, VqAttribute* attribute) {
    if (attribute)
        attribute->Serialize(archive);
}

// Deletes the pending stream list and clears the item's pointer when its scope ends.
class VqStreamInfoListJanitor {
public:
    explicit VqStreamInfoListJanitor(VqTList<VqItem::VqStreamInfo>*& list) : list_(list) {}
    VqStreamInfoListJanitor(const VqStreamInfoListJanitor&) = delete;
    VqStreamInfoListJanitor& operator=(const VqStreamInfoListJanitor&) = delete;
    ~VqStreamInfoListJanitor() {
        if (list_) {
            list_->DeleteAll();
            delete list_;
            list_ = nullptr;
        }
    }

private:
    VqTList<VqItem::VqStreamInfo>*& list_;
};
} // namespace

// ---- Passes ----

void VqItem::BeginArchive(VqArchive& archive) {
    VqObject::BeginArchive(archive);
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next())
        child->BeginArchive(archive);
}

void VqItem::ResolvePendingStreams(VqArchive& archive, int end) {
    if (!archive.IsLoading() || !pendingStreams_)
        return;
    VqStreamInfoListJanitor janitor(pendingStreams_);
    VqTListIterator<VqStreamInfo> it(*pendingStreams_);
    for (VqStreamInfo* info = it.First(); info; info = it.Next()) {
        info->Resolve(0);
        auto* stream = dynamic_cast<VqStream*>(info->GetObject());
        if (!stream)
            throw VqCorruptArchive();
        if (end)
            stream->EndArchive(archive);
        else
            stream->ResolveAfterLoad(archive);
    }
    AttachLoadedStreams();
}

void VqItem::ResolveAfterLoad(VqArchive& archive) {
    VqObject::ResolveAfterLoad(archive);
    ResolvePendingStreams(archive, 0);
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next())
        child->ResolveAfterLoad(archive);
}

void VqItem::EndArchive(VqArchive& archive) {
    VqObject::EndArchive(archive);
    ResolvePendingStreams(archive, 1);
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next())
        child->EndArchive(archive);
}

void VqItem::AttachLoadedStreams() {
    if (!pendingStreams_)
        return;
    VqStreamInfoListJanitor janitor(pendingStreams_);
    VqTListIterator<VqStreamInfo> it(*pendingStreams_);
    for (VqStreamInfo* info = it.First(); info; info = it.Next()) {
        auto* stream = dynamic_cast<VqStream*>(info->GetObject());
        if (!stream)
            throw VqCorruptArchive();
        SetStream(stream, info->index);
    }
}

void VqItem::WriteReferencedObjects(VqArchive& archive) {
    if (archive.IsLoading())
        return;
    ChildIterator children(this);
    for (VqItem* child = children.First(); child; child = children.Next())
        archive.WriteObject(child);
    SharedStreamIterator streams(*this);
    for (VqSharedStream* shared = streams.First(); shared; shared = streams.Next())
        archive.WriteObject(shared->GetTarget());
}

// ---- The record ----

void VqItem::Serialize(VqArchive& archive, uint32_t version) {
    VqObject::Serialize(archive, version);
    if (!archive.IsLoading()) {
        geometry_->Serialize(archive, *this, size_, transform_);
        archive.Write(&stratum_, 1);
        SerializeFields(archive, version);
        return;
    }
    geometry_->Serialize(archive, *this, size_, transform_);
    int8_t stratum = 0;
    archive.Read(&stratum, 1);
    SetStratum(stratum);
    VqPoint location;
    geometry_->ComputeLocationAfterLoad(*this, location, size_);
    transform_.SetTranslation(location);
    SerializeFields(archive, version);
}

void VqItem::WriteParentId(VqArchive& archive) {
    VqItem* parent = GetParent(0);
    VqObjectContainer* container = archive.GetObjectContainer();
    if (!parent || !container) {
        archive.WriteVarInt(kNoArchiveId, 0);
        return;
    }
    const ArchiveId id = container->FindOrAddObject(parent->GetKey());
    archive.WriteVarInt(id * 2 + (isChild_ ? 1 : 0), 0);
}

ArchiveId VqItem::ReadParentId(VqArchive& archive) {
    const int32_t value = archive.ReadVarInt(0);
    if (value == kNoArchiveId) {
        isChild_ = 0;
        return kNoArchiveId;
    }
    const ArchiveId id = value >> 1;
    // An id counts objects met in the stream, each of which took at least one byte.
    if (value < 0 || static_cast<uint32_t>(id) >= archive.GetStream()->Length())
        throw VqCorruptArchive();
    isChild_ = value & 1;
    return id;
}

void VqItem::AttachWaitingChildren(VqArchive& archive) {
    VqWaitingChildren* waiting = VqWaitingChildren::Find(archive);
    VqObjectContainer* container = archive.GetObjectContainer();
    if (!waiting || !container || waiting->GetCount() == 0)
        return;
    const ArchiveId id = container->FindObject(GetKey());
    if (id < 0)
        return;
    std::vector<VqItem*> children = waiting->Take(id);
    // None of them names a parent until it is linked: a child that a failure leaves out of the
    // list then heads a tree of its own, which the container's owner frees, instead of naming
    // a parent that does not own it.
    for (VqItem* child : children)
        child->parent_.SetObject(nullptr);
    // Each goes to the head, last read first, so the list keeps the order of reading.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        VqItem* child = *it;
        try {
            LinkChild(child, 1);
        } catch (const VqItemException&) {
            // A child that cannot join (it is an ancestor of this item) waits on for ever and
            // goes with the archive.
            if (child->GetParent(0) != this)
                waiting->Add(kEndOfReferences, child);
            throw;
        }
    }
}

void VqItem::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqObject::SerializeMembers(archive, version);
    if (!archive.IsLoading()) {
        WriteParentId(archive);
        SharedStreamIterator it(*this);
        for (VqSharedStream* shared = it.First(); shared; shared = it.Next())
            ArchiveWriteReference(archive, VqStreamRef(shared->GetTarget()));
        ArchiveWriteId(archive, kEndOfReferences);
        return;
    }

    const ArchiveId parentId = ReadParentId(archive);
    const int32_t isChild = isChild_;
    isChild_ = 0; // until the item is linked
    VqObjectContainer* container = archive.GetObjectContainer();
    // An item joins a tree only when the container holds it (a record that reused another
    // object's id is not held, and its reader deletes it).
    if (container && !container->Holds(this))
        throw VqCorruptArchive();
    parent_.SetObject(nullptr);
    if (parentId != kNoArchiveId) {
        parent_.SetId(parentId);
        if (container)
            container->AddWaiting(parentId, &parent_);
        parent_.Resolve(0);
    }
    if (VqObject* object = parent_.GetObject()) {
        auto* parent = dynamic_cast<VqItem*>(object);
        if (!parent) {
            parent_.SetObject(nullptr);
            throw VqCorruptArchive(); // the parent id names an object that is not an item
        }
        if (!isChild) {
            // The links read so far form no cycle; this one must not close one.
            for (const VqItem* up = parent; up; up = up->GetParent(0)) {
                if (up == this) {
                    // As a child that would be its own ancestor: it belongs to no tree, waits
                    // for ever, goes with the archive, and the read fails.
                    parent_.SetObject(nullptr);
                    VqWaitingChildren::Of(archive).Add(kEndOfReferences, this);
                    throw VqCorruptArchive();
                }
            }
        }
        if (isChild) {
            parent_.SetObject(nullptr);
            try {
                parent->LinkChild(this, 0);
            } catch (const VqItemException&) {
                // It would become its own ancestor: it belongs to no tree, so it waits for
                // ever and goes with the archive, and the read fails.
                if (GetParent(0) != parent)
                    VqWaitingChildren::Of(archive).Add(kEndOfReferences, this);
                throw VqCorruptArchive();
            }
        }
    } else if (parentId != kNoArchiveId && container) {
        isChild_ = isChild;
        VqWaitingChildren::Of(archive).Add(parentId, this);
    }
    AttachWaitingChildren(archive);

    for (;;) {
        auto info = std::make_unique<VqStreamInfo>();
        ArchiveReadReference(archive, *info);
        if (info->GetId() == kEndOfReferences)
            break;
        if (!pendingStreams_)
            pendingStreams_ = new VqTList<VqStreamInfo>(kPendingBlock);
        pendingStreams_->Append(info.get());
        info.release();
    }
}

void VqItem::SerializeBody(VqArchive& archive, uint32_t version) {
    VqObject::SerializeBody(archive, version);
    attributes_.Serialize(archive);
    if (!archive.IsLoading()) {
        VqStreamComplex::Iterator it(streams_);
        int32_t index = 0;
        for (VqStream* stream = it.First(&index); stream; stream = it.Next(&index)) {
            if (dynamic_cast<VqSharedStream*>(stream))
                archive.WriteVarInt(index, 0);
        }
        return;
    }
    if (!pendingStreams_)
        return;
    VqTListIterator<VqStreamInfo> it(*pendingStreams_);
    for (VqStreamInfo* info = it.First(); info; info = it.Next())
        info->index = archive.ReadVarInt(0);
}

void VqItem::SerializeFields(VqArchive& archive, uint32_t) {
    auto* sizeLock = dynamic_cast<VqGeometryLockAttribute*>(FindAttribute(kLockSizeAttributeId));
    auto* locationLock =
        dynamic_cast<VqGeometryLockAttribute*>(FindAttribute(kLockLocationAttributeId));
    if (!archive.IsLoading()) {
        int32_t word = 0;
        if (CanPlay() && playOnDownload_)
            word |= kPlayOnDownload;
        if (hidden_)
            word |= kHidden;
        VqAttribute* fore = FindAttribute(VqForeColorAttribute::kId);
        VqAttribute* back = FindAttribute(VqBackColorAttribute::kId);
        VqAttribute* source = FindAttribute(VqSourceFileAttribute::kId);
        VqAttribute* name = FindAttribute(VqNameAttribute::kId);
        if (fore)
            word |= kForeColor;
        if (back)
            word |= kBackColor;
        if (FindAttribute(VqReadOnlyAttribute::kId))
            word |= kReadOnly;
        if (source)
            word |= kSourceFile;
        if (name)
            word |= kName;
        if (sizeLock && sizeLock->IsLocked()) {
            word |= kSizeLock;
            if (sizeLock->GetSecondFlag())
                word |= kSizeLockSecond;
        }
        if (locationLock && locationLock->IsLocked()) {
            word |= kLocationLock;
            if (locationLock->GetSecondFlag())
                word |= kLocationLockSecond;
        }
        archive.WriteVarInt(word, 0);
        WriteStored(archive, fore);
        WriteStored(archive, back);
        WriteStored(archive, source);
        WriteStored(archive, name);
        return;
    }

    const int32_t word = archive.ReadVarInt(0);
    if (CanPlay())
        playOnDownload_ = word & kPlayOnDownload;
    SetHidden(word & kHidden ? 1 : 0);
    if (word & kForeColor)
        ReadStored<VqForeColorAttribute>(archive, *this);
    if (word & kBackColor)
        ReadStored<VqBackColorAttribute>(archive, *this);
    if (word & kSourceFile)
        ReadStored<VqSourceFileAttribute>(archive, *this);
    if (word & kName)
        ReadStored<VqNameAttribute>(archive, *this);
    if (word & kReadOnly)
        SetAttribute(new VqReadOnlyAttribute());
    // The locks are item state too: without this every load would drop them.
    if (word & kSizeLock)
        SetAttribute(new VqLockSizeAttribute(1, word & kSizeLockSecond ? 1 : 0));
    if (word & kLocationLock)
        SetAttribute(new VqLockLocationAttribute(1, word & kLocationLockSecond ? 1 : 0));
}
