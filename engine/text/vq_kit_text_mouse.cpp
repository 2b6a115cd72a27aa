// A text's mouse and activation: event routing, selection by dragging through the kit, link
// clicks in browse mode, cursors, caret and highlight as the text becomes active or primary,
// and the move tracker over the selection for presses on a selected child.
#include "vq_kit_text.h"

#include "fo_container.h"
#include "fo_document.h"
#include "vq_engine_services.h"
#include "vq_item_event.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_key_state.h"
#include "vq_kit_locks.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "text_defaults_record.h"
#include "vq_text_hyper_link.h"
#include "vq_tracker.h"

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name
#undef DrawText

#include <memory>
#include <vector>

namespace {

// These match the Windows messages WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
// WM_CHAR and WM_CLEAR, so HandleEvent can compare event.message with them directly.
constexpr uint32_t kMouseMove = 512;
constexpr uint32_t kButtonDown = 513;
constexpr uint32_t kButtonUp = 514;
constexpr uint32_t kDoubleClick = 515;
constexpr uint32_t kCharacter = 258;
constexpr uint32_t kClear = 771;
constexpr uint32_t kNewCreationDefaults = 1281;

constexpr uint32_t kDrawingFlag = 0x20000000;
// Bits that HandleMouseDown combines for pgDragSelect: Shift gives the first, and a double click
// adds exactly one of the other two.
constexpr int16_t kModifierExtend = 0x01;
constexpr int16_t kModifierDouble = 0x02;
constexpr int16_t kModifierDoubleAgain = 0x04;
// A bit of clickFlags in the text's record, so it outlives the event and tells the next press that
// the last one was a double click.
constexpr uint8_t kClickWasDouble = 0x08;

// The three stages of one drag: the press begins it, TrackSelection continues it and
// EndMouseSelection ends it. All three pass the same modifiers.
constexpr int16_t kDragBegin = 0;
constexpr int16_t kDragContinue = 1;
constexpr int16_t kDragEnd = 2;

constexpr int16_t kCursorBrowse = 1;
constexpr int16_t kCursorEdit = 2;
constexpr int16_t kCursorBrowseLink = 4;
constexpr int16_t kCursorEditLink = 10;

// The point of a mouse message: x in the low word, y in the high word, both signed (a
// captured mouse reports points left of and above the window).
VqPoint PointOfMessage(intptr_t lParam) {
    // The casts to int16_t keep the sign: an lParam of 0x0005FFFE gives x = -2 and y = 5, where a
    // plain mask would give x = 65534.
    const auto bits = static_cast<uint32_t>(lParam);
    return VqPoint(static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>(bits >> 16));
}

// The kit's point takes the vertical coordinate first, so the two values change places here.
KitPoint ToKit(const VqPoint& point) {
    return KitPoint{point.y, point.x};
}

// The window a text's editing state is asked for.
HWND__* EditWindow(VqKitText& text) {
    // Gives null when the text has no paint window; callers pass that straight on to the engine
    // services.
    VqWindow* window = text.GetPaintWindow(0);
    return window ? window->GetHandle() : nullptr;
}

} // namespace

// Routes one event. The capture phase goes to the base class untouched; a text without a kit
// object, or an event aimed at a separator, knows just the button press, which runs the resize
// tracker. Everything else is sorted by message.
void VqKitText::HandleEvent(VqItemEvent& event, int32_t kind) {
    if (kind == kRouteCapture) {
        VqItem::HandleEvent(event, kind);
        return;
    }
    const bool separatorTarget = dynamic_cast<VqSeparator*>(event.GetTarget()) != nullptr;
    if (!GetKitObject() || separatorTarget) {
        if (event.message == kButtonDown) {
            RunResizeTracker(event.window, event.GetPoint());
            event.SetResult(1);
            return;
        }
        VqItem::HandleEvent(event, kind);
        return;
    }
    switch (event.message) {
    case kCharacter:
        HandleChar(event);
        break;
    case kMouseMove:
        event.SetResult(SetCursorAtPoint(event));
        break;
    case kButtonDown:
    // Both kinds of press share one handler, which looks at event.message again to tell them
    // apart.
    case kDoubleClick:
        HandleMouseDown(event);
        break;
    case kButtonUp:
        HandleMouseUp(event);
        break;
    case kClear: {
        const KitRef object = GetKitObject();
        // Read before the deletion, because the result reports whether there was a selection to
        // delete.
        const int had = object && pgNumSelections(object) ? 1 : 0;
        DeleteSelection();
        event.SetResult(had);
        break;
    }
    default:
        VqItem::HandleEvent(event, kind);
        break;
    }
}

