/*
 * Takes the place of the process-wide engine services, answers from public fields and records what
 * it is asked in public logs. Host events pass through CallHost, which records first, then runs
 * the hooks and looks up the answer last. Draw tools made here write into a log owned by this
 * object, so they must not be used after it is gone. Nested instances have to be destroyed in
 * reverse order, since each puts back the services it found.
 */
#include "fake_engine_services.h"

#include "fake_draw_tool.h"
#include "fake_item_commands.h"
#include "hyperlink_info.h"
#include "vq_item.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_units.h"

#include <algorithm>

int FakePlayerEntry::liveCount = 0;
int FakePlayerEntry::defaultState = kEntryNoPlayer;

FakeStreamPlayer::~FakeStreamPlayer() {
    // Gives back the references still held; RemoveEntry has already released those of the entries
    // it took out.
    for (VqPlayerEntry* entry : entries)
        entry->Release();
}

int FakeStreamPlayer::AddEntry(VqPlayerEntry* entry) {
    ++addCount;
    if (!accept)
        return 0;
    // A refused entry gets no reference. An entry added twice is listed twice, with one reference
    // for each listing.
    entry->AddRef();
    entries.push_back(entry);
    return 1;
}

void FakeStreamPlayer::RemoveEntry(VqPlayerEntry* entry) {
    ++removeCount;
    auto it = std::find(entries.begin(), entries.end(), entry);
    // One call takes out one listing and its reference. An unknown entry is only counted, because
    // releasing it would drop a reference this player never took.
    if (it != entries.end()) {
        entries.erase(it);
        entry->Release();
    }
}

std::vector<VqPlayerEntry*> CountingStreamPlayer::Entries() {
    std::vector<VqPlayerEntry*> list;
    VqTListIterator<VqPlayerEntry> it(GetEntries());
    for (VqPlayerEntry* entry = it.First(); entry; entry = it.Next())
        list.push_back(entry);
    return list;
}

namespace {
void ToItem(VqPlayerEntry* entry, int32_t event, void* key) {
    // The key is the VqItem pointer that the FakePlayerEntry constructor registered, which is what
    // makes this cast valid. The item has to be alive whenever an event is sent.
    static_cast<VqItem*>(key)->OnPlayerEvent(entry, event);
}
} // namespace

FakePlayerEntry::FakePlayerEntry(VqItem* item) : state(defaultState), item(item) {
    ++liveCount;
    // This is the maker's reference, to be given back with Release; the private destructor rules
    // out deleting a FakePlayerEntry directly.
    AddRef();
    if (item)
        AddCallback(item, &ToItem);
}

void FakePlayerEntry::Fire(int32_t kind) {
    Notify(kind);
}

namespace {
// A copy of a link target's data block (empty for none).
std::string Block(const uint8_t* data, uint32_t length) {
    // The length decides how much is copied, not a terminator, so zero bytes inside the block are
    // kept.
    return data && length ? std::string(reinterpret_cast<const char*>(data), length)
                          : std::string();
}

// The recording callback: the events reach the installed fake through CallHost.
int32_t RecordingCallback(foDocumentDefaults*, uint32_t, void*) {
    return 0;
}
} // namespace

// previous_ is the last member declared, so the services are switched only after the other fields
// have been initialised.
FakeEngineServices::FakeEngineServices() : previous_(SetEngineServices(this)) {
    ResetDefaultScreenResolution();
    SetCallback(&RecordingCallback);
}

