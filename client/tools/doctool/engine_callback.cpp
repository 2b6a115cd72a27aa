/*
 * Answers the engine's events for the document tool. FolioEngineCallback first handles the events
 * that need no record, then finds the record of the handle and passes on link, extent and scroll
 * events. Entering a link stores the bubble text and starts the hover timer; leaving or activating
 * it stops the timer and removes the bubble. The record's id is kept in the shared tool state, so
 * that leaving can find it without the handle.
 */
#include "engine_callback.h"

#include "document_record.h"
#include "document_windows.h"
#include "kezcore.h"
#include "printing.h"
#include "tool_calls.h"
#include "tool_state.h"

#include <algorithm>
#include <cstring>

namespace foliotool {
namespace {

// The interface limit of a link's block.
constexpr uint32_t kMaxLinkText = 512;

// Links react only while the document is not being edited. The record itself must not be null.
bool Editing(const DocumentRecord* record) {
    return record->handle != nullptr && Engine().getEditState(record->handle) != 0;
}

// A block of the link as a zero-terminated text within the interface limit.
std::string LinkText(const uint8_t* data, uint32_t length) {
    if (data == nullptr)
        return {};
    // A block of 600 bytes without a zero yields its first 512; an earlier zero ends the text
    // sooner.
    const uint32_t bounded = std::min(length, kMaxLinkText);
    return std::string(reinterpret_cast<const char*>(data),
                       strnlen(reinterpret_cast<const char*>(data), bounded));
}

int32_t LinkActivated(DocumentRecord* record, const HyperlinkInfo* link) {
    if (Editing(record) || link == nullptr)
        return 0;
    StopHoverTimer(record);
    DestroyBubble(record);
    // One byte more than the longest text and zero-filled, so even a 512-byte target stays
    // terminated.
    char buffer[kMaxLinkText + 1] = {};
    const std::string target = LinkText(link->data1, link->length1);
    std::memcpy(buffer, target.data(), target.size());
    tool::SendShared(1, 24, 37, buffer);
    return 0;
}

int32_t LinkEntered(DocumentRecord* record, const HyperlinkInfo* link) {
    if (Editing(record) || link == nullptr)
        return 0;
    Tool().hoverRecord = record->id;
    DestroyBubble(record);
    StopHoverTimer(record);
    // The bubble shows the link's description, or its target when the description has length 0.
    const std::string text = link->length2 != 0 ? LinkText(link->data2, link->length2)
                                                : LinkText(link->data1, link->length1);
    record->pendingBubbleText = CopyTagText(text.c_str(), "fo", 0);
    POINT cursor = {};
    GetCursorPos(&cursor);
    HWND view = ViewOf(record);
    // GetCursorPos reports screen coordinates, but the hover timer expects a point in the view's
    // client area.
    if (view != nullptr)
        ScreenToClient(view, &cursor);
    RestartHoverTimer(record, cursor.x, cursor.y);
    return 0;
}

int32_t LinkLeft() {
    DocumentRecord* record = RecordById(Tool().hoverRecord);
    if (record != nullptr) {
        StopHoverTimer(record);
        DestroyBubble(record);
    }
    return 0;
}

void ExtentChanged(DocumentRecord* record, const int32_t* extent) {
    if (record->matte == nullptr)
        return;
    // The extent is ordered left, top, right, bottom.
    const int width = extent[2] - extent[0];
    const int height = extent[3] - extent[1];
    // Resizing the form and the matte runs frame and engine code that may close the form.
    const uint32_t id = record->id;
    const auto closed = [record, id] { return RecordById(id) != record; };
    if (record->fitForm != 0) {
        // Width goes in the high word and height in the low word; the mask keeps the height out of
        // the width. A 300 by 200 extent with both metrics at 17 packs 317 and 217.
        const uint32_t size =
            (static_cast<uint32_t>(width + GetSystemMetrics(SM_CYVTHUMB)) << 16) |
            (static_cast<uint32_t>(height + GetSystemMetrics(SM_CXHTHUMB)) & 0xFFFF);
        tool::SendShared(1, 1, 282, 17, record->formObject, 0, 0, size);
        if (closed())
            return;
    }
    HWND parent = GetParent(record->matte);
    RECT matte = {};
    RECT area = {};
    // Measured after the frame call above, so that a matte resized by it is seen at its new size.
    GetWindowRect(record->matte, &matte);
    if (record->fitForm != 0)
        GetClientRect(parent, &area);
    else
        GetWindowRect(parent, &area);
    const int matteWidth = matte.right - matte.left;
    const int matteHeight = matte.bottom - matte.top;
    // Centres the matte in the parent: 500 against 300 gives 100. A matte larger than its parent
    // starts at 0 rather than at a negative position.
    const int x = std::max(0, (static_cast<int>(area.right - area.left) - matteWidth) / 2);
    const int y = std::max(0, (static_cast<int>(area.bottom - area.top) - matteHeight) / 2);
    if (record->fitForm != 0) {
        MoveWindow(record->matte, x, y, matteWidth, matteHeight, TRUE);
        if (closed())
            return;
    }
    LayoutDocumentView(record->matte, record->handle, matteWidth, matteHeight);
    if (closed())
        return;
    // The form is shown only after the view is laid out, and only if it still exists.
    if (record->showOnExtent != 0) {
        ShowWindow(ViewOf(record), SW_SHOW);
        tool::SendShared(1, 1, 274, 2, record->formId, 0, 0, 0);
        tool::SendShared(1, 1, 238, 3, record->formId);
    }
}

void ScrollRanges(DocumentRecord* record, const int32_t* ranges) {
    if (record->matte == nullptr)
        return;
    int32_t view[2] = {};
    Engine().getViewSize(record->handle, view);
    const int bars[2] = {SB_HORZ, SB_VERT};
    for (int i = 0; i < 2; ++i) {
        // The first two entries are the scroll positions, the last two the document's width and
        // height.
        const int32_t document = ranges[2 + i];
        if (view[i] < document) {
            // The range is the part that does not fit: a document of 1000 in a view of 400 scrolls
            // from 0 to 600. Drawing waits for SetScrollPos. An exact fit hides the bar.
            SetScrollRange(record->matte, bars[i], 0, document - view[i], FALSE);
            SetScrollPos(record->matte, bars[i], ranges[i], TRUE);
            ShowScrollBar(record->matte, bars[i], TRUE);
        } else {
            ShowScrollBar(record->matte, bars[i], FALSE);
        }
    }
    // The matte carries the scroll bars, so the view's own are kept hidden.
    if (HWND own = ViewOf(record); own != nullptr)
        ShowScrollBar(own, SB_BOTH, FALSE);
}

} // namespace

int32_t FolioEngineCallback(Handle handle, uint32_t event, void* data) {
    // These events come before the lookup because they must be answered even when the handle has
    // no record.
    switch (event) {
    case 200:
    case 400:
        return 1;
    case 401:
        DrawPageFooter(static_cast<const PrintBandEvent*>(data));
        return 1;
    case 4:
        return LinkLeft();
    default:
        break;
    }
    DocumentRecord* record = RecordOfHandle(handle);
    if (record == nullptr)
        return 0;
    switch (event) {
    case 2:
        return LinkActivated(record, static_cast<const HyperlinkInfo*>(data));
    case 3:
        return LinkEntered(record, static_cast<const HyperlinkInfo*>(data));
    case 600:
        if (data != nullptr)
            ExtentChanged(record, static_cast<const int32_t*>(data));
        return 0;
    case 602:
        if (data != nullptr)
            ScrollRanges(record, static_cast<const int32_t*>(data));
        return 0;
    default:
        return 0;
    }
}

} // namespace foliotool
