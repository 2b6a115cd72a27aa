/*
 * Writes choreography data and reads them back in steps as bytes arrive. LoadStep locks the
 * stream, measures its length and lets RunLoad drive a state machine, whose place survives between
 * calls in loadState_, position_, currentObject_ and currentGroup_. NoteObjectChanged collects
 * objects during reading, and NotifyObjects feeds them at a pause or at the end. StructureRead
 * belongs between the structure and the first LoadStep, since it fixes which pointers later count
 * as streams or items.
 */
#include "vq_choreo_archive.h"

#include "vq_archive_forms.h"
#include "vq_choreo_group.h"
#include "vq_choreo_object.h"
#include "vq_choreo_spec.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_liveness.h"
#include "vq_object_container.h"
#include "vq_stream.h"

#include <memory>

namespace {
// The end group and the trailer that close the choreography data.
constexpr int32_t kEndGroup = 0;
constexpr uint8_t kTrailerWidth = 4;
} // namespace

VqChoreoArchive::VqChoreoArchive(VqStream* stream, int loading)
    : VqArchive(stream, loading, kChoreography) {
    SetChunkingFlag(1);
}

// The notice list only borrows objects, so it is emptied before they are deleted. A half-read
// group is not yet in groups_ and needs its own delete. Stream shares and liveness counts are
// given back last, after the objects and groups are gone.
VqChoreoArchive::~VqChoreoArchive() {
    changed_.RemoveAll();
    DeleteAllObjects();
    DeleteAllGroups();
    delete currentGroup_;
    for (VqStream* stream : held_)
        stream->DetachShared(nullptr);
    for (auto& [object, block] : structureItems_)
        block->Release();
}

void VqChoreoArchive::StructureRead() {
    VqObjectContainer* container = GetObjectContainer();
    if (!IsLoading() || structureRead_ || !container)
        return;
    structureRead_ = true;
    for (size_t id = 0; id < container->GetCount(); ++id) {
        VqObject* object = container->Lookup(static_cast<ArchiveId>(id));
        if (auto* item = dynamic_cast<VqItem*>(object)) {
            structureItems_.reserve(structureItems_.size() + 1);
            structureItems_.emplace(object, item->AcquireLiveness());
            continue;
        }
        auto* stream = dynamic_cast<VqStream*>(object);
        if (!stream)
            continue;
        structureStreams_.emplace(object, stream);
        if (stream->GetAttachCount() > 0) {
            // Recorded before the share is taken, so a failing push_back leaves no share that the
            // destructor would miss.
            held_.push_back(stream);
            stream->AttachShared(nullptr);
        }
    }
}

VqStream* VqChoreoArchive::StructureStream(VqObject* object) const {
    if (!structureRead_)
        return dynamic_cast<VqStream*>(object);
    auto found = structureStreams_.find(object);
    return found == structureStreams_.end() ? nullptr : found->second;
}

VqItem* VqChoreoArchive::StructureItem(VqObject* object) const {
    if (!structureRead_)
        return dynamic_cast<VqItem*>(object);
    auto found = structureItems_.find(object);
    // The count taken in StructureRead keeps the block readable after the item itself is
    // destroyed.
    return found == structureItems_.end() ? nullptr : found->second->item;
}

void VqChoreoArchive::Hook() {
    WriteChoreography();
}

void VqChoreoArchive::BeforeWriteData() {}

void VqChoreoArchive::WriteChoreography() {
    if (!GetStream() || IsLoading())
        throw VqException();
    BeforeWriteData();
    WriteVarInt(static_cast<int32_t>(objects_.GetCount()), 0);
    VqTListIterator<VqChoreoObject> objects(objects_);
    int32_t index = 0;
    for (VqChoreoObject* object = objects.First(); object; object = objects.Next()) {
        // Indices follow list order from 0, the same numbers FindObject accepts once the records
        // are read back in that order.
        object->SetIndex(index++);
        object->WriteRecord(*this);
    }
    VqTListIterator<VqChoreoGroup> groups(groups_);
    for (VqChoreoGroup* group = groups.First(); group; group = groups.Next()) {
        group->PrepareWrite();
        // A group without specifications would read as the end group.
        if (group->GetSpecCount() != 0)
            group->WriteRecord(*this);
    }
    WriteVarInt(kEndGroup, 0);
    // The end group's one byte and these four make 5, exactly kGuardBytes. Without them the loader
    // would wait at the end group for bytes that do not come.
    WriteVarInt(0, kTrailerWidth);
}