void VqKitText::HandleNotification(VqItemEvent& event, int32_t kind) {
    // The base class sees every notification first; the text then adds its own reaction to two of
    // them.
    VqItem::HandleNotification(event, kind);
    if (event.message == kNewCreationDefaults) {
        // The creation information starts with the document-text defaults.
        const auto* info = reinterpret_cast<const TextDefaultsRecord*>(event.lParam);
        if (info && GetKitObject())
            ApplyTextInfoToAll(*info);
    } else if (event.message == kEventLayoutChanged && IsMainText()) {
        if (foDocument* document = GetFoDocument())
            document->RecalculateSize();
    }
}

void VqKitText::OnActivate() {
    VqItem::OnActivate();
    if (!GetKitObject())
        return;
    VqEngineServices& services = GetEngineServices();
    HWND__* window = EditWindow(*this);
    const int editingOff = services.IsEditingDisabled(window) ? 1 : 0;
    // Full editing needs both answers to be no: editing enabled in this window and a document that
    // is not read-only. Any other case ends with the caret off and the text inactive.
    if (!editingOff && !services.IsDocumentReadOnly(window)) {
        ShowHighlight(1);
        SetInactive(0);
        ShowCaret(1);
        return;
    }
    // Browse mode still shows what is selected; a read-only document shows nothing.
    if (editingOff)
        ShowHighlight(1);
    ShowCaret(0);
    SetInactive(1);
}

void VqKitText::OnDeactivate() {
    VqItem::OnDeactivate();
    // Undoes whatever OnActivate turned on without asking which mode was in force, since the mode
    // may have changed in between.
    ShowHighlight(0);
    ShowCaret(0);
    SetInactive(1);
}

void VqKitText::OnBecomePrimary() {
    VqItem::OnBecomePrimary();
    // A container's text repaints its whole container, not just itself, on becoming primary and
    // again on losing it.
    if (isContainerText)
        if (foContainer* owner = GetOwnerContainer(0))
            owner->Invalidate(1, nullptr);
}

void VqKitText::OnLosePrimary() {
    VqItem::OnLosePrimary();
    if (isContainerText)
        if (foContainer* owner = GetOwnerContainer(0))
            owner->Invalidate(1, nullptr);
}

// Returns a move tracker when the point lies on a selected child of a document that can be
// changed, otherwise null. The caller must be ready for null.
VqTracker* VqKitText::NewResizeTracker(VqWindow* window, const VqPoint& point) {
    VqDocument* document = GetDocument(0);
    if (!document || !window)
        return nullptr;
    VqItem* hit = nullptr;
    VisOrderIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        // Each child tests the point in its own coordinates, and the first match in visiting order
        // wins. If that child is not selected the answer is null, even when a selected one lies
        // under the same point.
        if (child->ContainsPoint(child->PointFromWindow(point, *window))) {
            hit = child;
            break;
        }
    }
    if (!hit || !document->GetSelection().Contains(hit) || document->IsReadOnly())
        return nullptr;
    // The tracker gets the document's whole selection, so pressing one selected child moves all
    // the selected items together.
    const VqItemList items(document->GetSelection().GetItemList());
    return GetEngineServices().NewItemMoveTracker(items);
}

