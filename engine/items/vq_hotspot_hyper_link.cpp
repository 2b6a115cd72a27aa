// VqHotspotHyperLink: archive form, requests, events and drawing.
#include "vq_hotspot_hyper_link.h"

#include "fo_document.h"
#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_command.h"
#include "vq_command_list.h"
#include "vq_engine_services.h"
#include "vq_gdi_guards.h"
#include "vq_item_commands.h"
#include "vq_key_state.h"
#include "vq_numbers.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_selection.h"
#include "vq_selection_handles.h"
#include "vq_system_colors.h"
#include "vq_tracker.h"

#include <memory>
#include <new>

#include <windows.h>
#undef GetClassInfo

namespace {
constexpr int32_t kOwnColorFlag = 0x1;
constexpr int32_t kOwnVisitedColorFlag = 0x2;
// The misc block's canArrange field and its bit carry the selected state when a hotspot answers.
constexpr int32_t kSelectedBit = VqMiscProp::kCanArrange; // 0x2000: the item is selected

VqObject* CreateHotspot(uint16_t* version) {
    *version = 0;
    // A refused allocation gives null here instead of an exception.
    return new (std::nothrow) VqHotspotHyperLink();
}
const ClassInfo gHotspotClass(ClassKey(VqHotspotHyperLink::kClassId), CreateHotspot);

// Stores the low byte first, so 0x008000 is written as 0, 128, 0. The top byte of the colour is
// dropped.
void WriteColor(VqArchive& archive, uint32_t color) {
    archive.WriteVarInt(static_cast<int32_t>(color & 0xFF), 0);
    archive.WriteVarInt(static_cast<int32_t>((color >> 8) & 0xFF), 0);
    archive.WriteVarInt(static_cast<int32_t>((color >> 16) & 0xFF), 0);
}

// Must read in the order WriteColor writes. The three separate statements fix that order; inside a
// single expression the compiler could choose the order of the reads.
uint32_t ReadColor(VqArchive& archive) {
    const uint32_t red = static_cast<uint32_t>(archive.ReadVarInt(0)) & 0xFF;
    const uint32_t green = static_cast<uint32_t>(archive.ReadVarInt(0)) & 0xFF;
    const uint32_t blue = static_cast<uint32_t>(archive.ReadVarInt(0)) & 0xFF;
    return red | green << 8 | blue << 16;
}

// An item without a document counts as not selected.
int IsSelected(VqItem* item) {
    VqDocument* document = item->GetDocument(0);
    return document && document->GetSelection().Contains(item) ? 1 : 0;
}
} // namespace

VqObject* VqHotspotHyperLink::Clone() const {
    return new VqHotspotHyperLink(*this);
}

const ClassInfo& VqHotspotHyperLink::GetClassInfo() const {
    return gHotspotClass;
}

// The common gate for drawing, resizing and passing events on. A document of another class also
// gives null, so a hotspot there stays invisible.
foDocument* VqHotspotHyperLink::ShowingDocument() const {
    auto* document = dynamic_cast<foDocument*>(GetDocument(0));
    if (!document || document->IsReadOnly() || !GetEngineServices().foGetHyperlinkVisibility())
        return nullptr;
    return document;
}

// ---- Archive ----

void VqHotspotHyperLink::Serialize(VqArchive& archive, uint32_t version) {
    VqItem::Serialize(archive, version);
    // The target gets only the low 16 bits of the version, while the item's part above gets all of
    // it.
    Info().Serialize(archive, version & 0xFFFF);
    if (!archive.IsLoading()) {
        // The flags go out ahead of the colours because the reader needs them to know which colour
        // triples follow. Own colours alone are stored; colours taken from the document or the
        // browser settings are not.
        const int32_t flags =
            (HasOwnColor() ? kOwnColorFlag : 0) | (HasOwnVisitedColor() ? kOwnVisitedColorFlag : 0);
        archive.WriteVarInt(flags, 0);
        if (HasOwnColor())
            WriteColor(archive, GetColor());
        if (HasOwnVisitedColor())
            WriteColor(archive, GetVisitedColor());
        return;
    }
    const int32_t flags = archive.ReadVarInt(0);
    // Goes through the setter, which calls UpdateAppearance and so invalidates the hotspot. A
    // clear bit does not remove a colour the object already has.
    if (flags & kOwnColorFlag)
        SetOwnColor(ReadColor(archive));
    if (flags & kOwnVisitedColorFlag)
        SetOwnVisitedColor(ReadColor(archive));
}

