/*
 * Runs the sending side of a drag from one shared SenderState. NewDrag subclasses the window under
 * the cursor, hooks the thread's mouse messages and opens an item store, which the item exports
 * fill; TrackDrag then waits for mouse messages until tracking turns false. The hook passes each
 * mouse action to HandleDragMouse, which turns window changes into leave, enter and within
 * messages and hands the answers to SetDragCursor. The cursor state is more than display: on
 * button release it picks between a file drop, a drop message and no drop. DisposeCurrentDrag
 * undoes what NewDrag set up.
 */
#include "sender.h"

#include "dndkit.h"
#include "dnd_state.h"
#include "drag_seam.h"
#include "export_guard.h"
#include "file_drop.h"
#include "protocol.h"

using namespace dnd;

namespace dnd {
namespace {

// A cursor that fails to load leaves the one on screen as it is. A null module loads a system
// cursor such as IDC_ARROW.
void ShowCursorResource(LPCSTR id, HINSTANCE module) {
    if (HCURSOR cursor = LoadCursorA(module, id))
        SetCursor(cursor);
}

// Mouse capture and the thread's hook reach only windows of the calling thread, so NewDrag turns
// down a source window of another thread.
bool OwnedByThisThread(HWND window) {
    return window && IsWindow(window) &&
           GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// The drag ends as the input procedure ends it: no drop, no leave.
void EndWithoutDrop() {
    SenderState& s = State().sender;
    // The flag is added to the modifiers of the last move; a button release overwrites them
    // instead.
    s.mouse.modifiers |= DRAG_MODIFIER_ENDED;
    SetDragCursor(kCursorArrow);
    s.tracking = false;
}

} // namespace

// Loads a cursor only when the state changes, so repeated answers during a move do not reload it.
// The state left here is what HandleDragMouse reads when the button is released.
void SetDragCursor(int32_t answer) {
    SenderState& s = State().sender;
    switch (answer) {
    case 7000:
        if (s.cursorState != kCursorAccept)
            ShowCursorResource(MAKEINTRESOURCEA(kCursorAcceptId), Module());
        s.cursorState = kCursorAccept;
        return;
    // This answer keeps both cursor and state, so an earlier accept or refusal still decides the
    // drop.
    case 7001:
        return;
    case 7002:
        if (s.cursorState != kCursorRefuse)
            ShowCursorResource(MAKEINTRESOURCEA(kCursorRefuseId), Module());
        s.cursorState = kCursorRefuse;
        return;
    case kCursorArrow:
        if (s.cursorState != kCursorArrow)
            ShowCursorResource(IDC_ARROW, nullptr);
        s.cursorState = kCursorArrow;
        return;
    default:
        break;
    }
    // No answer: the nearest window up the chain that accepts dropped files takes the drop.
    for (HWND w = s.underCursor; w && IsWindow(w); w = GetParent(w)) {
        // WS_EX_ACCEPTFILES is the style that DragAcceptFiles sets. If a child lacks it and its
        // parent has it, the parent becomes the accepting window and the state becomes 8000.
        if (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) {
            s.accepting = w;
            s.underCursor = w;
            if (s.cursorState != kCursorFiles)
                ShowCursorResource(MAKEINTRESOURCEA(kCursorFileDropId), Module());
            s.cursorState = kCursorFiles;
            return;
        }
    }
    // Looks the same as a refusal but is kept apart: in this state (0) a release still sends the
    // drop message, while after 7002 it does not.
    if (s.cursorState != kCursorNone)
        ShowCursorResource(MAKEINTRESOURCEA(kCursorRefuseId), Module());
    s.cursorState = kCursorNone;
}

// Acts on moves and on the left button's release, and ignores other messages. Moves update the
// mouse block and target first, then send messages according to whether the window changed.
void HandleDragMouse(UINT message, POINT point) {
    DndState& st = State();
    SenderState& s = st.sender;
    if (message == WM_MOUSEMOVE) {
        if (s.tracking) {
            s.current = point;
            // The input procedure gets the addresses of the point and the modifiers, so both are
            // copied to the mouse block only after it returns.
            uint16_t modifiers = 0;
            if (s.inputProc)
                s.inputProc(&s.current, &modifiers, s.inputRefcon, st.counter);
            s.mouse.mouseX = s.current.x;
            s.mouse.mouseY = s.current.y;
            s.mouse.modifiers = modifiers;
            // When the input procedure ends the drag, tracking is cleared here, so the block below
            // sends no within or leave and TrackDrag's loop stops.
            if (modifiers & DRAG_MODIFIER_ENDED) {
                SetDragCursor(kCursorArrow);
                s.tracking = false;
            }
            // Looked up after the input procedure has run, so the target matches the point it
            // left.
            s.underCursor = Seam().WindowAt(s.current);
            s.record.target = FromHandle(s.underCursor);
        }
        // Tested again because the input procedure may just have ended the drag.
        if (s.record.drag != 0 && s.tracking) {
            if (SameWindow(s.previousTarget, s.underCursor)) {
                // A window that takes the drop as files gets no within messages while the pointer
                // stays on it.
                if (s.cursorState != kCursorFiles)
                    SetDragCursor(SendSenderMessage(kWithin, s.underCursor));
            } else {
                // The old window hears of the leave before the new one hears of the enter. Moving
                // from A to B sends leave to A, enter to B and, if B answers 7000, within to B at
                // once, without waiting for another move.
                SetDragCursor(SendSenderMessage(kLeave, s.previousTarget));
                s.previousTarget = s.underCursor;
                int32_t r = SendSenderMessage(kEnter, s.underCursor);
                SetDragCursor(r);
                if (r == 7000)
                    SetDragCursor(SendSenderMessage(kWithin, s.underCursor));
            }
        }
    } else if (message == WM_LBUTTONUP && s.tracking) {
        ReleaseCapture();
        // Cleared before the drop goes out, so a mouse message handled during the drop cannot
        // start a second one.
        s.tracking = false;
        s.mouse.modifiers = DRAG_MODIFIER_ENDED;
        if (s.record.drag != 0) {
            // State 8000 drops to the accepting window as files and 7002 drops nothing; the
            // remaining states send the drop message to the recorded target.
            if (s.cursorState == kCursorFiles)
                DropToFiles(s.accepting, s.current);
            else if (s.cursorState != kCursorRefuse)
                SendSenderMessage(kDrop, ToHandle(s.record.target));
            // The leave follows in all three cases, after the drop, so a target can clean up in
            // one place.
            SendSenderMessage(kLeave, s.previousTarget);
        }
        SetDragCursor(kCursorArrow);
    }
}

LRESULT CALLBACK DragMouseHook(int code, WPARAM wParam, LPARAM lParam) {
    LRESULT next = CallNextHookEx(nullptr, code, wParam, lParam);
    // HC_NOREMOVE marks a message that was only peeked at and will come again, so handling
    // HC_ACTION alone avoids counting it twice.
    if (code != HC_ACTION)
        return next;
    // The hook's own point: the queue's message position still holds the previous message.
    auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    Guarded([&]() -> int32_t {
        HandleDragMouse(UINT(wParam), info->pt);
        return 0;
    });
    // Zero lets the mouse message go on to its window, whatever the next hook answered.
    return 0;
}

void DisposeCurrentDrag() {
    DndState& st = State();
    SenderState& s = st.sender;
    // Drag and tracking are cleared first, so a TrackDrag loop still running stops and mouse
    // messages send nothing more.
    s.record.drag = 0;
    s.tracking = false;
    // A non-null previous procedure marks the source as subclassed. It is put back only while ours
    // is still the outermost; otherwise a later subclass would be cut out of the chain, so the
    // procedure and its window property stay.
    if (s.sourcePrevious) {
        if (IsWindow(s.source) && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(
                                      s.source, GWLP_WNDPROC)) == DragSourceWindowProc) {
            SetWindowLongPtrA(s.source, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.sourcePrevious));
            ForgetPrevious(s.source, DragSourceWindowProc);
        }
        s.sourcePrevious = nullptr;
    }
    st.store.reset();
    s.record = DragRecord{};
    if (s.hook) {
        Seam().Pause(0);
        UnhookWindowsHookEx(s.hook);
        s.hook = nullptr;
    }
}

} // namespace dnd