// Starts a selection drag. The result is 1 on every path, even when the press is ignored. What the
// later moves and the release need is left in the text's record: tracking, dragModifiers and
// clickFlags.
int32_t VqKitText::HandleMouseDown(VqItemEvent& event) {
    event.SetResult(1);
    VqDocument* document = GetDocument(0);
    if (!document)
        return 1;
    foDocument* fo = GetFoDocument();
    if (fo && fo->HasFlag(foDocument::kArchivePass) && document->IsReadOnly())
        return 1;
    const KitRef object = GetKitObject();
    if (!object)
        return 1;
    const VqPoint point = PointOfMessage(event.lParam);
    const KitPoint kitPoint = ToKit(point);
    bool endAtOnce = false;
    int16_t modifiers = 0;
    int16_t tracking = 0;
    {
        // The record is in use just for this block; it is let go before the kit call below, which
        // can end in the text being deleted.
        RtfUser user(*this);
        tracking = static_cast<int16_t>(pgPtInView(object, &kitPoint, 0) ? 1 : 0);
        user->tracking = tracking;
        // A press outside the view starts no drag. The stored tracking of 0 also makes
        // TrackSelection and HandleMouseUp do nothing until the next press.
        if (!tracking) {
            user->clickFlags &= static_cast<uint8_t>(~kClickWasDouble);
        } else {
            modifiers = IsKeyDown(VK_SHIFT) ? kModifierExtend : 0;
            if (event.message == kDoubleClick) {
                // Two double-click messages with no plain press between them differ: with Shift
                // held the first gives 0x01 | 0x02 = 0x03 and sets the flag, the second then gives
                // 0x01 | 0x04 = 0x05. A plain press clears the flag.
                if (user->clickFlags & kClickWasDouble) {
                    modifiers |= kModifierDoubleAgain;
                } else {
                    modifiers |= kModifierDouble;
                    user->clickFlags |= kClickWasDouble;
                }
            } else {
                user->clickFlags &= static_cast<uint8_t>(~kClickWasDouble);
                modifiers &= static_cast<int16_t>(~(kModifierDouble | kModifierDoubleAgain));
            }
            user->dragModifiers = modifiers;
            // True just for a double click, as a plain press has cleared the flag above. Its
            // selection is finished on the press, without waiting for the release.
            endAtOnce = (user->clickFlags & kClickWasDouble) != 0;
        }
    }
    VqItemRef self(this);
    if (tracking) {
        // The capture keeps moves and the release coming when the mouse leaves the window;
        // EndMouseSelection gives it back.
        document->CaptureMouse(this);
        if (IsMainText()) {
            pgDragSelect(object, &kitPoint, kDragBegin, modifiers, 0, 1);
        } else {
            KitFlagJanitor notDrawing(*this, kDrawingFlag, 0, KitFlagJanitor::kObjectFlags);
            pgDragSelect(object, &kitPoint, kDragBegin, modifiers, 0, 1);
        }
        // The kit's auto-scroll may reach the host, which may delete the text.
        if (endAtOnce && self.Get())
            EndMouseSelection(point);
    }
    // Reached for a press outside the view too, so any press that gets this far ends the typing
    // run.
    if (self.Get())
        EndTypingRun();
    return 1;
}

// Extends a running drag to the given point, or to the present cursor position when point is null.
// Without a drag in progress it returns without touching the selection.
void VqKitText::TrackSelection(const VqPoint* point) {
    if (!textRecord)
        throw VqNullObject();
    VqPoint where;
    if (point) {
        where = *point;
    } else {
        VqWindow* window = GetPaintWindow(0);
        POINT cursor{};
        if (!window || !window->HasHandle() || !GetCursorPos(&cursor) ||
            !ScreenToClient(window->GetHandle(), &cursor))
            return;
        where = VqPoint(cursor.x, cursor.y);
    }
    KitRef object = 0;
    int16_t modifiers = 0;
    {
        RtfUser user(*this);
        if (!user->tracking || !user->kitObject)
            return;
        object = user->kitObject;
        // The modifiers are those of the press, so letting go of Shift during the drag changes
        // nothing.
        modifiers = user->dragModifiers;
    }
    const KitPoint kitPoint = ToKit(where);
    VqItemRef self(this);
    if (IsMainText()) {
        pgDragSelect(object, &kitPoint, kDragContinue, modifiers, 0, 1);
        if (self.Get())
            UpdateScrollRanges(0);
        return;
    }
    int32_t beforeStart = 0;
    int32_t beforeEnd = 0;
    // Kept for comparison after the kit call: a text other than the main one repaints when either
    // end has moved, so a drag within one character causes no redraw.
    pgGetSelection(object, &beforeStart, &beforeEnd);
    {
        KitFlagJanitor notDrawing(*this, kDrawingFlag, 0, KitFlagJanitor::kObjectFlags);
        pgDragSelect(object, &kitPoint, kDragContinue, modifiers, 0, 0);
    }
    int32_t start = 0;
    int32_t end = 0;
    pgGetSelection(object, &start, &end);
    if (!self.Get())
        return;
    if (start != beforeStart || end != beforeEnd)
        Invalidate(1, nullptr);
    // Runs even when the selection stayed the same, so holding the mouse still can go on scrolling
    // the container.
    if (auto* container = dynamic_cast<foContainer*>(GetParent(0)))
        container->AutoScroll(where);
}

