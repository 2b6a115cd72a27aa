// dndkit: the drag manager's exported interface.
//
// A program builds a drag of items, each item carrying typed data (flavors), runs it with the
// mouse, and on the receiving side reads what was dropped. Drags travel between windows of this
// and other processes; OLE drags and shell file drops answer through the same receiving calls.
//
// Threads: every call runs on the thread that owns the windows involved (the mouse hook is a
// thread hook). There are no locks. Calls made from inside a handler or procedure that the
// library is calling are expected and work.
//
// Results: 0 success; 6 bad parameter, unknown item or flavor, refused message; 8 out of memory
// or no free slot; 1400 not a window (or no drag running at the source); 1 and 2 in the bridge
// cases; any other value is a Windows error code or a value passed through from a handler, a
// procedure or the other side. Every null output pointer answers 6.
//
// References: a drag reference names the process's current drag (calls that take one act on the
// current drag whatever its value); item references and flavor types are 32-bit values chosen by
// the sender; indexes are 1-based. Refcons are caller values that never leave the process.
#pragma once

#include <windows.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Tracking messages given to a TrackingHandler.
#define DRAG_TRACK_ENTER_HANDLER 1
#define DRAG_TRACK_ENTER_WINDOW 2
#define DRAG_TRACK_IN_WINDOW 3
#define DRAG_TRACK_LEAVE_WINDOW 4
#define DRAG_TRACK_LEAVE_HANDLER 5

// Tracking answers: accept (0 means the same), keep the current cursor, refuse.
#define DRAG_RESULT_ACCEPT 7000
#define DRAG_RESULT_NO_CHANGE 7001
#define DRAG_RESULT_REFUSE 7002

// Modifier bit of the mouse block: the drag has ended.
#define DRAG_MODIFIER_ENDED 0x80

// Attribute flags answered by GetDragAttributes.
#define DRAG_ATTR_LEFT_SOURCE_WINDOW 1
#define DRAG_ATTR_INSIDE_SENDER_PROCESS 2
#define DRAG_ATTR_INSIDE_SOURCE_WINDOW 4

// Called with messages 1 to 5 while a drag moves over a window with this handler. Answers 0 or
// 7000 accept, 7001 keep the current cursor, 7002 refuse; anything else counts as no answer.
typedef int32_t(__cdecl* TrackingHandler)(int32_t message, HWND window, UINT_PTR refcon,
                                          uint32_t drag);
// Called when a drag is dropped on the window. Answers 0 when the drop was taken; any other
// value goes back to the sender.
typedef int32_t(__cdecl* ReceiveHandler)(HWND window, UINT_PTR refcon, uint32_t drag);
// Called at the sender when a receiver asks for a flavor whose data is missing. Supplies it with
// SetDragItemFlavorData and answers 0; a non-zero answer reaches the receiver as its result.
typedef int32_t(__cdecl* DragSendProc)(uint32_t type, UINT_PTR refcon, uint32_t item,
                                       uint32_t drag);
// Called at the sender on every mouse move; may change the point and may set bit 0x80 in the
// modifiers to end the drag. The answer is ignored.
typedef int32_t(__cdecl* DragInputProc)(POINT* mouse, uint16_t* modifiers, UINT_PTR refcon,
                                        uint32_t drag);

// Sending. NewDrag starts a drag from the window under the cursor, which the calling thread must
// own (1400 otherwise, and no drag is opened); an open drag is disposed of first.
int32_t __cdecl NewDrag(uint32_t* drag);
int32_t __cdecl DisposeDrag(uint32_t drag);
// Runs the drag until the button is released, the input procedure ends it, the message queue
// fails or quits (a WM_QUIT taken is posted again), or the source window is gone.
int32_t __cdecl TrackDrag(uint32_t drag, ...);
// Adds a flavor, creating the item when new. The first data given is kept; a later size is
// recorded but never exceeds the data held. 8 when the drag holds 1000 items or the item 1000
// flavors; 6 without an open drag.
int32_t __cdecl AddDragItemFlavor(uint32_t drag, uint32_t item, uint32_t type, const void* data,
                                  uint32_t size, uint32_t flags);
int32_t __cdecl SetDragItemFlavorData(uint32_t drag, uint32_t item, uint32_t type, const void* data,
                                      uint32_t size);
int32_t __cdecl SetDragItemBounds(uint32_t drag, uint32_t item, const RECT* bounds);
// The procedures stay installed across drags until replaced; a null procedure answers 6.
int32_t __cdecl SetDragSendProc(uint32_t drag, DragSendProc proc, UINT_PTR refcon);
int32_t __cdecl SetDragInputProc(uint32_t drag, DragInputProc proc, UINT_PTR refcon);

// Targets. The window must belong to the calling thread (1400 otherwise). A full window table
// answers 8; InstallReceiveHandler still makes the window accept shell file drops.
int32_t __cdecl InstallTrackingHandler(TrackingHandler handler, HWND window, UINT_PTR refcon);
int32_t __cdecl InstallReceiveHandler(ReceiveHandler handler, HWND window, UINT_PTR refcon);
int32_t __cdecl RemoveTrackingHandler(TrackingHandler handler, HWND window);
int32_t __cdecl RemoveReceiveHandler(ReceiveHandler handler, HWND window);

// Receiving: valid inside tracking and receive handlers (or while the sending process reads its
// own drag). Outputs are left unchanged on failure.
int32_t __cdecl CountDragItems(uint32_t drag, uint16_t* count);
int32_t __cdecl GetDragItemReferenceNumber(uint32_t drag, uint16_t index, uint32_t* item);
int32_t __cdecl CountDragItemFlavors(uint32_t drag, uint32_t item, uint16_t* count);
int32_t __cdecl GetFlavorType(uint32_t drag, uint32_t item, uint16_t index, uint32_t* type);
int32_t __cdecl GetFlavorFlags(uint32_t drag, uint32_t item, uint32_t type, uint32_t* flags);
int32_t __cdecl GetFlavorDataSize(uint32_t drag, uint32_t item, uint32_t type, uint32_t* size);
// Copies up to *count bytes from offset into buffer; *count becomes the bytes delivered.
int32_t __cdecl GetFlavorData(uint32_t drag, uint32_t item, uint32_t type, void* buffer,
                              uint32_t* count, uint32_t offset);
int32_t __cdecl GetDragAttributes(uint32_t drag, uint32_t* attributes);
int32_t __cdecl GetDragMouse(uint32_t drag, POINT* mouse, POINT* pinned);
int32_t __cdecl SetDragMouse(uint32_t drag, int32_t x, int32_t y);
int32_t __cdecl GetDragOrigin(uint32_t drag, POINT* origin);
int32_t __cdecl GetDragModifiers(uint32_t drag, uint16_t* modifiers, uint16_t* downModifiers,
                                 uint16_t* upModifiers);
int32_t __cdecl GetDragItemBounds(uint32_t drag, uint32_t item, RECT* bounds);

#ifdef __cplusplus
}
#endif