// Starts a drag from the window under the cursor and writes its id. A drag still open is disposed
// first, even when this call then fails for want of a suitable window.
extern "C" int32_t __cdecl NewDrag(uint32_t* drag) {
    return Guarded([&]() -> int32_t {
        if (!drag)
            return 6;
        DndState& st = State();
        SenderState& s = st.sender;
        if (s.record.drag != 0 || s.sourcePrevious)
            DisposeCurrentDrag();
        POINT start{};
        Seam().CursorPos(&start);
        HWND source = Seam().WindowAt(start);
        if (!OwnedByThisThread(source))
            return 1400;
        // Allocated before the new drag touches any state, and handed over only once the id is
        // set.
        auto store = std::make_unique<DragItemStore>();
        // What this process received before belongs to no drag of its own.
        st.receiver.record = DragRecord{};
        s.start = start;
        s.source = source;
        s.record = DragRecord{};
        s.record.source = FromHandle(source);
        // The cursor may have moved since the first reading: the first point chooses the source,
        // this one the first target.
        POINT now{};
        Seam().CursorPos(&now);
        s.current = now;
        s.underCursor = Seam().WindowAt(now);
        s.record.target = FromHandle(s.underCursor);
        s.previousTarget = s.underCursor;
        s.accepting = nullptr;
        s.mouse = DragMouseBlock{};
        s.mouse.upModifiers = DRAG_MODIFIER_ENDED;
        s.cursorState = kCursorArrow;
        if (!s.hook) {
            Seam().Pause(0);
            s.hook = SetWindowsHookExA(WH_MOUSE, DragMouseHook, st.module, GetCurrentThreadId());
        }
        // Shell drops advance the same counter. If it stands at 41, this drag gets id 42.
        ++st.counter;
        s.record.drag = st.counter;
        *drag = st.counter;
        st.store = std::move(store);
        auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(source, GWLP_WNDPROC));
        // The source may still run our procedure from an earlier drag that could not unhook it.
        // Subclassing again would save our procedure as its own predecessor and make it call
        // itself without end, so the saved one is reused.
        if (current == DragSourceWindowProc && SavedPrevious(source, DragSourceWindowProc)) {
            s.sourcePrevious = SavedPrevious(source, DragSourceWindowProc);
        } else {
            s.sourcePrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                source, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DragSourceWindowProc)));
            SavePrevious(source, DragSourceWindowProc, s.sourcePrevious);
        }
        return 0;
    });
}

