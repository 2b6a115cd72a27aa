/*
 * Creates the two nested windows of a document, a matte with the view as its child, and turns
 * their messages into engine calls. CreateDocumentWindows makes both, attaches a record and its
 * engine document, and lists the record. From then on each window procedure finds the record
 * through the id in the view's slot, makes it the tool's current one and acts on it; without a
 * record the message goes to DefWindowProcA. The matte handles size, scroll bars and disposal, the
 * view painting and the mouse. Both share the key handling and the window mode.
 */
#include "document_windows.h"

#include "bubble.h"
#include "document_record.h"
#include "drops.h"
#include "object_property.h"
#include "sound.h"
#include "tool_calls.h"
#include "tool_state.h"
#include "toolbar.h"

#include <windowsx.h>

#include <cstring>

namespace foliotool {
namespace {

constexpr UINT_PTR kHoverTimer = 1;
constexpr UINT kHoverDelay = 500;

DocumentRecord* AttachDocumentRecord(ToolObjectRecord* object, HWND matte) {
    ToolState& tool = Tool();
    // While OpenDocumentForm runs, the record it named is wanted, and id 0 finds none; otherwise
    // the head of the list is tried. A record that already has a matte is not shared: a new one is
    // made.
    DocumentRecord* record = tool.openingForm ? RecordById(tool.openingRecord) : tool.records;
    if (record == nullptr || record->matte != nullptr) {
        record = NewDocumentRecord();
        if (record == nullptr) {
            ReportString(IDS_NO_DOCUMENT);
            return nullptr;
        }
    }
    record->formObject = object->formObject;
    // The id goes to the form, to the view's slot and, in InitDocumentEngine, to the engine
    // document, so the record can be found from each of them.
    SetObjectProperty(object->formObject, kRecordProperty, record->id);
    record->matte = matte;
    HWND view = GetWindow(matte, GW_CHILD);
    SetWindowLongA(view, kViewRecordSlot, static_cast<LONG>(record->id));
    // Kind 9 starts in edit state 1, the others in 0. A new record is not listed yet, so
    // RecordById does not find it until ListAtHead runs.
    InitDocumentEngine(record, object->kind == 9 ? 1 : 0);
    ShowScrollBar(matte, SB_BOTH, FALSE);
    ShowScrollBar(view, SB_BOTH, FALSE);
    return record;
}

// The record of a window of either class, made current; null when it has none.
DocumentRecord* TakeCurrent(DocumentRecord* record) {
    if (record != nullptr)
        Tool().current = record;
    return record;
}

DocumentRecord* RecordOfMatte(HWND matte) {
    return RecordOfView(GetWindow(matte, GW_CHILD));
}

bool Editing(const DocumentRecord* record) {
    return record->handle != nullptr && Engine().getEditState(record->handle) != 0;
}

// Signed macros are needed because a point may lie left of or above the window: LOWORD would turn
// -5 into 65531.
POINT ScreenPoint(HWND window, LPARAM lParam) {
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &point);
    return point;
}

void PaintMatte(HWND matte, const DocumentRecord* record) {
    HWND view = ViewOf(record);
    if (view != nullptr)
        InvalidateRect(view, nullptr, FALSE);
    // BeginPaint and EndPaint also clear the matte's update region; without them WM_PAINT would
    // keep coming.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(matte, &paint);
    RECT client;
    GetClientRect(matte, &client);
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(matte, &paint);
    if (record->handle != nullptr)
        Engine().display(record->handle);
}

// A scroll bar request from the matte's bars: units of the engine (1 pages, 2 lines).
void Scroll(HWND matte, DocumentRecord* record, int bar, WPARAM wParam) {
    if (record->handle == nullptr)
        return;
    const uint32_t id = record->id;
    const EngineApi& engine = Engine();
    // Just one of h and v is 1, so each case serves both bars: a line up on the vertical bar
    // becomes a move of 0, -1.
    const int h = bar == SB_HORZ ? 1 : 0;
    const int v = bar == SB_VERT ? 1 : 0;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        engine.scrollBy(record->handle, 2, -h, -v);
        break;
    case SB_LINEDOWN:
        engine.scrollBy(record->handle, 2, h, v);
        break;
    case SB_PAGEUP:
        engine.scrollBy(record->handle, 1, -h, -v);
        break;
    case SB_PAGEDOWN:
        engine.scrollBy(record->handle, 1, h, v);
        break;
    case SB_THUMBTRACK: {
        const int thumb = static_cast<short>(HIWORD(wParam));
        // scrollTo takes both axes, so the other bar's position is passed along unchanged.
        const int other = GetScrollPos(matte, bar == SB_HORZ ? SB_VERT : SB_HORZ);
        engine.scrollTo(record->handle, h ? thumb : other, v ? thumb : other);
        if (RecordById(id) != record)
            return;
        engine.display(record->handle);
        break;
    }
    default:
        break;
    }
    if (RecordById(id) != record) // the engine's callbacks closed the form
        return;
    InvalidateRect(ViewOf(record), nullptr, FALSE);
    PaintMatte(matte, record);
}

