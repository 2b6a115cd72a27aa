// VqClipboard: the engine's own clipboard, one per process, kept in the engine record. It holds
// copies of the items last copied and announces their formats on the Windows clipboard for
// delayed rendering, so Windows data is made only when another program asks for it.
//
// This is the part of the clipboard the item model, the text items and the document use; the
// engine makes it concrete. Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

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

    // ---- What a paste asks ----
    // The format number of the engine's private format "XRTD", registered on first use; a
    // refused registration raises VqClipboardException 8.
    virtual uint32_t GetPrivateFormat() = 0;
    // Whether the Windows clipboard offers the format now.
    virtual bool IsFormatAvailable(uint32_t format) = 0;
    // A new list (the caller owns it and its items) of what a paste takes, or null when there is
    // nothing: clones of the clipboard's own items while the private format stands for them;
    // the items of the private format that another engine put there; else one item for each
    // foreign format offered. The first item of an engine's own list is its header.
    // Raises VqClipboardException when the Windows clipboard cannot be opened (0) or a format
    // cannot be turned into an item (9).
    virtual VqItemList* GetContents() = 0;
};
