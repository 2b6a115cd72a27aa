/*
 * Keeps the list of document records and the ways to find one. Lookups by form, view or engine
 * document read an id stored there and pass it to RecordById, which searches the list; outside
 * code holds ids, not pointers. NewDocumentRecord makes a record that no lookup finds until
 * ListAtHead links it. DisposeRecord undoes everything in a fixed order, starting with the list,
 * so code that runs during the disposal can no longer reach the record.
 */
#include "document_record.h"

#include "delivery.h"
#include "kezcore.h"
#include "object_property.h"
#include "tool_state.h"

#include <cstring>

namespace foliotool {
namespace {

constexpr char kRecordTag[] = "fo";

} // namespace

DocumentRecord* NewDocumentRecord() {
    auto* record = static_cast<DocumentRecord*>(TagAlloc(kRecordTag, sizeof(DocumentRecord), 1));
    if (record == nullptr)
        return nullptr;
    std::memset(record, 0, sizeof *record);
    record->showOnExtent = 1;
    record->transferId = 1;
    record->id = ++Tool().lastRecordId;
    if (record->id == 0) // after 2^32 records; 0 names no record
        record->id = ++Tool().lastRecordId;
    return record;
}

// Listing C in A, B, C gives C, A, B. The order counts: RecordOfTransfer takes the first match,
// and AttachDocumentRecord may take the head.
void ListAtHead(DocumentRecord* record) {
    ToolState& tool = Tool();
    if (tool.records == record)
        return;
    // A listed record moves: linking it again would make the list a loop.
    for (DocumentRecord** link = &tool.records; *link != nullptr; link = &(*link)->next)
        if (*link == record) {
            *link = record->next;
            break;
        }
    record->next = tool.records;
    tool.records = record;
}

DocumentRecord* RecordById(uint32_t id) {
    if (id == 0)
        return nullptr;
    for (DocumentRecord* record = Tool().records; record != nullptr; record = record->next)
        if (record->id == id)
            return record;
    return nullptr;
}

DocumentRecord* RecordOfForm(intptr_t formObject) {
    if (formObject == 0)
        return nullptr;
    return RecordById(static_cast<uint32_t>(GetObjectProperty(formObject, kRecordProperty)));
}

DocumentRecord* RecordOfView(HWND view) {
    if (view == nullptr || !IsWindow(view))
        return nullptr;
    char name[32] = {};
    GetClassNameA(view, name, sizeof name);
    // The slot is read only from windows of the view class; in another class those extra bytes
    // could be missing or mean something else.
    if (std::strcmp(name, kFolioWndClass) != 0)
        return nullptr;
    return RecordById(static_cast<uint32_t>(GetWindowLongA(view, kViewRecordSlot)));
}

DocumentRecord* RecordOfHandle(Handle handle) {
    if (handle == nullptr)
        return nullptr;
    int32_t id = 0;
    if (Engine().getUserLong(handle, &id) != 0)
        return nullptr;
    return RecordById(static_cast<uint32_t>(id));
}

HWND ViewOf(const DocumentRecord* record) {
    if (record == nullptr || record->matte == nullptr)
        return nullptr;
    return GetWindow(record->matte, GW_CHILD);
}

// New records start with transfer id 1, so several may match; the one nearest the head wins.
DocumentRecord* RecordOfTransfer(uint32_t transferId) {
    for (DocumentRecord* record = Tool().records; record != nullptr; record = record->next)
        if (record->transferId == transferId)
            return record;
    return nullptr;
}

void InitDocumentEngine(DocumentRecord* record, uint16_t editState) {
    const EngineApi& engine = Engine();
    ToolState& tool = Tool();
    if (engine.getCannedBrowserInfo(&tool.browser) != 0)
        ReportString(IDS_NO_DOCUMENT);
    // ViewOf needs the matte and its child, so the record's matte must be set before this runs.
    const DocumentInitParams params = {ViewOf(record), nullptr, 72, 72};
    if (engine.initDocument(&record->handle, &params) != 0)
        ReportString(IDS_NO_DOCUMENT);
    if (engine.setUserLong(record->handle, static_cast<int32_t>(record->id)) != 0)
        ReportString(IDS_NO_DOCUMENT);
    if (engine.setEditState(record->handle, editState) != 0)
        ReportString(IDS_NO_DOCUMENT);
    if (engine.setBrowserInfo(&tool.browser) != 0)
        ReportString(IDS_NO_DOCUMENT);
}

void DisposeEngineDocument(DocumentRecord* record) {
    if (record->handle != nullptr)
        Engine().disposeDocument(&record->handle);
    record->handle = nullptr;
}

void StopHoverTimer(DocumentRecord* record) {
    // A timer that already fired left hoverTimer at 0; then only the text remains to be freed.
    if (record->hoverTimer != 0 && record->matte != nullptr)
        KillTimer(record->matte, record->hoverTimer);
    record->hoverTimer = 0;
    if (record->pendingBubbleText != nullptr)
        TagFree(kRecordTag, record->pendingBubbleText);
    record->pendingBubbleText = nullptr;
}

void DestroyBubble(DocumentRecord* record) {
    // The field is cleared first: DestroyWindow sends messages before it returns, and code run by
    // them then finds no bubble to destroy again.
    HWND bubble = record->bubble;
    record->bubble = nullptr;
    if (bubble != nullptr && IsWindow(bubble))
        DestroyWindow(bubble);
}

void DisposeRecord(DocumentRecord* record) {
    ToolState& tool = Tool();
    // Out of the list first, so RecordById finds nothing while the later steps run. Callers such
    // as FeedFile rely on this to notice a closed form.
    for (DocumentRecord** link = &tool.records; *link != nullptr; link = &(*link)->next)
        if (*link == record) {
            *link = record->next;
            break;
        }
    ForgetDeliveries(record);
    if (tool.current == record)
        tool.current = nullptr;
    if (tool.hoverRecord == record->id)
        tool.hoverRecord = 0;
    StopHoverTimer(record);
    DestroyBubble(record);
    // Done before the engine document goes: messages that reach the view from here on find no
    // record and go to DefWindowProcA.
    if (HWND view = ViewOf(record); view != nullptr)
        SetWindowLongA(view, kViewRecordSlot, 0);
    DisposeEngineDocument(record);
    if (record->recordBuffer != nullptr)
        TagFree("foDBID", record->recordBuffer);
    TagFree(kRecordTag, record);
}

void DisposeRecordOfWindow(HWND window) {
    if (DocumentRecord* record = RecordOfView(window); record != nullptr) {
        DisposeRecord(record);
        return;
    }
    // Fallback for a matte whose view leads to no record. The loop must end at the match, since
    // the record and its next pointer are freed.
    for (DocumentRecord* record = Tool().records; record != nullptr; record = record->next)
        if (record->matte == window) {
            DisposeRecord(record);
            return;
        }
}

} // namespace foliotool