void VqChoreoArchive::AddObject(VqChoreoObject* object) {
    std::unique_ptr<VqChoreoObject> owned(object);
    index_.PrepareGeometricGrowth(objects_.GetCount(), 10);
    // The index slot is filled before the list grows. If Append throws, the object is deleted and
    // the slot is left stale, but it lies at the list's count, which FindObject refuses, and the
    // next AddObject overwrites it.
    index_.PutAt(objects_.GetCount(), object);
    objects_.Append(object);
    owned.release();
}

void VqChoreoArchive::DeleteAllObjects() {
    changed_.RemoveAll();
    currentObject_ = nullptr;
    index_.Resize(0);
    objects_.DeleteAll();
}

VqChoreoObject* VqChoreoArchive::FindObject(int32_t index, int demanded) {
    VqChoreoObject* object = nullptr;
    // The bound is the list's count, not the size of index_, which may hold spare or stale slots.
    if (index >= 0 && static_cast<size_t>(index) < objects_.GetCount())
        object = index_.GetAt(static_cast<size_t>(index));
    if (!object && demanded)
        throw VqCorruptArchive();
    return object;
}

void VqChoreoArchive::AddGroup(VqChoreoGroup* group) {
    std::unique_ptr<VqChoreoGroup> owned(group);
    groups_.Append(group);
    owned.release();
}

void VqChoreoArchive::DeleteAllGroups() {
    groups_.DeleteAll();
}

// The queued flag keeps an object from waiting twice. It is set only after Append succeeds, so a
// failed append does not block later notices.
void VqChoreoArchive::NoteObjectChanged(VqChoreoObject* object) {
    if (!object || object->queued)
        return;
    changed_.Append(object);
    object->queued = true;
}

void VqChoreoArchive::NotifyObjects(int all) {
    if (all) {
        changed_.RemoveAll();
        VqTListIterator<VqChoreoObject> it(objects_);
        for (VqChoreoObject* object = it.First(); object; object = it.Next()) {
            object->queued = false;
            object->FeedAndNotify(1);
        }
        return;
    }
    while (VqChoreoObject* object = changed_.RemoveFirst()) {
        // The flag is cleared before the call, so an object that changes again while being fed can
        // queue itself anew, and this loop picks it up.
        object->queued = false;
        object->FeedAndNotify(0);
    }
}

bool VqChoreoArchive::ReadGuardedNumber(int32_t& value) {
    // With a length of 100, position 95 leaves 5 bytes and reads; position 96 leaves 4 and waits.
    if (GetBytesAvailable() < kGuardBytes)
        return false;
    value = ReadVarInt(0);
    // A number's width varies, so the new position is taken from the stream rather than computed.
    position_ = GetStream()->Tell();
    return true;
}

bool VqChoreoArchive::ReadGuardedReference(VqReference& reference) {
    if (GetBytesAvailable() < kGuardBytes)
        return false;
    ArchiveReadReference(*this, reference);
    position_ = GetStream()->Tell();
    return true;
}

// The count is not checked here; callers must pass only bytes they have really taken, within
// GetBytesAvailable.
void VqChoreoArchive::Advance(uint32_t count) {
    position_ += count;
    GetStream()->Seek(position_);
}

int VqChoreoArchive::LoadStep() {
    if (loadState_ == kLoaded)
        return 1;
    if (loadState_ == kFailed || !GetStream())
        throw VqCorruptArchive();
    VqStream& stream = *GetStream();
    VqStream::WriteLock lock(stream);
    available_ = stream.Length();
    // On the first call position_ is not set yet, and kStart takes it from the stream. Later calls
    // must seek, as the stream may have been moved in between.
    if (loadState_ != kStart)
        stream.Seek(position_);
    try {
        return RunLoad(stream);
    } catch (...) {
        // Any exception ends here, not just damaged data, so a failed allocation also makes later
        // calls raise VqCorruptArchive.
        loadState_ = kFailed;
        throw;
    }
}

