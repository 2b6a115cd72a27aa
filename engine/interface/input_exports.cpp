// Input, idle and view exports: the host's keys, characters, mouse presses and paint requests
// become events for the document; the idle pass drives the media players, the active texts'
// carets and drag selections and the hyperlink hover events.
#include "folioeng.h"

#include "document_handles.h"
#include "engine_frame.h"
#include "engine_input.h"
#include "engine_record.h"
#include "fo_document.h"
#include "pgkit.h"
#include "vq_clock.h"
#include "vq_exception.h"
#include "vq_hyper_link.h"
#include "vq_item_event.h"
#include "vq_kit_text.h"
#include "vq_stream_player.h"
#include "vq_t_list.h"
#include "vq_window.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Hover reaches the host through the link's own NotifyHost; leave goes straight through CallHost
// and names no link.
constexpr uint16_t kEventHover = 3;
constexpr uint16_t kEventLeave = 4;

// The click state, shared by every document of the process.
struct ClickState {
    // Starts at 0, so a first press that happens to match the initial values still counts as a
    // single one. After that it is the length of the running series of presses, with no upper
    // limit.
    int32_t count = 0;
    uint32_t lastPress = 0;
    const VqItem* item = nullptr; // compared only, never used: it may be gone
} gClicks;

// Set while foIdle runs. The pass calls out to the player and the host, and a nested foIdle is
// turned away at once instead of walking the documents a second time.
bool gIdleBusy = false;

VqWindow& RequireWindow(foDocument& document) {
    VqWindow* window = document.GetWindow(0);
    if (!window)
        throw VqNullObject();
    return *window;
}

// All four edges count as inside, unlike PtInRect: with bounds from 0 to 100, x = 100 is a hit.
bool InsideWithEdges(const VqRect& bounds, VqPoint point) {
    return point.x >= bounds.left && point.x <= bounds.right && point.y >= bounds.top &&
           point.y <= bounds.bottom;
}

// A mouse event at a client point, handed to the document.
void SendMouse(foDocument& document, uint32_t message, VqPoint client) {
    const intptr_t lParam = PackMousePoint(client.x, client.y);
    // The point is read back from the packed value, so both forms of the position in the event
    // agree. Each half is taken as signed 16 bits: a low word of 0xFFFB becomes x = -5, not 65531.
    VqItemEvent event(message, &RequireWindow(document), 0, lParam,
                      VqPoint(static_cast<int16_t>(lParam & 0xFFFF),
                              static_cast<int16_t>((lParam >> 16) & 0xFFFF)));
    document.HandleMouseMessage(event);
}

// Keys and characters: a read-only document takes only the navigation keys.
uint16_t SendKey(foDocumentDefaults* handle, uint32_t message, uint32_t key) {
    return ValueExport<uint16_t>([&]() -> uint16_t {
        foDocument* document = DocumentFromHandle(handle);
        if (!document)
            return 0;
        const uint8_t code = static_cast<uint8_t>(key & 0xFF);
        // VK_PRIOR to VK_HOME are Page Up, Page Down, End and Home, codes 0x21 to 0x24; the arrow
        // keys lie outside the range. The message must be tested too, because as WM_CHAR the same
        // codes are printable characters such as ! and $.
        const bool navigation = message == WM_KEYDOWN && code >= VK_PRIOR && code <= VK_HOME;
        if (document->IsReadOnly() && !navigation)
            return 0;
        VqItemEvent event(message, document->GetWindow(0), code, 1, VqPoint(0, 0));
        document->HandleMouseMessage(event);
        return event.handled ? 1 : 0;
    });
}

// Tells the host the cursor left the link it was on.
void LeaveHyperlink(EngineRecord& record) {
    // Cleared before the call, and the record is not used after it, because the host may shut the
    // engine down from inside the callback.
    record.hyperlinkUnderMouse = nullptr;
    record.services.CallHost(nullptr, kEventLeave, nullptr);
}

// Continues a pending drag selection of the text at the cursor, in the client coordinates of
// the window the text is shown in.
void TrackAtCursor(VqKitText& text, POINT cursor) {
    VqWindow* window = text.GetPaintWindow(0);
    // ScreenToClient rewrites the point it is given. The cursor is passed by value here, so the
    // caller keeps screen coordinates for its own hit test and for the next document.
    if (!window || !window->HasHandle() || !ScreenToClient(window->GetHandle(), &cursor))
        return;
    const VqPoint point(cursor.x, cursor.y);
    text.TrackSelection(&point);
}

