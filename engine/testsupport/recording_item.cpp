/*
 * Turns calls on an item into text entries that a test can compare. An override that both records
 * and calls VqItem records first, so entries from calls nested inside the base step come after the
 * entry of the call that caused them. Public fields steer the exceptions: they can make an
 * override answer by itself, throw, or take an item out of its list or parent in the middle of a
 * call. Items that share one log show their order relative to each other, and the log must outlive
 * them all.
 */
#include "recording_item.h"

#include "fake_engine_services.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_item_list.h"

#include <new>

namespace {
VqObject* CreateRecordingItem(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) RecordingItem();
}
// Carries the factory above, which makes items with an empty name and no log; such items stay
// silent until a test sets log.
const ClassInfo gRecordingItemClass(ClassKey(RecordingItem::kClassId), CreateRecordingItem);
} // namespace

RecordingItem::RecordingItem() {
    ++liveCount;
}

RecordingItem::RecordingItem(const char* name, Log* log) : name(name ? name : ""), log(log) {
    ++liveCount;
}

// The apostrophe tells the copy's entries apart in the shared log: a clone of "A" writes
// "A'.Draw". Only name, log, tag and playable are carried over; the other switches, such as
// throwOnStart, proxy and leaveList, start at their defaults.
RecordingItem::RecordingItem(const RecordingItem& other)
    : VqItem(other), name(other.name + "'"), log(other.log), tag(other.tag),
      playable(other.playable) {
    ++liveCount;
}

RecordingItem::~RecordingItem() {
    --liveCount;
    // The last entry this item writes: virtual calls made later by the base destructor no longer
    // reach these overrides.
    Record("Destroy");
}

void RecordingItem::Record(const char* entry) const {
    if (log)
        log->push_back(name + "." + entry);
}

void RecordingItem::Record(const std::string& entry) const {
    Record(entry.c_str());
}

std::vector<std::string> RecordingItem::EntriesOf(const std::string& who) const {
    std::vector<std::string> out;
    if (!log)
        return out;
    for (const std::string& entry : *log) {
        // The dot is part of the comparison, so "A" matches "A.Draw" and yields "Draw", but
        // matches neither "AB.Draw" nor "A'.Draw". An entry shorter than the prefix simply
        // compares unequal.
        if (entry.compare(0, who.size() + 1, who + ".") == 0)
            out.push_back(entry.substr(who.size() + 1));
    }
    return out;
}

VqObject* RecordingItem::Clone() const {
    Record("Clone");
    return new RecordingItem(*this);
}

const ClassInfo& RecordingItem::GetClassInfo() const {
    return gRecordingItemClass;
}

void RecordingItem::OnStreamChanged(void* change) {
    Record("OnStreamChanged");
    VqItem::OnStreamChanged(change);
}

void RecordingItem::Draw(VqWindow& window) {
    Record("Draw");
    // Runs before the base draws, so a caller that is walking the list meets the removal in
    // mid-walk.
    LeaveList();
    VqItem::Draw(window);
}

void RecordingItem::DrawReversed(VqWindow& window, VqItemUpdateInfo* record) {
    Record("DrawReversed");
    VqItem::DrawReversed(window, record);
}

void RecordingItem::LeaveList() {
    if (VqItemList* list = leaveList) {
        // Cleared before the removal, so the request works once and a nested Draw or Invalidate
        // does not repeat it. leaver keeps its value for the next list.
        leaveList = nullptr;
        list->Remove(leaver ? leaver : this);
    }
}

void RecordingItem::Invalidate(int erase, const VqRect* rect) {
    Record("Invalidate");
    LeaveList();
    if (removeSelfOnInvalidate) {
        // Reset first, so an Invalidate caused by the removal itself takes the ordinary path
        // instead of removing the item again.
        removeSelfOnInvalidate = false;
        if (VqItem* parent = GetParent(0))
            delete parent->RemoveChild(this);
        // The item may have been deleted just above, so no member may be touched from here on.
        // Without a parent nothing is deleted, but the base call is still skipped and the flag is
        // spent.
        return;
    }
    VqItem::Invalidate(erase, rect);
}

void RecordingItem::SetAttribute(VqAttribute* attribute) {
    Record("SetAttribute");
    VqItem::SetAttribute(attribute);
}

VqAttribute* RecordingItem::RemoveAttribute(const VqAttribute& attribute) {
    Record("RemoveAttribute");
    return VqItem::RemoveAttribute(attribute);
}

void RecordingItem::AddChild(VqItem* child) {
    Record("AddChild");
    VqItem::AddChild(child);
}

VqItem* RecordingItem::RemoveChild(VqItem* child) {
    Record("RemoveChild");
    return VqItem::RemoveChild(child);
}

int32_t RecordingItem::SetHidden(int32_t hidden) {
    // The check is repeated here because the argument string would be built before Record could
    // see that there is no log.
    if (log)
        Record("SetHidden " + std::to_string(hidden));
    return VqItem::SetHidden(hidden);
}