int32_t VqKitText::HandleMouseUp(VqItemEvent& event) {
    event.SetResult(1);
    if (!textRecord)
        return 1;
    int16_t tracking = 0;
    {
        RtfUser user(*this);
        tracking = user->tracking;
    }
    // After a double click tracking is already 0, because the press ended the selection, so its
    // release does not end it or activate a link a second time.
    if (tracking)
        EndMouseSelection(PointOfMessage(event.lParam));
    return 1;
}

// Finishes the drag, releases the mouse, reports the style and, where editing is disabled, offers
// the click to the links. Each outside call may delete the text, so self is checked again before
// members are used.
void VqKitText::EndMouseSelection(const VqPoint& point) {
    if (!textRecord)
        return;
    const KitPoint kitPoint = ToKit(point);
    KitRef object = 0;
    int16_t modifiers = 0;
    int16_t tracking = 0;
    {
        RtfUser user(*this);
        object = user->kitObject;
        modifiers = user->dragModifiers;
        tracking = user->tracking;
    }
    VqItemRef self(this);
    // A text deleted by the kit's auto-scroll still lets its document release the mouse.
    VqItemRef documentRef(GetDocument(0));
    if (tracking && object) {
        if (IsMainText()) {
            pgDragSelect(object, &kitPoint, kDragEnd, modifiers, 0, 0);
        } else {
            {
                KitFlagJanitor notDrawing(*this, kDrawingFlag, 0, KitFlagJanitor::kObjectFlags);
                pgDragSelect(object, &kitPoint, kDragEnd, modifiers, 0, 0);
            }
            if (self.Get())
                Invalidate(1, nullptr);
        }
        if (self.Get()) {
            // Cleared after the kit's last drag call, in a fresh use of the record, and skipped if
            // that call cost the text its life.
            RtfUser user(*this);
            user->tracking = 0;
        }
        if (auto* document = dynamic_cast<VqDocument*>(documentRef.Get()))
            document->ReleaseMouse();
        if (!self.Get())
            return;
    }
    if (foDocument* document = GetFoDocument())
        document->SendStyleInfo(this, 0);
    if (!self.Get() || !hyperlinks)
        return;
    // Where editing is enabled a click on a link just places the caret or selects; the host is not
    // told of it.
    if (!GetEngineServices().IsEditingDisabled(EditWindow(*this)))
        return;
    // The host may delete links, the text or the document while it answers: the links are
    // held by their liveness, and nothing is touched once the text is gone.
    std::vector<std::unique_ptr<VqItemRef>> links;
    // The list is copied into references before the host is called, so the loop below does not
    // depend on list nodes that a host's answer may remove.
    VqTListIterator<VqTextHyperLink> it(hyperlinks);
    for (VqTextHyperLink* link = it.First(); link; link = it.Next())
        links.push_back(std::make_unique<VqItemRef>(link));
    for (const auto& ref : links) {
        auto* link = dynamic_cast<VqTextHyperLink*>(ref->Get());
        if (!self.Get())
            return;
        if (!link || !link->HitTest(kitPoint))
            continue;
        const int32_t answer = link->NotifyHost(VqHyperLink::kEventActivated);
        // Fetched again because the host may have deleted this link while answering; the earlier
        // pointer must not be used.
        link = dynamic_cast<VqTextHyperLink*>(ref->Get());
        // A nonzero answer marks the link and ends the search. With 0 the next link at the same
        // point is asked.
        if (answer && link && self.Get()) {
            link->SetFlags(1);
            return;
        }
    }
}

int32_t VqKitText::SetCursorAtPoint(VqItemEvent& event) {
    if (!textRecord)
        throw VqNullObject();
    const int editingOff = GetEngineServices().IsEditingDisabled(EditWindow(*this)) ? 1 : 0;
    bool onLink = false;
    if (hyperlinks) {
        const KitPoint kitPoint = ToKit(event.GetPoint());
        VqTListIterator<VqTextHyperLink> it(hyperlinks);
        // Stops at the first link that accepts the point, since the cursor depends on whether
        // there is one, not on which.
        for (VqTextHyperLink* link = it.First(); link && !onLink; link = it.Next())
            onLink = link->HitTest(kitPoint) != 0;
    }
    // Two yes-or-no facts choose among four cursors: over a link with editing enabled gives 10,
    // with editing disabled 4; away from links 2 and 1.
    const int16_t cursor = onLink ? (editingOff ? kCursorBrowseLink : kCursorEditLink)
                                  : (editingOff ? kCursorBrowse : kCursorEdit);
    if (foDocument* document = GetFoDocument())
        document->SetCursor(cursor);
    return 1;
}
