/*
 * Ties an entry to its shared stream and passes player events to callbacks. The constructor
 * attaches and the destructor detaches; in between, Notify walks the callback list. The state and
 * device methods give neutral answers, and Play and Stop just send events.
 */
#include "vq_player_entry.h"

#include "vq_class_info.h"
#include "vq_stream_surrogate.h"

namespace {
VqObject* CreatePlayerEntry(uint16_t* version) {
    *version = 0;
    return new VqPlayerEntry();
}

const ClassInfo gPlayerEntryClass(ClassKey(VqPlayerEntry::kClassId), CreatePlayerEntry);
} // namespace

VqPlayerEntry::VqPlayerEntry() = default;

VqPlayerEntry::VqPlayerEntry(VqStream* stream, VqDocument* group) : group_(group) {
    if (!stream)
        return;
    auto* shared = dynamic_cast<VqSharedStream*>(stream);
    const bool wrapped = !shared;
    if (wrapped)
        shared = new VqSharedStream(stream, 0);
    try {
        shared->AttachShared(this);
    } catch (...) {
        // Refused: the stream stays the caller's, unwatched.
        if (wrapped)
            DiscardUnusedWrapper(shared);
        throw;
    }
    // Set only after the attach succeeded, so a non-null stream_ means the destructor has one to
    // undo.
    stream_ = shared;
}

VqPlayerEntry::~VqPlayerEntry() {
    while (!callbacks_.IsEmpty())
        delete callbacks_.RemoveFirst();
    if (stream_) {
        VqSharedStream* stream = stream_;
        stream_ = nullptr;
        stream->DetachShared(this);
    }
}

VqObject* VqPlayerEntry::Clone() const {
    // stream_ is already a VqSharedStream, so the constructor attaches the copy to it without a
    // second wrapper. Owner and pause flag are not carried over.
    auto* copy = new VqPlayerEntry(stream_, group_);
    copy->mode_ = mode_;
    return copy;
}

const ClassInfo& VqPlayerEntry::GetClassInfo() const {
    return gPlayerEntryClass;
}

void VqPlayerEntry::SerializeBody(VqArchive&, uint32_t) {}

void VqPlayerEntry::OnStreamChanged(void*) {}

int32_t VqPlayerEntry::GetState() {
    return kEntryNoPlayer;
}

void VqPlayerEntry::SetOwner(VqItem* item) {
    owner_ = item;
}

VqItem* VqPlayerEntry::GetOwner() {
    return owner_;
}

int32_t VqPlayerEntry::GetNeeds() {
    return 0;
}

void VqPlayerEntry::GetChangedRect(VqRect& out) {
    out = VqRect();
}

int32_t VqPlayerEntry::GetYieldable() {
    return 0;
}

void VqPlayerEntry::ReleaseDevices(int32_t) {}

void VqPlayerEntry::Notify(int32_t event) {
    // With one reference the count goes from 1 to 2, a callback's Release makes it 1, and keep
    // deletes the entry at 0 once the iterator is gone.
    Keeper keep(this);
    // Callbacks may add or remove records (their own or others') while the walk runs; the
    // iterator steps over removed nodes.
    VqTListIterator<callbackRecord> it(callbacks_);
    for (callbackRecord* record = it.First(); record; record = it.Next()) {
        // The record is not read after its call, since the callback may have freed it through
        // RemoveCallback.
        if (record->function)
            record->function(this, event, record->key);
    }
}

bool VqPlayerEntry::Play() {
    // Notify may end by deleting the entry, so no member may be touched after it.
    Notify(kPlayerEventStarted);
    return true;
}

void VqPlayerEntry::Stop() {
    Notify(kPlayerEventFinished);
}

void VqPlayerEntry::SetPaused(int32_t paused) {
    paused_ = paused ? 1 : 0;
}

int32_t VqPlayerEntry::IsPaused() {
    return paused_;
}

void VqPlayerEntry::Release() {
    if (--references_ <= 0)
        delete this;
}

void VqPlayerEntry::AddCallback(void* key, Callback function) {
    // Adding a known key again moves it to the end: A, B becomes B, A.
    RemoveCallback(key);
    callbacks_.Append(new callbackRecord{key, function});
}

void VqPlayerEntry::RemoveCallback(void* key) {
    VqTListIterator<callbackRecord> it(callbacks_);
    for (callbackRecord* record = it.First(); record; record = it.Next()) {
        if (record->key == key) {
            callbacks_.Remove(record);
            delete record;
            return;
        }
    }
}