void RecordingItem::ShowChildren(VqItemList* list) {
    Record("ShowChildren");
    VqItem::ShowChildren(list);
}

void RecordingItem::MoveChildToHead(VqItem* child) {
    Record("MoveChildToHead");
    VqItem::MoveChildToHead(child);
}

void RecordingItem::MoveChildToTail(VqItem* child) {
    Record("MoveChildToTail");
    VqItem::MoveChildToTail(child);
}

void RecordingItem::SetParent(VqItem* parent) {
    Record(parent ? "SetParent" : "SetParent null");
    VqItem::SetParent(parent);
}

// Answers from the field without an entry, as GetSelectionProxy does, so these questions never
// show up in a log.
int RecordingItem::CanPlay() {
    return playable;
}

void RecordingItem::OnPlayerEvent(VqPlayerEntry* player, int32_t kind) {
    if (log)
        Record("OnPlayerEvent " + std::to_string(kind));
    VqItem::OnPlayerEvent(player, kind);
}

void RecordingItem::SetPlayState(int32_t state) {
    if (log)
        Record("SetPlayState " + std::to_string(state));
    // Thrown after the entry is written but before the base call, so the log shows the attempt
    // while VqItem never receives the new state.
    if (state == kPlaying && throwOnStart)
        throw VqException();
    VqItem::SetPlayState(state);
}

VqPlayerEntry* RecordingItem::NewPlayer() {
    Record("NewPlayer");
    if (!playable)
        return nullptr;
    // lastPlayer only remembers the newest player for the test; nothing in this class deletes it,
    // and the next call overwrites it.
    lastPlayer = new FakePlayerEntry(this);
    return lastPlayer;
}

void RecordingItem::HandleEvent(VqItemEvent& event, int32_t kind) {
    if (log)
        Record("HandleEvent " + std::to_string(event.message) + "/" + std::to_string(kind));
    // With handleMessage 1026 and handleKind 2, the event logged as "1026/2" is answered here with
    // result 1, while "1026/1" goes on to the base. Zero means off, so message 0 cannot be picked,
    // and any negative handleKind accepts every kind.
    if (handleMessage && event.message == static_cast<uint32_t>(handleMessage) &&
        (handleKind < 0 || handleKind == kind)) {
        event.SetResult(1);
        return;
    }
    VqItem::HandleEvent(event, kind);
}

void RecordingItem::HandleNotification(VqItemEvent& event, int32_t kind) {
    if (log)
        Record("HandleNotification " + std::to_string(event.message) + "/" + std::to_string(kind) +
               (event.message == kEventStreamChanged ? " w" + std::to_string(event.wParam) : ""));
    VqItem::HandleNotification(event, kind);
}

void RecordingItem::OnAttachedToParent() {
    Record("OnAttachedToParent");
    VqItem::OnAttachedToParent();
}

void RecordingItem::OnDetachedFromParent() {
    Record("OnDetachedFromParent");
    VqItem::OnDetachedFromParent();
}

void RecordingItem::OnAttachedToDocument() {
    Record("OnAttachedToDocument");
    VqItem::OnAttachedToDocument();
}

void RecordingItem::OnDetachedFromDocument() {
    Record("OnDetachedFromDocument");
    VqItem::OnDetachedFromDocument();
}

void RecordingItem::OnSelected() {
    Record("OnSelected");
    VqItem::OnSelected();
}

void RecordingItem::OnDeselected() {
    Record("OnDeselected");
    VqItem::OnDeselected();
}

int RecordingItem::CanDeselect() {
    Record("CanDeselect");
    return canDeselect;
}

void RecordingItem::OnActivate() {
    Record("OnActivate");
}

void RecordingItem::OnDeactivate() {
    Record("OnDeactivate");
}

void RecordingItem::OnBecomePrimary() {
    Record("OnBecomePrimary");
    VqItem::OnBecomePrimary();
}

void RecordingItem::OnLosePrimary() {
    Record("OnLosePrimary");
    VqItem::OnLosePrimary();
}

VqItem* RecordingItem::GetSelectionProxy() {
    return proxy ? proxy : this;
}

void RecordingItem::AttachToWindow(const VqWindow& window) {
    Record("AttachToWindow");
    VqItem::AttachToWindow(window);
}

void RecordingItem::DetachFromWindow() {
    Record("DetachFromWindow");
    VqItem::DetachFromWindow();
}

// Position, size and geometry are set before AddChild, so whatever the parent does on attachment
// already finds the item at its bounds.
RecordingItem* AddPlaced(VqItem& parent, RecordingItem* item, VqRect bounds) {
    item->SetTranslation(bounds.TopLeft());
    item->SetSizeField({bounds.Width(), bounds.Height()});
    item->AdoptGeometry(new VqGeometry(bounds));
    parent.AddChild(item);
    return item;
}
