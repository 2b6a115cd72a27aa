// RecordingItem: a test item class (0x1F41) that logs every slot call as "<name>.<operation>"
// (with the event code for events, e.g. "A.HandleEvent 1026/2") into a shared log, then does
// what the base item does. It can be made playable with FakePlayerEntry players, and its
// archive body adds one number, its tag, to the item's.
#pragma once

#include "vq_item.h"

#include <string>
#include <vector>

class RecordingItem : public VqItem {
public:
    static constexpr int32_t kClassId = 0x1F41;
    using Log = std::vector<std::string>;

    RecordingItem();
    RecordingItem(const char* name, Log* log);
    RecordingItem(const RecordingItem& other);
    ~RecordingItem() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    void OnStreamChanged(void* change) override;
    void Draw(VqWindow& window) override;
    void DrawReversed(VqWindow& window, VqItemUpdateInfo* record) override;
    void Invalidate(int erase, const VqRect* rect) override;
    void SetAttribute(VqAttribute* attribute) override;
    VqAttribute* RemoveAttribute(const VqAttribute& attribute) override;
    void AddChild(VqItem* child) override;
    VqItem* RemoveChild(VqItem* child) override;
    int32_t SetHidden(int32_t hidden) override;
    void ShowChildren(VqItemList* list) override;
    void MoveChildToHead(VqItem* child) override;
    void MoveChildToTail(VqItem* child) override;
    void SetParent(VqItem* parent) override;
    int CanPlay() override;
    void OnPlayerEvent(VqPlayerEntry* player, int32_t kind) override;
    void SetPlayState(int32_t state) override;
    VqPlayerEntry* NewPlayer() override;
    void HandleEvent(VqItemEvent& event, int32_t kind) override;
    void HandleNotification(VqItemEvent& event, int32_t kind) override;
    void OnAttachedToParent() override;
    void OnDetachedFromParent() override;
    void OnAttachedToDocument() override;
    void OnDetachedFromDocument() override;
    void OnSelected() override;
    void OnDeselected() override;
    int CanDeselect() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnBecomePrimary() override;
    void OnLosePrimary() override;
    VqItem* GetSelectionProxy() override;
    void AttachToWindow(const VqWindow& window) override;
    void DetachFromWindow() override;

    // Items alive in the process, so tests can show that reads leak nothing.
    static inline int liveCount = 0;

    // The log entries of one item, in order.
    std::vector<std::string> EntriesOf(const std::string& name) const;

    std::string name;
    Log* log = nullptr;
    int32_t tag = 0;      // the archive body
    int playable = 0;     // CanPlay's answer
    int throwOnStart = 0; // SetPlayState(1) raises VqException
    int canDeselect = 1;
    int handleMessage = 0;                       // HandleEvent marks this message handled (0: none)
    int handleKind = -1;                         // ... only for this routing kind (-1: any)
    VqItem* proxy = nullptr;                     // GetSelectionProxy's answer (null: itself)
    class FakePlayerEntry* lastPlayer = nullptr; // the last player NewPlayer made
    bool removeSelfOnInvalidate = false; // leave the parent when invalidated (list broadcasts)
    // On the next Draw or Invalidate, leaver (null: this item) leaves this list (not deleted).
    VqItemList* leaveList = nullptr;
    VqItem* leaver = nullptr;

private:
    // Nothing is built while no log is set: an item without one allocates nothing of its own,
    // so tests that refuse memory see only the engine's requests.
    void Record(const char* entry) const;
    void Record(const std::string& entry) const;
    void LeaveList();
};

// Places item at bounds (translation, size and a plain geometry of those bounds), adds it as
// parent's last child and answers it.
RecordingItem* AddPlaced(VqItem& parent, RecordingItem* item, VqRect bounds);
