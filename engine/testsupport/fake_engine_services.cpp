#include "fake_engine_services.h"

#include "fake_item_commands.h"
#include "vq_item.h"
#include "vq_units.h"

#include <algorithm>

int FakePlayerEntry::liveCount = 0;

FakeStreamPlayer::~FakeStreamPlayer() {
    for (VqPlayerEntry* entry : entries)
        entry->Release();
}

int FakeStreamPlayer::AddEntry(VqPlayerEntry* entry) {
    ++addCount;
    if (!accept)
        return 0;
    entry->AddRef();
    entries.push_back(entry);
    return 1;
}

void FakeStreamPlayer::RemoveEntry(VqPlayerEntry* entry) {
    ++removeCount;
    auto it = std::find(entries.begin(), entries.end(), entry);
    if (it != entries.end()) {
        entries.erase(it);
        entry->Release();
    }
}

FakePlayerEntry::FakePlayerEntry(VqItem* item) : item(item) {
    ++liveCount;
}

void FakePlayerEntry::Release() {
    if (--references == 0)
        delete this;
}

void FakePlayerEntry::RemoveCallback(VqItem* forItem) {
    if (forItem == item)
        ++callbackRemoved;
}

void FakePlayerEntry::Fire(int32_t kind) {
    // The library's callback holds the entry for the duration of the call.
    AddRef();
    if (item)
        item->OnPlayerEvent(this, kind);
    Release();
}

FakeEngineServices::FakeEngineServices() : previous_(SetEngineServices(this)) {
    ResetDefaultScreenResolution();
}

FakeEngineServices::~FakeEngineServices() {
    SetEngineServices(previous_);
    ResetDefaultScreenResolution();
}

uint16_t FakeEngineServices::SniffStreamFormat(VqStream*) {
    ++sniffCount;
    return sniffedFormat;
}

VqTracker* FakeEngineServices::NewItemResizeTracker(VqItem* item) {
    trackerLog.push_back("VqItemResizeTracker");
    return new FakeTracker("VqItemResizeTracker", item, &trackerLog);
}

VqTracker* FakeEngineServices::NewItemAspectResizeTracker(VqItem* item) {
    trackerLog.push_back("VqItemAspectResizeTracker");
    return new FakeTracker("VqItemAspectResizeTracker", item, &trackerLog);
}
