// A drag of a document's selection onto another window, played through both input seams: the
// drag manager's (cursor, window under a point, mouse messages) and the engine's (window under a
// point). The drag starts inside the document's window, moves over the target's client point
// and is released there, as the move tracker hands a drag over. Used by the cross-process tests
// and their peer program on the thread that owns the document's window.
#pragma once

#include <cstdint>
#include <functional>

class foDocument;
struct HWND__;

// Drags the document's selected items onto target at its client point (x, y). prepare, when given,
// runs after the items were added, with the drag reference. Both seams are restored after.
// Answers the drag manager's result of the hand-over, or -1 when the document has no drop
// target or the drag could not start.
int32_t DragSelection(foDocument& document, HWND__* target, int32_t x, int32_t y,
                      const std::function<void(uint32_t drag)>& prepare = nullptr);
