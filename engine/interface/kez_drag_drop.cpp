#include "kez_drag_drop.h"

#include "dndkit.h"
#include "vq_region.h"
#include "vq_window.h"

namespace {

constexpr int32_t kRefusedByException = -1857;
constexpr int32_t kSendFailed = -1;

// Every object of the process, newest first, linked through older_: no allocation, so making and
// deleting them never fails on this account.
KezDragDrop* gNewest = nullptr;

// The object of a refcon while it lives, else null. The drag manager keeps a send and an input
// procedure across drags until they are replaced, so a drag that another part of the process
// starts later may still call them with the refcon of an object that is gone.
KezDragDrop* FromRefcon(UINT_PTR refcon) {
    for (KezDragDrop* object = gNewest; object; object = object->Older())
        if (reinterpret_cast<UINT_PTR>(object) == refcon)
            return object;
    return nullptr;
}


UINT_PTR ToRefcon(KezDragDrop* object) {
    return reinterpret_cast<UINT_PTR>(object);
}

int32_t __cdecl TrackingThunk(int32_t message, HWND window, UINT_PTR refcon, uint32_t drag) {
    try {
        if (KezDragDrop* object = FromRefcon(refcon))
            return object->HandleTracking(drag, message, window);
    } catch (...) {
    }
    return kRefusedByException;
}

int32_t __cdecl ReceiveThunk(HWND, UINT_PTR refcon, uint32_t drag) {
    try {
        if (KezDragDrop* object = FromRefcon(refcon))
            return object->HandleReceive(drag);
    } catch (...) {
    }
    return kRefusedByException;
}

int32_t __cdecl SendThunk(uint32_t type, UINT_PTR refcon, uint32_t item, uint32_t drag) {
    try {
        if (KezDragDrop* object = FromRefcon(refcon))
            return object->HandleSend(drag, item, type);
    } catch (...) {
    }
    return kSendFailed;
}

int32_t __cdecl InputThunk(POINT* mouse, uint16_t* modifiers, UINT_PTR refcon, uint32_t drag) {
    try {
        if (KezDragDrop* object = FromRefcon(refcon))
            return object->HandleInput(drag, mouse, modifiers);
    } catch (...) {
    }
    return 0;
}

// The receive handler while drops are off: the drop is answered as taken and nothing happens.
int32_t __cdecl RefuseDropProc(HWND, UINT_PTR, uint32_t) {
    return 0;
}

ReceiveHandler ReceiverFor(int32_t enabled) {
    return enabled ? ReceiveThunk : RefuseDropProc;
}


} // namespace

KezDragDrop::KezDragDrop(VqWindow* window)
    : window_(window), handle_(window ? window->GetHandle() : nullptr), older_(gNewest) {
    gNewest = this;
    InstallHandlers();
}

KezDragDrop::~KezDragDrop() {
    const bool held = HoldsWindow();
    KezDragDrop** link = &gNewest;
    while (*link && *link != this)
        link = &(*link)->older_;
    if (*link)
        *link = older_;
    if (!held)
        return;
    for (KezDragDrop* other = older_; other; other = other->older_) {
        if (other->handle_ == handle_) {
            other->InstallHandlers();
            return;
        }
    }
    RemoveTrackingHandler(TrackingThunk, handle_);
    RemoveReceiveHandler(ReceiverFor(dropsEnabled_), handle_);
}

bool KezDragDrop::HoldsWindow() const noexcept {
    for (KezDragDrop* other = gNewest; other && other != this; other = other->older_)
        if (other->handle_ == handle_)
            return false;
    return true;
}

void KezDragDrop::InstallHandlers() noexcept {
    InstallTrackingHandler(TrackingThunk, handle_, ToRefcon(this));
    InstallReceiveHandler(ReceiverFor(dropsEnabled_), handle_, ToRefcon(this));
}

void KezDragDrop::SwapReceiveHandler(int32_t enable) noexcept {
    if (HoldsWindow()) {
        RemoveReceiveHandler(ReceiverFor(!enable), handle_);
        InstallReceiveHandler(ReceiverFor(enable), handle_, ToRefcon(this));
    }
    dropsEnabled_ = enable;
}

int32_t KezDragDrop::EnableDrop(int32_t enable) {
    const int32_t previous = dropsEnabled_;
    enable = enable ? 1 : 0;
    if (enable != previous)
        SwapReceiveHandler(enable);
    return previous;
}

int32_t KezDragDrop::BeginDrag() {
    int32_t result = NewDrag(&drag_);
    if (result == 0)
        result = SetDragSendProc(drag_, SendThunk, ToRefcon(this));
    if (result == 0)
        result = SetDragInputProc(drag_, InputThunk, ToRefcon(this));
    return result;
}

int32_t KezDragDrop::AddFlavor(uint32_t item, uint32_t type) {
    return AddDragItemFlavor(drag_, item, type, nullptr, 0, 0);
}

int32_t KezDragDrop::RunDrag(const VqRegion& region) {
    PreventDropJanitor janitor(*this);
    if (dropsEnabled_)
        SwapReceiveHandler(0);
    return TrackDrag(drag_, nullptr, region.GetHandle());
}

int32_t KezDragDrop::EndDrag() {
    const int32_t result = DisposeDrag(drag_);
    drag_ = 0;
    return result;
}

PreventDropJanitor::PreventDropJanitor(KezDragDrop& target)
    : target_(target), saved_(target.dropsEnabled_) {}

PreventDropJanitor::~PreventDropJanitor() {
    if (target_.dropsEnabled_ != saved_)
        target_.SwapReceiveHandler(saved_);
}