// ---- Requests ----

int32_t VqHotspotHyperLink::GetRequestMask(int32_t) {
    return kKindHotspot;
}

bool VqHotspotHyperLink::HandleRequest(PropertyRequest& request) {
    // The base handler runs first and its result is kept, so a request it answered stays answered
    // even when nothing below applies.
    bool answered = VqHyperLink::HandleRequest(request);
    if (!request.data)
        return answered;
    if (request.requestClass == kRequestMisc) {
        auto& block = *static_cast<VqMiscProp*>(request.data);
        if (request.get && (block.asked & kSelectedBit)) {
            const int32_t selected = IsSelected(this);
            // The first hotspot asked writes its state, later ones only compare. With one selected
            // and the next not, the field stays 1 and the same bit is cleared.
            if (!(block.seen & kSelectedBit)) {
                block.canArrange = selected;
                block.seen |= kSelectedBit;
                block.same |= kSelectedBit;
            } else if (block.canArrange != selected) {
                block.same &= ~kSelectedBit;
            }
            answered = true;
        }
        return answered;
    }
    if (request.requestClass != kRequestHyperlink)
        return answered;
    auto& block = *static_cast<foHyperlinkProp*>(request.data);
    if (block.asked & foHyperlinkProp::kRemove) {
        // A set without a command list removes nothing but still counts as answered.
        if (request.get) {
            AnswerRemovable(block);
        } else if (block.commandList) {
            std::unique_ptr<VqCommand> removal(GetItemCommands().NewOrphanItemCommand(
                GetParent(1), this, nullptr, VqItemCommands::kUndoDelete));
            // The removal is only appended here, not executed, so the hotspot is still alive after
            // this call. The smart pointer gives up the command just as the list receives it.
            block.commandList->AddCommand(removal.release());
        }
        answered = true;
    }
    // Color gets were already served by the base class; only sets are left for this step. It comes
    // last because an executed command may delete this hotspot, and after it only a local variable
    // is used.
    if (!request.get &&
        (block.asked & (foHyperlinkProp::kNormalColor | foHyperlinkProp::kVisitedColor))) {
        ApplyColorSets(block, static_cast<int16_t>(request.undoName));
        answered = true;
    }
    return answered;
}

// ---- Events ----

void VqHotspotHyperLink::HandleEvent(VqItemEvent& event, int32_t kind) {
    // Kind 0 goes straight to the item's handler, with no cursor, host notice or tracker.
    if (kind == 0) {
        VqItem::HandleEvent(event, kind);
        return;
    }
    int handled = 0;
    if (event.message == WM_MOUSEMOVE) {
        auto* document = dynamic_cast<foDocument*>(GetDocument(0));
        // Stays 0 when the document is editable but hyperlinks are hidden; the document's cursor
        // is then left alone, though the move still counts as handled.
        int16_t cursor = 0;
        if (document && document->IsReadOnly()) {
            cursor = kCursorReadOnly;
        } else if (document && GetEngineServices().foGetHyperlinkVisibility()) {
            cursor = kCursorLink;
            // A selected hotspot shows its handles, so the cursor must follow the handle under the
            // pointer. The value 3 from the hit test keeps the link cursor.
            if (document->GetSelection().Contains(this) && event.window) {
                VqSelectionHandles* handles = MakeSelectionHandles(*event.window);
                const int32_t handleCursor =
                    CursorForHandle(handles->HitTest(event.GetPoint(), nullptr));
                if (handleCursor != 3)
                    cursor = static_cast<int16_t>(handleCursor);
            }
        }
        if (document && cursor)
            document->SetCursor(cursor);
        handled = 1;
    } else if (event.message == WM_LBUTTONDOWN && dynamic_cast<foDocument*>(GetDocument(0))) {
        // The host may delete the hotspot, or its whole document, while it answers.
        VqItemRef self(this);
        // The host is told of the click even in a read-only document or with hyperlinks hidden,
        // since the branch needs only a foDocument. Resizing below has the stricter condition.
        const int32_t answer = NotifyHost(kEventActivated);
        // With the hotspot gone no member may be touched any more. The event belongs to the
        // caller, so its result can still be set.
        if (!self.Get()) {
            event.SetResult(0);
            return;
        }
        if (answer) {
            // Replaces the whole flags word with 1, the visited mark.
            SetFlags(1);
            Invalidate(1, nullptr);
        }
        // Looked up after the host has answered, because the host may have changed the document's
        // state or the selection.
        foDocument* document = ShowingDocument();
        if (document && document->GetSelection().Contains(this) &&
            RunResizeTracker(event.window, event.GetPoint()))
            handled = 1;
    }
    if (handled) {
        event.SetResult(0);
        return;
    }
    // Reached by events not handled above, including a click that started no resize. When the
    // hotspot is not showing they are dropped without setting a result.
    if (ShowingDocument())
        VqItem::HandleEvent(event, kind);
}

