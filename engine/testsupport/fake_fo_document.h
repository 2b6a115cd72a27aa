// FakeFoDocument: a concrete engine document for tests (item class 0x1FC1) on the foDocument
// seam, with FakeDocument's habits: a fixed page (no growth, the size field as size), a
// read-only switch, and its main text reference stored in its record.
//
// It records what items ask of the document window: exclusion notices (passed on to the
// exclusion manager when switched on), view invalidations, cursors, scrolls and style
// reports to the host; the document's own tracker (its resize
// tracker, which moves the selection) is a FakeTracker logging "document" into trackerLog.
#pragma once

#include "fo_document.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeFoDocument : public foDocument {
public:
    static constexpr int32_t kClassId = 0x1FC1;

    struct Notice {
        VqItem* item;
        int32_t kind;
        int32_t argument;
        bool hasRect;
        VqRect rect;
    };
    struct Scroll {
        int32_t unit;
        int32_t dx;
        int32_t dy;
    };

    FakeFoDocument(int32_t resolutionX = 96, int32_t resolutionY = 96);
    FakeFoDocument(const VqWindow& window, int32_t resolutionX = 96, int32_t resolutionY = 96);
    FakeFoDocument(const FakeFoDocument& other);
    ~FakeFoDocument() override;

    VqObject* Clone() const override { return new FakeFoDocument(*this); }
    const ClassInfo& GetClassInfo() const override;
    // The main text reference after the item's members.
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    void GetSize(VqPoint& out) const override;
    void DrawReversed(VqWindow& window, VqItemUpdateInfo* record) override {
        VqItem::DrawReversed(window, record);
    }
    int ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int ignoreRelative,
                       const VqRect* rect) override {
        return VqItem::ResizeForChild(child, size, answer, ignoreRelative, rect);
    }
    VqTracker* NewResizeTracker(VqWindow* window, const VqPoint& point) override;

    // ---- The base document's behaviour, kept while item tests run on this double ----
    // The engine document replaces these; a test document keeps VqDocument's, so tests of
    // items alone see no main-text rules, selection rules or host events of the document.
    void BeginArchive(VqArchive& archive) override { VqDocument::BeginArchive(archive); }
    void ResolveAfterLoad(VqArchive& archive) override { VqDocument::ResolveAfterLoad(archive); }
    void SerializeBody(VqArchive& archive, uint32_t version) override {
        VqDocument::SerializeBody(archive, version);
    }
    void EndArchive(VqArchive& archive) override;
    void Serialize(VqArchive& archive, uint32_t version) override;
    void WriteReferencedObjects(VqArchive& archive) override {
        VqDocument::WriteReferencedObjects(archive);
    }
    void SerializeFields(VqArchive& archive, uint32_t version) override {
        VqDocument::SerializeFields(archive, version);
    }
    void ReadFailed(VqArchive& archive) override { VqDocument::ReadFailed(archive); }
    void AddChild(VqItem* child) override { VqDocument::AddChild(child); }
    VqItemList* CopyChildList() const override { return VqDocument::CopyChildList(); }
    void ShowChildren(VqItemList* list) override { VqDocument::ShowChildren(list); }
    void ShowDescendants(VqItemList* list) override { VqDocument::ShowDescendants(list); }
    int HasHiddenDescendants() const override { return VqDocument::HasHiddenDescendants(); }
    int32_t GetRequestMask(int32_t flag) override { return VqDocument::GetRequestMask(flag); }
    void EndRequest(PropertyRequest& request) override { VqDocument::EndRequest(request); }
    VqItem* GetSelectionProxy() override { return VqDocument::GetSelectionProxy(); }
    void AttachToWindow(const VqWindow& window) override { VqDocument::AttachToWindow(window); }
    int IsReadOnly() override { return VqDocument::IsReadOnly(); }
    bool IsEmpty() override { return VqDocument::IsEmpty(); }
    void OnItemsDragged() override { VqDocument::OnItemsDragged(); }
    void GetMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override {
        VqDocument::GetMargins(left, top, right, bottom);
    }
    void ApplyRequestToFirstMediaItem(VqItem* item, PropertyRequest& request) override {
        VqDocument::ApplyRequestToFirstMediaItem(item, request);
    }
    void MarkSaved() override { VqDocument::MarkSaved(); }
    int AllowsAutoPlay() override { return VqDocument::AllowsAutoPlay(); }
    void ResetDropTarget() override { VqDocument::ResetDropTarget(); }
    VqItemIterator* NewVisOrderIterator(VqItem* item) override {
        return VqDocument::NewVisOrderIterator(item);
    }
    VqSelection* NewSelection() override { return VqDocument::NewSelection(); }
    VqItem* HitTest(const VqPoint& point) override { return VqDocument::HitTest(point); }
    void HandleEvent(VqItemEvent& event, int32_t kind) override {
        VqDocument::HandleEvent(event, kind);
    }
    void HandleNotification(VqItemEvent& event, int32_t kind) override {
        VqDocument::HandleNotification(event, kind);
    }
    void AcquireExclusive() override { VqDocument::AcquireExclusive(); }
    void ReleaseExclusive() override { VqDocument::ReleaseExclusive(); }
    // ---- End of the base document's behaviour ----

    void NotifyExclusionItemChanged(VqItem* item, int32_t kind, int32_t argument,
                                    const VqRect* rect) override;
    void InvalidateView(int32_t all) override { viewInvalidations.push_back(all); }
    uint32_t GetBackgroundColor(int32_t ask) override;
    int32_t SendStyleInfo(VqItem* item, int32_t force) override;
    void SetCursor(int16_t cursorId) override { cursors.push_back(cursorId); }
    // Records the scroll, then runs onScroll (when set) during it; the hook may delete this
    // document.
    void ScrollTo(int32_t unit, int32_t dx, int32_t dy) override {
        scrolls.push_back({unit, dx, dy});
        if (onScroll) {
            auto hook = onScroll;
            hook(Scroll{unit, dx, dy});
        }
    }
    void GetViewSize(int32_t& width, int32_t& height) override {
        width = viewSize.x;
        height = viewSize.y;
    }

    // ---- Typing, keys and mouse ----
    // Records the call, then scrolls the main text's kit object (pgScrollToView, no drawing).
    void ScrollTextIntoView(int32_t offset, int32_t h, int32_t v) override;
    void RecalculateSize() override { ++recalculateCount; }
    void GetLayoutSize(int32_t& width, int32_t& height) override {
        width = layoutSize.x;
        height = layoutSize.y;
    }
    int CopyToClipboard(int32_t keep) override {
        clipboardCopies.push_back(keep);
        return 1;
    }
    int Paste() override {
        ++pasteCount;
        return 1;
    }
    struct TextScroll {
        int32_t offset;
        int32_t h;
        int32_t v;
    };
    std::vector<TextScroll> textScrolls;
    std::vector<int32_t> clipboardCopies; // the keep flag of each copy (0: a cut)
    VqPoint layoutSize{400, 300};
    int recalculateCount = 0;
    int pasteCount = 0;

    // Fills the record's rectangle, moved by its point, with backgroundColor; counts the calls.
    // With failBackground set it raises VqException instead.
    void DrawBackground(KitDrawRecord& record) override;
    // Counts the calls; moves nothing.
    void MoveSelectedTextToFrame() override { ++moveToFrameCount; }
    // Counts, then the document's own.
    void SyncContainerTexts() override {
        ++syncCount;
        foDocument::SyncContainerTexts();
    }
    // ---- Host ----
    // The document's host events reach the engine services' callback, which FakeEngineServices
    // records. The document's link colour attributes (54, 55) and link style attribute (57):
    void SetHyperlinkColors(uint32_t link, uint32_t visited);
    void SetHyperlinkStyle(int32_t style);

    void SetReadOnly(int readOnly);
    // The notices of one kind, in order.
    std::vector<Notice> NoticesOf(int32_t kind) const;
    void ClearLogs();

    std::vector<Notice> notices;
    std::vector<int32_t> viewInvalidations;
    std::vector<int16_t> cursors;
    std::vector<Scroll> scrolls;
    std::function<void(const Scroll&)> onScroll;
    std::vector<VqItem*> styleReports;
    std::vector<std::string> trackerLog;
    uint32_t backgroundColor = 0xFFFFFF;
    VqPoint viewSize{400, 300};
    int pageSize = 1; // GetSize answers the size field
    int backgroundCount = 0;
    int failBackground = 0;
    int syncCount = 0;
    int moveToFrameCount = 0;
    // Whether exclusion notices also reach the document's exclusion manager; off, the
    // document only records them, as tests of a container alone want.
    bool forwardExclusionNotices = false;

    static inline int liveCount = 0;

protected:
    bool KeepsLooseObject(VqObject* object) override {
        return VqDocument::KeepsLooseObject(object);
    }
};
