// KezDragDrop: a window's link to the drag manager (dndkit). It installs the drag manager's
// tracking and receive handlers on the window and turns their calls, and those of the send and
// input procedures of the drags it starts, into its four virtual operations; the object itself
// is the handlers' reference value. Exceptions never reach the drag manager: the callbacks catch
// everything and answer -1857 (tracking, receive), -1 (send) or 0 (input).
//
// While the window's own drag runs (RunDrag), and while EnableDrop(0) holds, the window refuses
// drops: its receive handler is swapped for one that takes nothing, so the engine never drops
// onto itself.
//
// The drag manager keeps one pair of handlers per window. When several objects are made on one
// window (documents replacing each other on it), the newest holds the window's handlers; when it
// goes, the next newest takes them back, so a window keeps answering for the documents still on
// it. The install, remove and swap calls ignore the drag manager's answers.
// Threads: the user-interface thread, which owns the windows.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

struct HWND__;
struct tagPOINT;
class VqRegion;
class VqWindow;

class KezDragDrop : public VqExceptionAware {
public:
    // Installs the handlers on window's handle, which must be the calling thread's; the window
    // (not owned) must outlive this object.
    explicit KezDragDrop(VqWindow* window);
    KezDragDrop(const KezDragDrop&) = delete;
    KezDragDrop& operator=(const KezDragDrop&) = delete;
    // Slot 0: removes both handlers from the window. Never throws.
    ~KezDragDrop() override;

    // Slot 1: the tracking answer for a drag over the window (0 or 7000 accept, 7002 refuse).
    virtual int32_t HandleTracking(uint32_t drag, int32_t message, HWND__* window) = 0;
    // Slot 2: a mouse move of this object's own drag; may set bit 0x80 of the modifiers to end
    // the drag without a drop.
    virtual int32_t HandleInput(uint32_t drag, tagPOINT* mouse, uint16_t* modifiers) = 0;
    // Slot 3: a drop on the window; 0 when it was taken.
    virtual int32_t HandleReceive(uint32_t drag) = 0;
    // Slot 4: a receiver asks for the data of the item's flavor; supplies it and answers 0.
    virtual int32_t HandleSend(uint32_t drag, uint32_t item, uint32_t type) = 0;
    // Slot 5: switches drops on (nonzero) or off and answers the previous state. Virtual so that
    // the document, which knows only this interface, reaches it through the object.
    virtual int32_t EnableDrop(int32_t enable);

    // Starts a drag from the window under the cursor with this object's send and input
    // procedures; the drag manager's answer (0 success).
    int32_t BeginDrag();
    // Announces a flavor of an item of the current drag without data (the send procedure
    // supplies it when asked); the drag manager's answer.
    int32_t AddFlavor(uint32_t item, uint32_t type);
    // Runs the current drag with drops on the window refused meanwhile; the drag manager's
    // answer. The drops-enabled state is the one found before, whatever happens.
    int32_t RunDrag(const VqRegion& region);
    // Disposes of the current drag; the drag manager's answer.
    int32_t EndDrag();

    uint32_t GetDrag() const { return drag_; }
    int32_t IsDropEnabled() const { return dropsEnabled_; }
    VqWindow* GetWindow() const { return window_; }
    HWND__* GetWindowHandle() const { return handle_; }
    // The next older object of the process (all of them are linked, newest first).
    KezDragDrop* Older() const { return older_; }

private:
    friend class PreventDropJanitor;

    // Swaps the installed receive handler for the one of the given state.
    void SwapReceiveHandler(int32_t enable) noexcept;
    // Whether this object holds its window's handlers (no newer object is on the window).
    bool HoldsWindow() const noexcept;
    // Installs this object's handlers on its window, replacing whatever the window had.
    void InstallHandlers() noexcept;

    uint32_t drag_ = 0;        // the current drag reference; 0 when none
    VqWindow* window_;         // not owned
    HWND__* handle_;           // the window's handle when the handlers were installed
    int32_t dropsEnabled_ = 1; // which receive handler is (or would be) installed
    KezDragDrop* older_;       // the next older object of the process, newest first
};

// Restores a KezDragDrop's drops-enabled state, as it found it, when it goes out of scope.
// Never throws.
class PreventDropJanitor : public VqExceptionAware {
public:
    explicit PreventDropJanitor(KezDragDrop& target);
    PreventDropJanitor(const PreventDropJanitor&) = delete;
    PreventDropJanitor& operator=(const PreventDropJanitor&) = delete;
    ~PreventDropJanitor() override;

private:
    KezDragDrop& target_;
    int32_t saved_;
};