int32_t FakeEngineServices::CallHost(foDocumentDefaults* handle, uint16_t event, void* data) {
    // Without a callback nothing is recorded, no hook runs and the answer is 0, even if
    // hostAnswers has an entry for the event.
    if (!GetCallback())
        return 0;
    HostEvent record;
    record.handle = handle;
    record.event = event;
    record.data = data;
    const bool carriesLink = event == 2 || event == 3 || event == 4 || event == 201;
    // A link event with null data is still recorded, with hasLink left false.
    if (carriesLink && data) {
        const auto& info = *static_cast<const HyperlinkInfo*>(data);
        record.hasLink = true;
        record.kind = info.kind;
        record.data1 = Block(info.data1, info.length1);
        record.data2 = Block(info.data2, info.length2);
        record.flags = info.flags;
    }
    // A scroll request (603) carries the origin the document asks for.
    if (event == 603 && data) {
        record.hasPoint = true;
        record.point = *static_cast<const VqPoint*>(data);
    }
    // Recorded before any hook runs, so a hook already finds its own event at the end of
    // hostEvents.
    hostEvents.push_back(record);
    if (event == ENGINE_EVENT_CONVERT_MEDIA && data) {
        auto* settings = static_cast<MediaConversionSettings*>(data);
        conversionSettings.push_back(*settings);
        if (editSettings)
            editSettings(*settings);
    }
    if (onHost) {
        // The copy lets the hook replace or clear onHost while it runs; otherwise it would destroy
        // the function being executed.
        auto hook = onHost;
        hook(event, data);
    }
    // Looked up after the hook, so an answer the hook sets counts for this same event. Using find
    // keeps a mere question from adding an entry to the map.
    auto it = hostAnswers.find(event);
    return it == hostAnswers.end() ? 0 : it->second;
}

std::vector<FakeEngineServices::HostEvent> FakeEngineServices::HostEventsOf(uint16_t event) const {
    std::vector<HostEvent> found;
    for (const HostEvent& e : hostEvents) {
        if (e.event == event)
            found.push_back(e);
    }
    return found;
}

FakeEngineServices::~FakeEngineServices() {
    // The old services go back first, so that the resolution asked for after the reset comes from
    // them and not from this object.
    SetEngineServices(previous_);
    ResetDefaultScreenResolution();
}

uint16_t FakeEngineServices::SniffStreamFormat(VqStream*) {
    ++sniffCount;
    return sniffedFormat;
}

foDocumentDefaults* FakeEngineServices::HandleFromWindow(HWND__* window, int required) {
    if (windowHandle)
        return windowHandle;
    return VqEngineServices::HandleFromWindow(window, required);
}

foContainerDrawTool* FakeEngineServices::NewContainerDrawTool(foContainer* container,
                                                              int32_t toolClass) {
    if (!makeDrawTools)
        return nullptr;
    return new FakeDrawTool(container, toolClass, &drawToolLog);
}

VqTracker* FakeEngineServices::NewItemResizeTracker(VqItem* item) {
    // Logged before the tracker is made, so this line precedes whatever the tracker adds to the
    // same log.
    trackerLog.push_back("VqItemResizeTracker");
    return new FakeTracker("VqItemResizeTracker", item, &trackerLog);
}

VqTracker* FakeEngineServices::NewItemAspectResizeTracker(VqItem* item) {
    trackerLog.push_back("VqItemAspectResizeTracker");
    return new FakeTracker("VqItemAspectResizeTracker", item, &trackerLog);
}

VqTracker* FakeEngineServices::NewItemMoveTracker(const VqItemList& items) {
    movedItems.clear();
    VqItemListIterator it(&items);
    for (VqItem* item = it.First(); item; item = it.Next())
        movedItems.push_back(item);
    // Three items give "foItemMoveTracker 3" and a tracker on the first of them; an empty list
    // gives a count of 0 and a tracker with a null item.
    const std::string kind = "foItemMoveTracker " + std::to_string(movedItems.size());
    trackerLog.push_back(kind);
    return new FakeTracker(kind.c_str(), movedItems.empty() ? nullptr : movedItems.front(),
                           &trackerLog);
}

foDocument* FakeEngineServices::DocumentFromWindow(HWND__* window, int required) {
    if (windowDocument)
        return windowDocument;
    return VqEngineServices::DocumentFromWindow(window, required);
}

VqItem* FakeEngineServices::NewClipboardHeaderItem(int32_t flag) {
    headerFlags.push_back(flag);
    return VqEngineServices::NewClipboardHeaderItem(flag);
}
