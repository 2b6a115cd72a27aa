// VqClipboard: the engine's own clipboard, one per process, kept in the engine record. It holds
// copies of the items last copied and announces their formats on the Windows clipboard for
// delayed rendering, so Windows data is made only when another program asks for it.
//
// This is the part of the clipboard the item model and the text items use; the engine makes it
// concrete. Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"

class VqItemList;

class VqClipboard : public VqExceptionAware {
public:
    VqClipboard() = default;
    VqClipboard(const VqClipboard&) = delete;
    VqClipboard& operator=(const VqClipboard&) = delete;
    ~VqClipboard() override = default;

    // Empties the Windows clipboard. A non-empty list's items are cloned, in order, into a new
    // list of the clipboard's own, which replaces the old one, and the formats of each are
    // announced; an empty list leaves the own list as it was. The caller keeps its items.
    // Raises VqClipboardException when the Windows clipboard cannot be opened.
    virtual void PutItems(const VqItemList& items) = 0;
};