// Keys in browse mode: the up and down arrows page; nonzero when the key was used up.
bool BrowseKey(DocumentRecord* record, WPARAM key) {
    const EngineApi& engine = Engine();
    if (key == VK_UP) {
        // Both arrows return false although they scroll, so the window procedures still hand the
        // key to DefWindowProcA.
        engine.scrollBy(record->handle, 1, 0, -1);
        return false;
    }
    if (key == VK_DOWN) {
        engine.scrollBy(record->handle, 1, 0, 1);
        return false;
    }
    return engine.keyDown(record->handle, static_cast<uint32_t>(key)) != 0;
}

// Mode 1 is entered by 1 and left for 0 or 2; other values change nothing.
LRESULT SetWindowMode(DocumentRecord* record, WPARAM mode) {
    if (mode == 1)
        record->windowMode = 1;
    else if (record->windowMode == 1 && (mode == 0 || mode == 2))
        record->windowMode = static_cast<int32_t>(mode);
    return 0;
}

void DrawPicture(HWND view, const DocumentRecord* record) {
    const intptr_t bitmapRecord = tool::SendShared(1, 1, 309, 32, record->pictureId);
    if (bitmapRecord == 0)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(bitmapRecord);
    uint32_t width = 0;
    uint32_t height = 0;
    HBITMAP bitmap = nullptr;
    // Copied bytewise because offsets 6 and 10 are not aligned for a 4-byte read.
    std::memcpy(&width, bytes + 6, 4);
    std::memcpy(&height, bytes + 10, 4);
    std::memcpy(&bitmap, bytes + 20, sizeof bitmap);
    RECT area;
    GetClientRect(record->matte, &area);
    HDC dc = GetDC(view);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // A width of 100 in an area of 400 starts at 150; a width of 500 starts at -50.
    const int x = (area.right - static_cast<int>(width)) / 2;
    const int y = (area.bottom - static_cast<int>(height)) / 2;
    BitBlt(dc, x, y, static_cast<int>(width), static_cast<int>(height), memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(view, dc);
    tool::SendShared(1, 1, 310, 32, bitmapRecord);
}

void CALLBACK vq_HyperlinkTimerProc(HWND matte, UINT, UINT_PTR timer, DWORD) {
    // A SetTimer timer repeats until it is killed; this makes it fire once per start.
    KillTimer(matte, timer);
    DocumentRecord* record = RecordOfMatte(matte);
    if (record == nullptr)
        return;
    record->hoverTimer = 0;
    if (record->pendingBubbleText != nullptr) {
        // The bubble stands 3 to the right of and 17 below the last hover point. The text is valid
        // only until StopHoverTimer frees it below.
        CreateBubbleWindow(record, record->pendingBubbleText, record->hoverX + 3,
                           record->hoverY + 17);
        StopHoverTimer(record); // frees the text
    }
}

} // namespace

// Each call drops the running timer and starts a full 500 ms again, so the bubble comes only when
// nothing has restarted the timer for that long.
void RestartHoverTimer(DocumentRecord* record, int x, int y) {
    if (record->matte == nullptr)
        return;
    if (record->hoverTimer != 0)
        KillTimer(record->matte, record->hoverTimer);
    record->hoverX = x;
    record->hoverY = y;
    record->hoverTimer = SetTimer(record->matte, kHoverTimer, kHoverDelay, vq_HyperlinkTimerProc);
}