// The id is not looked at: the current drag is ended, and having none still answers 0.
extern "C" int32_t __cdecl DisposeDrag(uint32_t) {
    return Guarded([&]() -> int32_t {
        DisposeCurrentDrag();
        return 0;
    });
}

// Blocks until the drag ends and needs a drag from NewDrag. The 0 it answers after tracking does
// not tell whether anything was dropped.
extern "C" int32_t __cdecl TrackDrag(uint32_t, ...) {
    return Guarded([&]() -> int32_t {
        SenderState& s = State().sender;
        if (!s.sourcePrevious || s.record.drag == 0)
            return 6;
        // Removes the ended flag that an earlier tracking of the same drag may have left.
        s.mouse.modifiers = 0;
        s.tracking = true;
        // Capture brings mouse messages to this thread even over other windows, which is what lets
        // the hook follow the pointer there.
        SetCapture(s.source);
        // The window found by NewDrag gets its enter before any mouse move.
        s.previousTarget = ToHandle(s.record.target);
        int32_t r = SendSenderMessage(kEnter, s.previousTarget);
        SetDragCursor(r);
        if (r == 7000)
            SetDragCursor(SendSenderMessage(kWithin, s.previousTarget));
        // The loop does not examine mouse messages itself; the handlers run by the hook clear the
        // flag.
        while (s.tracking) {
            if (!IsWindow(s.source)) {
                EndWithoutDrop();
                break;
            }
            MSG msg{};
            int got = Seam().WaitMouseMessage(s.source, &msg);
            // Zero stands for WM_QUIT, as with GetMessage. It is posted again so that the caller's
            // own message loop ends too.
            if (got == 0) {
                EndWithoutDrop();
                PostQuitMessage(int(msg.wParam));
                break;
            }
            if (got < 0) {
                EndWithoutDrop();
                break;
            }
        }
        // Covers the endings without a button release, which leave the capture in place.
        ReleaseCapture();
        return 0;
    });
}

extern "C" int32_t __cdecl AddDragItemFlavor(uint32_t, uint32_t item, uint32_t type,
                                             const void* data, uint32_t size, uint32_t flags) {
    return Guarded([&]() -> int32_t {
        DndState& st = State();
        // The store exists only from NewDrag to disposal, so items cannot be added outside a drag.
        if (!st.store)
            return 6;
        return st.store->AddFlavor(item, type, data, size, flags);
    });
}

extern "C" int32_t __cdecl SetDragItemFlavorData(uint32_t, uint32_t item, uint32_t type,
                                                 const void* data, uint32_t size) {
    return Guarded([&]() -> int32_t {
        DndState& st = State();
        if (!st.store)
            return 6;
        return st.store->SetFlavorData(item, type, data, size);
    });
}

extern "C" int32_t __cdecl SetDragItemBounds(uint32_t, uint32_t item, const RECT* bounds) {
    return Guarded([&]() -> int32_t {
        DndState& st = State();
        if (!st.store || !bounds)
            return 6;
        return st.store->SetBounds(
            item, DragBounds{bounds->left, bounds->top, bounds->right, bounds->bottom});
    });
}

extern "C" int32_t __cdecl SetDragSendProc(uint32_t, DragSendProc proc, UINT_PTR refcon) {
    if (!proc)
        return 6;
    // Kept outside the drag record, so the procedure outlives a disposal and may be set before
    // NewDrag. A null is refused, so it can be replaced but not removed here.
    State().sender.sendProc = proc;
    State().sender.sendRefcon = refcon;
    return 0;
}

extern "C" int32_t __cdecl SetDragInputProc(uint32_t, DragInputProc proc, UINT_PTR refcon) {
    if (!proc)
        return 6;
    State().sender.inputProc = proc;
    State().sender.inputRefcon = refcon;
    return 0;
}
