// The drag protocol over WM_COPYDATA: the two window procedures the library subclasses windows
// with, the source's query handlers, the receiver's reply handling and the query a receiving
// export sends. Every message from outside is checked before it touches any state: sender
// records must be addressed to the receiving window, queries must come from the drag's current
// target for the current drag, and replies must match the one query this process waits on.
#pragma once

#include "drag_wire.h"

#include <windows.h>

#include <cstdint>

namespace dnd {

LRESULT CALLBACK DragTargetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DragSourceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Sends query code to the source window of the receiver's record, with the receiver's record
// (whose asked fields the caller filled) and its target window as wParam. A data query copies
// at most wanted bytes into buffer and reports them in *delivered. Answers the other side's
// non-zero result, 1400 when no matching reply came, or 0 with the answer in the receiver's
// slots (1400 also when the source's thread does not answer within kReplyWait). The pending
// state of an outer query is restored before returning.
int32_t SendQuery(uint8_t code, uint8_t* buffer = nullptr, uint32_t wanted = 0,
                  uint32_t* delivered = nullptr);

// Sends a sender message (enter, within, leave, drop) with the sender's record to window,
// which becomes the record's target window.
int32_t SendSenderMessage(uint8_t code, HWND window);

// How long a query or a reply waits for the other side's thread, in milliseconds. A window whose
// thread does not answer in time gives 1400, as a window that is gone would: a source that never
// pumps cannot freeze its receiver.
constexpr UINT kReplyWait = 10000;

// Largest piece of flavor data asked for by one query. One cross-process WM_COPYDATA is only
// carried up to about 2 MB on some systems, and pieces of a quarter megabyte cross fastest there
// (see bench/dnd_transfer).
constexpr uint32_t kMaxPiece = 1u << 18;

} // namespace dnd