bool CreateDocumentWindows(ToolObjectRecord* object) {
    tool::SendShared(1, 1, 284, 16, object->formObject, 0, 0, 0x1B0001);
    HWND matte = CreateWindowExA(0, kMatteWndClass, "", object->styleBits | 0x42300000u, object->x,
                                 object->y, object->requestedWidth, object->requestedHeight,
                                 object->parentWindow, nullptr, Tool().instance, nullptr);
    if (matte == nullptr) {
        ReportString(IDS_NO_VIEW);
        return false;
    }
    // Set before the view is tried, so the object names its matte even when a later step returns
    // false.
    object->createdWindow = matte;
    // Messages sent while the windows are being created find no record yet, so both procedures
    // pass them to DefWindowProcA.
    HWND view = CreateWindowExA(
        0, kFolioWndClass, "", object->styleBits | 0x40000000u | 0x10000000u | 0x3000C4u, 0, 0,
        object->requestedWidth, object->requestedHeight, matte, nullptr, Tool().instance, nullptr);
    if (view == nullptr) {
        ReportString(IDS_NO_VIEW);
        return false;
    }
    DocumentRecord* record = AttachDocumentRecord(object, matte);
    if (record == nullptr)
        return false;
    ListAtHead(record);
    return true;
}

void LayoutDocumentView(HWND matte, Handle handle, int width, int height) {
    const EngineApi& engine = Engine();
    int32_t size[2] = {};
    uint16_t answer = engine.getSetDocumentSize(handle, size);
    // A zero in either direction asks for the maximum size instead. If that gives nothing usable
    // either, the matte's own size is taken, and the border added to it makes the view fill the
    // matte.
    if (size[0] == 0 || size[1] == 0)
        answer = engine.getMaxDocumentSize(handle, size);
    // The engine's answers, and the view's to its move, may close the form and its document.
    if (!IsWindow(matte))
        return;
    if (answer != 0 || size[0] == 0 || size[1] == 0) {
        size[0] = width;
        size[1] = height;
    }
    // With a document of 400 x 300 and borders of 1, the view wants 403 x 303. In a matte of 600 x
    // 200 the width fits and is centred at x = 300 - 201 = 99; the height does not, so it is cut
    // to 200 at y = 0.
    const int viewWidth = size[0] + 2 * GetSystemMetrics(SM_CXBORDER) + 1;
    const int viewHeight = size[1] + 2 * GetSystemMetrics(SM_CYBORDER) + 1;
    int x = 0;
    int y = 0;
    int placedWidth = viewWidth;
    int placedHeight = viewHeight;
    if (viewWidth > width)
        placedWidth = width;
    else
        x = width / 2 - viewWidth / 2;
    if (viewHeight > height)
        placedHeight = height;
    else
        y = height / 2 - viewHeight / 2;
    MoveWindow(GetWindow(matte, GW_CHILD), x, y, placedWidth, placedHeight, TRUE);
    if (!IsWindow(matte))
        return;
    const int32_t viewSize[2] = {placedWidth, placedHeight};
    engine.setViewSize(handle, viewSize);
}