// Each break leaves only the switch, and the loop goes on with the new state. Returning 0 leaves
// loadState_ as it is, so the next call enters the same case and the current object or group
// continues its own ReadStep.
int VqChoreoArchive::RunLoad(VqStream& stream) {
    for (;;) {
        switch (loadState_) {
        case kStart:
            position_ = stream.Tell();
            loadState_ = kCount;
            break;
        case kCount: {
            int32_t count = 0;
            if (!ReadGuardedNumber(count))
                return 0;
            // Checked before the cast, which would turn -1 into 4294967295 objects.
            if (count < 0)
                throw VqCorruptArchive();
            objectCount_ = static_cast<uint32_t>(count);
            loadState_ = kObjectsMade;
            break;
        }
        case kObjectsMade:
            // Objects are made one by one as their records come (state 4): a count read from
            // the data costs nothing until records back it.
            loadState_ = objectCount_ == 0 ? kGroups : kFirstObject;
            break;
        case kFirstObject:
            currentObject_ = nullptr;
            loadState_ = kNextObject;
            break;
        case kNextObject: {
            // Every finished object leads back here: with a count of 2, objects are made at sizes
            // 0 and 1, and size 2 moves on to the groups.
            if (objects_.GetCount() >= objectCount_) {
                loadState_ = kGroups;
                break;
            }
            AddObject(new VqStreamChoreoObject());
            // The object joins the list before its record is read, so the list already owns it if
            // reading fails.
            currentObject_ = objects_.GetTail();
            VqTList<VqChoreoObject>::DataOf(currentObject_)->BeginRead();
            loadState_ = kObjectStep;
            break;
        }
        case kObjectStep:
            if (VqTList<VqChoreoObject>::DataOf(currentObject_)->ReadStep(*this) !=
                VqChoreoObject::kDone)
                return 0;
            loadState_ = kNextObject;
            break;
        case kGroups:
            loadState_ = kNewGroup;
            break;
        case kNewGroup:
            currentGroup_ = new VqChoreoGroup();
            currentGroup_->BeginRead();
            loadState_ = kGroupStep;
            break;
        case kGroupStep:
            switch (currentGroup_->ReadStep(*this)) {
            case VqChoreoGroup::kComplete: {
                VqChoreoGroup* group = currentGroup_;
                // Cleared before AddGroup, which deletes the group if appending fails; a pointer
                // kept here would be deleted again by the destructor.
                currentGroup_ = nullptr;
                AddGroup(group);
                loadState_ = kNewGroup;
                break;
            }
            case VqChoreoGroup::kEndGroup:
                // The end shows only once a group has begun reading, so this group was made just
                // to find it and is dropped without joining the list.
                delete currentGroup_;
                currentGroup_ = nullptr;
                loadState_ = kLoaded;
                NotifyObjects(1);
                return 1;
            default:
                // The bytes have run out for now, so what the objects gained in this call is
                // passed on before waiting.
                NotifyObjects(0);
                return 0;
            }
            break;
        default: // kLoaded
            return 1;
        }
    }
}

namespace {
const char* CheckGroup(const VqChoreoGroup& group) {
    for (VqPtrList::Node* node = group.GetSpecs().GetHead(); node; node = node->next) {
        const auto* spec = static_cast<const VqChoreoSpec*>(node->data);
        if (spec->GetGroup() != &group)
            return "a specification names another group than the one holding it";
        // A specification without an object passes; one with an object must also be found in that
        // object's list.
        VqChoreoObject* object = spec->GetObject();
        if (object && !object->GetSpecs().FindNode(const_cast<VqChoreoSpec*>(spec)))
            return "a specification names an object that does not list it";
    }
    return nullptr;
}
} // namespace

const char* VqChoreoArchive::CheckInvariants() const {
    size_t i = 0;
    size_t queued = 0;
    for (VqPtrList::Node* node = objects_.GetHead(); node; node = node->next, ++i) {
        const auto* object = static_cast<const VqChoreoObject*>(node->data);
        if (index_.GetAt(i) != object)
            return "the index disagrees with the list of objects";
        for (VqPtrList::Node* s = object->GetSpecs().GetHead(); s; s = s->next) {
            if (static_cast<const VqChoreoSpec*>(s->data)->GetObject() != object)
                return "an object lists a specification that names another object";
        }
        if (object->queued)
            ++queued;
    }
    // Equal counts, together with the next loop finding each waiting object flagged, show that
    // both sets match as long as no object waits twice, which NoteObjectChanged prevents.
    if (queued != changed_.GetCount())
        return "the notice list and the queued flags disagree";
    for (VqPtrList::Node* node = changed_.GetHead(); node; node = node->next) {
        if (!static_cast<const VqChoreoObject*>(node->data)->queued)
            return "an object waits for its notice unflagged";
    }
    for (VqPtrList::Node* node = groups_.GetHead(); node; node = node->next) {
        if (const char* broken = CheckGroup(*static_cast<const VqChoreoGroup*>(node->data)))
            return broken;
    }
    // The group being read is not in groups_ yet, so it is checked separately.
    return currentGroup_ ? CheckGroup(*currentGroup_) : nullptr;
}