VqTracker* VqHotspotHyperLink::NewResizeTracker(VqWindow*, const VqPoint&) {
    // The size lock is tested first, so holding Control cannot get round it.
    if (IsSizeLocked())
        return nullptr;
    if (IsKeyDown(VK_CONTROL) || GetAspectRatio(nullptr))
        return GetEngineServices().NewItemAspectResizeTracker(this);
    return GetEngineServices().NewItemResizeTracker(this);
}

// ---- Drawing ----

void VqHotspotHyperLink::PaintBlank(VqWindow&) {}

void VqHotspotHyperLink::OnAttachedToParent() {
    Invalidate(1, nullptr);
}

void VqHotspotHyperLink::UpdateAppearance() {
    Invalidate(1, nullptr);
}

// The length 7 is scaled for the current zoom; MakeSelectionHandles uses the result as the side of
// a handle.
int32_t VqHotspotHyperLink::GetCumulativeScale() const {
    return ScaledHandleSide(7.0);
}

// The handles object stays in the item's slot between calls, so callers borrow the pointer and
// must not delete it. Each call refreshes position, colour and size, which is why both hit testing
// and drawing can rely on it.
VqSelectionHandles* VqHotspotHyperLink::MakeSelectionHandles(VqWindow& window) {
    VqRect bounds;
    GetBounds(bounds);
    const VqRect inWindow = RectToWindow(bounds, window);
    VqDocument* document = GetDocument(0);
    // A hotspot without a document gets the inactive colour.
    const uint32_t caption = document && document->GetSelection().IsFirst(this)
                                 ? GetActiveCaptionColor()
                                 : GetInactiveCaptionColor();
    int32_t size = GetCumulativeScale();
    // Odd sizes go up by one: 7 becomes 8, while 14 stays 14.
    if (size & 1)
        ++size;
    // A reference to the slot, so the assignment below stores the new object in the item itself.
    VqSelectionHandles*& handles = SelectionHandlesSlot();
    if (!handles)
        handles = new VqSelectionHandles(inWindow, caption, 0xFFFFFF, 1, size, 0);
    else
        handles->Reset(inWindow, caption, 0xFFFFFF, 1, size, 0);
    return handles;
}

void VqHotspotHyperLink::DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) {
    if (!ShowingDocument())
        return;
    VqRect bounds;
    GetBounds(bounds);
    const VqRect inWindow = RectToWindow(bounds, window);
    // In this mode nothing is drawn; the whole rectangle is reported, not just its one-pixel
    // outline.
    if (record) {
        record->ExcludePaintedRects(window, nullptr, &inWindow);
        return;
    }
    HDC dc = window.GetDC();
    const RECT r{inWindow.left, inWindow.top, inWindow.right, inWindow.bottom};
    HRGN region = CreateRectRgnIndirect(&r);
    if (!region)
        throw VqException();
    VqGdiObjectJanitor regionJanitor(region);
    // R2_NOT inverts the pixels already on the screen, so the brush colour has no effect and the
    // outline shows on light and dark backgrounds. Drawing it twice over the same pixels would
    // erase it.
    VqDrawMode mode(dc, R2_NOT);
    FrameRgn(dc, region, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
}

// Being selected is not enough: in a read-only document, or with hyperlinks hidden, the handles
// stay away as the outline does.
void VqHotspotHyperLink::DrawThirdPass(VqWindow& window, VqItemUpdateInfo* record) {
    if (!ShowingDocument() || !IsSelected(this))
        return;
    DrawSelectionHandles(window, record);
}