LRESULT CALLBACK MatteWndProc(HWND matte, UINT message, WPARAM wParam, LPARAM lParam) {
    DocumentRecord* record = TakeCurrent(RecordOfMatte(matte));
    if (record == nullptr)
        return DefWindowProcA(matte, message, wParam, lParam);
    const EngineApi& engine = Engine();
    // Null while the record has no engine document. The cases test it one by one, since
    // destruction and mode changes must work without it.
    Handle handle = record->handle;
    switch (message) {
    case WM_PAINT:
        PaintMatte(matte, record);
        return 0;
    case WM_DESTROY:
        // A parent gets WM_DESTROY while its child still exists, so the record can be found
        // through the view; the second call catches a record that only names the matte. Neither
        // record nor handle may be used after this.
        DisposeRecordOfWindow(GetWindow(matte, GW_CHILD));
        DisposeRecordOfWindow(matte);
        break;
    case WM_SIZE:
        if (handle != nullptr) {
            const uint32_t id = record->id;
            LayoutDocumentView(matte, handle, LOWORD(lParam), HIWORD(lParam));
            if (RecordById(id) == record)
                InvalidateRect(ViewOf(record), nullptr, FALSE);
        }
        return 0;
    case WM_ACTIVATE:
        if (handle != nullptr) {
            if (LOWORD(wParam) == WA_ACTIVE)
                engine.activateWindow(handle);
            else
                engine.deactivateWindow(handle);
        }
        break;
    case WM_SETFOCUS:
        if (handle != nullptr) {
            engine.activateWindow(handle);
            SetFocus(engine.getWindow(handle));
        }
        break;
    case WM_KILLFOCUS:
        StopHoverTimer(record);
        // Focus passing to the record's own view, as the SetFocus above can cause, does not
        // deactivate the document.
        if (handle != nullptr && reinterpret_cast<HWND>(wParam) != ViewOf(record))
            engine.deactivateWindow(handle);
        break;
    case WM_DRAWITEM:
        if (handle != nullptr)
            return DrawToolbarButton(handle, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_SETCURSOR:
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return 1;
    case WM_HSCROLL:
    case WM_VSCROLL:
        Scroll(matte, record, message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam);
        return 0;
    case WM_KEYDOWN:
        if (handle == nullptr)
            break;
        if (!Editing(record)) {
            if (BrowseKey(record, wParam))
                return 0;
            break;
        }
        if (engine.keyDown(handle, static_cast<uint32_t>(wParam)) != 0)
            return 0;
        break;
    case WM_CHAR:
        if (handle != nullptr && engine.character(handle, static_cast<uint32_t>(wParam)) != 0)
            return 0;
        break;
    case FOLIO_MSG_WINDOW_MODE:
        return SetWindowMode(record, wParam);
    default:
        break;
    }
    return DefWindowProcA(matte, message, wParam, lParam);
}

LRESULT CALLBACK vq_FolioWndProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    DocumentRecord* record = TakeCurrent(RecordOfView(view));
    if (record == nullptr)
        return DefWindowProcA(view, message, wParam, lParam);
    const EngineApi& engine = Engine();
    ToolState& tool = Tool();
    // These message numbers are known only at run time, so they cannot be case labels. The zero
    // test keeps WM_NULL from matching a number that is still 0.
    if (message == tool.dropMessage && message != 0)
        return HyperlinkDrop(record, wParam, lParam);
    if (message == tool.windowDropMessage && message != 0)
        return ManualWindowDrop(record, wParam, lParam);
    Handle handle = record->handle;
    // The cases below use handle without a test; only the two messages excepted here can arrive
    // with a null one.
    if (handle == nullptr && message != FOLIO_MSG_WINDOW_MODE && message != WM_COMMAND)
        return DefWindowProcA(view, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        engine.display(handle);
        // Drawn after the engine's display, so the picture lies on top of the document.
        if (record->pictureId != 0)
            DrawPicture(view, record);
        // Takes the place of BeginPaint and EndPaint: without it the update region would stay and
        // WM_PAINT would repeat.
        ValidateRect(view, nullptr);
        return 0;
    }
    case WM_SETFOCUS:
        engine.activateWindow(handle);
        return 0;
    case WM_SETCURSOR:
    case WM_ERASEBKGND:
        // 1 tells the system that cursor and background are dealt with, so the class cursor is not
        // set and nothing is erased before the engine draws.
        return 1;
    case WM_COMMAND:
        RunViewCommand(view, record, wParam);
        break;
    case WM_KEYDOWN:
        if (Editing(record)) {
            if (engine.keyDown(handle, static_cast<uint32_t>(wParam)) != 0)
                return 0;
        } else if (BrowseKey(record, wParam)) {
            return 0;
        }
        break;
    case WM_CHAR:
        if (engine.character(handle, static_cast<uint32_t>(wParam)) != 0)
            return 0;
        break;
    case WM_MOUSEMOVE: {
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        // A move restarts a running timer but does not start one. The hover point stays in view
        // coordinates, while the engine gets screen coordinates.
        if (record->hoverTimer != 0)
            RestartHoverTimer(record, x, y);
        const POINT point = ScreenPoint(view, lParam);
        engine.mouseMove(handle, point.x, point.y);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        SetFocus(view);
        SetActiveWindow(view);
        engine.activateWindow(handle);
        if (!Editing(record) && record->hoverTimer != 0)
            RestartHoverTimer(record, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const POINT point = ScreenPoint(view, lParam);
        engine.selectByPoint(handle, point.x, point.y);
        // The check's answer is dropped here; what counts is that it has run before mouseDown
        // passes the click to the engine.
        if (engine.canPlaySelection(handle, nullptr) != 0)
            CheckMayPlay();
        engine.mouseDown(handle, point.x, point.y);
        return 0;
    }
    case WM_LBUTTONUP: {
        if (record->hoverTimer != 0)
            RestartHoverTimer(record, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const POINT point = ScreenPoint(view, lParam);
        engine.mouseUp(handle, point.x, point.y);
        return 0;
    }
    case WM_RBUTTONDOWN:
        ShowDocumentMenu(view, record, lParam);
        return 0;
    case FOLIO_MSG_WINDOW_MODE:
        return SetWindowMode(record, wParam);
    default:
        break;
    }
    return DefWindowProcA(view, message, wParam, lParam);
}

} // namespace foliotool
