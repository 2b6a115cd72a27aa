// VqXrtItem's side of its display manager: making, resetting and drawing through it, and the
// item's life, which ends the display's.
#include "vq_xrt_item.h"

#include "display_manager.h"
#include "stream_info.h"
#include "vq_button_action.h"
#include "vq_xrt_player_entry.h"

VqXrtItem::~VqXrtItem() {
    try {
        StopPlaying();
    } catch (...) {
        // The item goes whatever its player says.
    }
    delete display_;
    display_ = nullptr;
    DeleteActions();
    delete info_;
}

displayManager* VqXrtItem::NewDisplayManager() {
    return new displayManager(this);
}

displayManager* VqXrtItem::GetDisplayManager() {
    if (!display_)
        display_ = NewDisplayManager();
    return display_;
}

void VqXrtItem::ResetDisplay() {
    GetDisplayManager()->Reset();
}

void VqXrtItem::GetDisplayChangedRect(VqRect& out) {
    out = VqRect();
    if (display_)
        display_->GetChangedRect(out);
}

void VqXrtItem::DisplayResetIfFailed() {
    if (display_)
        display_->ResetIfFailed();
}

void VqXrtItem::DisplaySetPlayer(VqPlayerEntry* entry) {
    if (auto* xrt = dynamic_cast<VqXrtPlayerEntry*>(entry))
        GetDisplayManager()->SetPlayer(xrt, 0);
}

void VqXrtItem::FitToNaturalSize() {
    VqPoint size;
    GetDisplayManager()->GetNaturalSize(size);
    SetSize(size, 1, 0);
}

void VqXrtItem::DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) {
    VqRect bounds;
    GetBounds(bounds);
    GetDisplayManager()->Draw(window, RectToWindow(bounds, window), nullptr, record);
}