// One document of the idle pass (hasCursor: the cursor position could be read); false when the
// host shut the engine down meanwhile.
bool IdleDocument(foDocument& document, HWND under, POINT cursor, bool hasCursor,
                  bool& overDocument) {
    // This part does not depend on which window is under the cursor, so an active text gets its
    // idle time and a drag selection can go on outside the window.
    if (VqKitText* text = document.GetActiveText()) {
        pgIdle(text->GetKitObject());
        if (hasCursor)
            TrackAtCursor(*text, cursor);
    }
    VqWindow* window = document.GetWindow(0);
    // Hover is worked out just for the document whose window handle is the one under the cursor;
    // true lets the pass go on to the next document.
    if (!window || !under || window->GetHandle() != under)
        return true;
    const VqPoint client = window->ScreenToClient(VqPoint(cursor.x, cursor.y));
    if (!InsideWithEdges(window->RawBounds(), client))
        return true;
    overDocument = true;
    VqHyperLink* link = document.HyperlinkAtPoint(client);
    EngineRecord* record = FindEngineRecord();
    // An unchanged link sends nothing, so resting on a link gives one hover event and not one per
    // pass. Null equal to null, plain text before and now, ends here as well.
    if (!record || link == record->hyperlinkUnderMouse)
        return record != nullptr;
    // Moving from one link straight to another sends leave first, then hover. The record is looked
    // up again in between, since the host may have ended the engine during the leave call.
    if (record->hyperlinkUnderMouse) {
        LeaveHyperlink(*record);
        record = FindEngineRecord();
        if (!record)
            return false;
    }
    record->hyperlinkUnderMouse = link;
    if (link)
        link->NotifyHost(kEventHover);
    return FindEngineRecord() != nullptr;
}

} // namespace

extern "C" {

uint16_t foIdle() {
    if (gIdleBusy)
        return ENGINE_ERR_NOT_APPLICABLE;
    gIdleBusy = true;
    const uint16_t result = CodeExport([] {
        EngineRecord& record = GetEngineRecord();
        // Only a player that exists is pumped: the idle pass makes none.
        if (VqStreamPlayer* player = FindStreamPlayer())
            player->Idle();
        const EngineInput& input = EngineInput::Current();
        POINT cursor{};
        const bool hasCursor = input.getCursorPos(&cursor) != 0;
        // Without a cursor position this is null, so each document stops after its active text,
        // overDocument stays false and a link still marked as hovered is left below.
        HWND under = hasCursor ? input.windowFromPoint(cursor.x, cursor.y) : nullptr;
        bool overDocument = false;
        // The iterator stays valid when a host callback closes documents meanwhile.
        VqTListIterator<foDocument> it(record.services.GetOpenDocuments());
        // False means the engine record is gone: the pass stops without touching it again, and
        // that is not reported as an error.
        for (foDocument* document = it.First(); document; document = it.Next())
            if (!IdleDocument(*document, under, cursor, hasCursor, overDocument))
                return ENGINE_OK;
        EngineRecord* after = FindEngineRecord();
        // Handles a cursor that is over none of the documents. Moving from a link to plain text
        // within a document was already handled in IdleDocument.
        if (after && !overDocument && after->hyperlinkUnderMouse)
            LeaveHyperlink(*after);
        return ENGINE_OK;
    });
    gIdleBusy = false;
    return result;
}

uint16_t foKeyDown(foDocumentDefaults* handle, uint32_t key) {
    return SendKey(handle, WM_KEYDOWN, key);
}

uint16_t foChar(foDocumentDefaults* handle, uint32_t character) {
    return SendKey(handle, WM_CHAR, character);
}

uint16_t foMouseDown(foDocumentDefaults* handle, int32_t x, int32_t y) {
    return CodeExport([&] {
        InternalAlertList::ShowAll();
        foDocument& document = RequireDocument(handle);
        VqWindow& window = RequireWindow(document);
        const VqPoint client = window.ScreenToClient(VqPoint(x, y));
        if (!InsideWithEdges(window.RawBounds(), client))
            return ENGINE_OK;
        const uint32_t now = VqClock::Current().tickCount();
        const uint32_t limit = EngineInput::Current().getDoubleClickTime();
        // The unsigned difference read as signed survives the wrap of the tick counter: a last
        // press at 0xFFFFFFF0 and now = 0x10 give 32 ms. Widening to 64 bits before abs keeps the
        // most negative 32-bit value from overflowing.
        const uint32_t elapsed = static_cast<uint32_t>(
            std::abs(static_cast<int64_t>(static_cast<int32_t>(now - gClicks.lastPress))));
        const VqItem* item = document.HitTest(client);
        // Time is measured from the previous press, not the first: with a limit of 500, presses at
        // 0, 400 and 800 on one item count 1, 2, 3. Two presses that hit no item also match, as
        // null equals null.
        if (elapsed <= limit && item == gClicks.item) {
            ++gClicks.count;
        } else {
            gClicks.count = 1;
            gClicks.item = item;
        }
        gClicks.lastPress = now;
        // The third and later presses of a series are sent as double clicks too; the count itself
        // is not passed on.
        SendMouse(document, gClicks.count > 1 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, client);
        return ENGINE_OK;
    });
}

uint16_t foMouseMove(foDocumentDefaults* handle, int32_t x, int32_t y) {
    return CodeExport([&] {
        InternalAlertList::ShowAll();
        foDocument& document = RequireDocument(handle);
        VqKitText* main = document.GetMainText();
        if (!main || !main->GetKitObject())
            return ENGINE_OK;
        SendMouse(document, WM_MOUSEMOVE, RequireWindow(document).ScreenToClient(VqPoint(x, y)));
        return ENGINE_OK;
    });
}

uint16_t foMouseUp(foDocumentDefaults* handle, int32_t x, int32_t y) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        // There is no bounds test here, unlike in foMouseDown, so a release outside the window
        // still reaches the document and can end a drag begun inside it.
        SendMouse(document, WM_LBUTTONUP, RequireWindow(document).ScreenToClient(VqPoint(x, y)));
        return ENGINE_OK;
    });
}

uint16_t foRightMouseDown(foDocumentDefaults*, int32_t, int32_t) {
    return 0;
}

uint16_t foRightMouseUp(foDocumentDefaults*, int32_t, int32_t) {
    return 0;
}

uint16_t foDisplay(foDocumentDefaults* handle) {
    return CodeExport(
        [&] {
            foDocument& document = RequireDocument(handle);
            VqWindow& window = RequireWindow(document);
            VqRegion update;
            // The update region must be copied before Validate, which empties it. FALSE keeps the
            // call from sending an erase message.
            const int kind = GetUpdateRgn(window.GetHandle(), update.GetHandle(), FALSE);
            window.Validate();
            if (kind == ERROR || kind == NULLREGION)
                return ENGINE_OK;
            VqWindow drawing(window); // a fresh context of its own
            try {
                drawing.SetClipRegion(update);
                document.Repaint(drawing);
            } catch (const VqAllocationException&) {
                // Allocation failures go on to the export wrapper, which is given the kMemory
                // mapping for them.
                throw;
            } catch (const VqException&) {
                // What could not be drawn stays as it is; the host sees no failure.
            }
            return ENGINE_OK;
        },
        ExceptionMapping::kMemory);
}

uint16_t foActivateWindow(foDocumentDefaults* handle) {
    return CodeExport([&] {
        foDocument* document = DocumentFromHandle(handle);
        if (!document)
            return ENGINE_ERR_NOT_APPLICABLE;
        document->AcquireExclusive();
        return ENGINE_OK;
    });
}

uint16_t foDeactivateWindow(foDocumentDefaults* handle) {
    return CodeExport([&] {
        RequireDocument(handle).ReleaseExclusive();
        return ENGINE_OK;
    });
}

uint16_t foSetViewSize(foDocumentDefaults* handle, const int32_t* size) {
    if (!size)
        return ENGINE_ERR_BAD_ARGUMENT;
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        // A second value of zero or less leaves the view unchanged and still answers ENGINE_OK.
        // The first is capped, so 5000 becomes 4000, but has no lower limit here.
        if (size[1] > 0)
            document.SetViewSize(std::min(size[0], 4000), size[1]);
        return ENGINE_OK;
    });
}

uint16_t foGetViewSize(foDocumentDefaults* handle, int32_t* size) {
    if (!size)
        return ENGINE_ERR_BAD_ARGUMENT;
    return CodeExport([&] {
        RequireDocument(handle).GetViewSize(size[0], size[1]);
        return ENGINE_OK;
    });
}

uint16_t foScrollBy(foDocumentDefaults* handle, int32_t unit, int32_t dx, int32_t dy) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        VqKitText* main = document.GetMainText();
        VqWindow* window = document.GetWindow(0);
        if (!main || !window)
            return ENGINE_ERR_NOT_APPLICABLE;
        const VqPoint delta = main->ScrollUnitsToPixels(unit, dx, dy);
        const VqPoint old = window->GetOrigin();
        // Lives to the end of the lambda, so it covers both the change of origin and the moving of
        // the pixels.
        HideCaretJanitor hideCaret(&document);
        // The document answers the origin it really took, which may differ from the one asked for.
        // Scrolling by that difference keeps pixels and origin in step: from y = 100, asked for
        // 150 but given 130, the content moves by -30.
        const VqPoint now = document.SetScrollOrigin(old + delta);
        if (now != old)
            window->Scroll(old - now, 1, nullptr, nullptr);
        return ENGINE_OK;
    });
}

uint16_t foScrollTo(foDocumentDefaults* handle, int32_t x, int32_t y) {
    return CodeExport([&] {
        VqWindow* window = RequireDocument(handle).GetWindow(0);
        if (!window)
            return ENGINE_ERR_NOT_APPLICABLE;
        const VqPoint origin = window->GetOrigin();
        // Turns the target into a distance from the current origin: x = 200 with an origin of 150
        // gives dx = 50. The inner export's code is passed on as the result.
        return foScrollBy(handle, 3, x - origin.x, y - origin.y);
    });
}

} // extern "C"
