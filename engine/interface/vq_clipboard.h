// VqClipboard: the engine's own clipboard, one per process, kept in the engine record. It holds
// copies of the items last copied and announces their formats on the Windows clipboard for
// delayed rendering, so Windows data is made only when another program asks for it.
//
// The Windows clipboard is opened through a count: nested opens by the engine open and close it
// once (VqClipboardOpen guards every path). The count is not a lock.
//
// The host keeps the Windows clipboard supplied while the engine owns it: its window answers
// WM_RENDERFORMAT with RenderFormat and WM_RENDERALLFORMATS with RenderAllFormats (the render
// exports call them on the engine record's clipboard).
//
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_handle_lock.h"
#include "vq_window.h"

#include <cstdint>
#include <memory>

class VqItem;
class VqItemList;

class VqClipboard : public VqExceptionAware {
public:
    // A clipboard with an empty list that opens the Windows clipboard on the owner window (the
    // host's frame window; none: opens for the calling task).
    explicit VqClipboard(const VqWindow& owner = VqWindow());
    VqClipboard(const VqClipboard&) = delete;
    VqClipboard& operator=(const VqClipboard&) = delete;
    // Deletes every item of the list, then the list.
    ~VqClipboard() override;

    // The format number of the engine's private format "XRTD", registered on first use; a
    // refused registration raises VqClipboardException 8.
    virtual uint32_t GetPrivateFormat() = 0;
    // The number of items in the clipboard's own list.
    virtual int32_t GetCount();
    // Whether the Windows clipboard offers the format now.
    virtual bool IsFormatAvailable(uint32_t format);
    // A new list (the caller owns it and its items) of what a paste takes, or null when there is
    // nothing: clones of the clipboard's own items while this engine owns the clipboard and the
    // private format stands for them (the own list stays for further pastes); the items of the
    // private format that another engine put there; else one item for each foreign format
    // offered, in the order Xrt stream, picture (DIB before bitmap), sound, text (RTF before
    // plain text). The first item of an engine's list is its header.
    // Raises VqClipboardException when the Windows clipboard cannot be opened or its owner, a
    // window of another thread, does not answer within 5 seconds (0), or a foreign format
    // cannot be turned into an item (9); a damaged private format gives null.
    virtual VqItemList* GetContents();
    // Deletes the items of the own list; the clipboard keeps an empty list.
    virtual void Clear();
    // Empties the Windows clipboard. A non-empty list's items are cloned, in order, into a new
    // list of the clipboard's own, which replaces the old one, and the formats of each are
    // announced for delayed rendering; an empty list leaves the own list as it was. The caller
    // keeps its items. Raises VqClipboardException 0 when the Windows clipboard cannot be
    // opened; a failed clone leaves the own list as it was.
    virtual void PutItems(const VqItemList& items);
    // PutItems of a one-item list (the caller keeps the item).
    virtual void PutItem(VqItem* item);
    // Supplies the data of an announced format, as Windows asks for it while the clipboard is
    // open (WM_RENDERFORMAT): the private format is the own list archived; any other format is
    // rendered by the first item that offers it. A format no item offers does nothing.
    virtual void RenderFormat(uint32_t format);
    // Opens the Windows clipboard and renders every format it lists (WM_RENDERALLFORMATS,
    // before the owner window goes away).
    virtual void RenderAllFormats();
    // The window owning the Windows clipboard now (GetClipboardOwner; none: no handle).
    virtual VqWindow GetOwner();
    // A new item (the caller owns it) made from Windows data of a foreign format, or null for a
    // format the clipboard does not convert. data is the locked block of size bytes for memory
    // formats and the bitmap handle for CF_BITMAP, whose extra is the palette handle (else 0).
    // Nothing returned refers to memory that the Windows clipboard owns. Raises on data that
    // cannot be converted.
    virtual VqItem* CreateItemFromData(uint32_t format, void* data, uint32_t size,
                                       uintptr_t extra) = 0;

    // The open count: 0 while the engine does not hold the Windows clipboard open.
    int32_t GetOpenCount() const { return openCount_; }
    // The window the clipboard opens with.
    const VqWindow& GetWindow() const { return window_; }

protected:
    // One more open; the first calls OpenClipboard, whose refusal sets the count back to 0 and
    // raises VqClipboardException 0.
    void Open();
    // One less open; the last calls CloseClipboard. Never raises.
    void Close() noexcept;
    // Appends to the own list (empty on entry) one item for each format of other programs that
    // the Windows clipboard, held open, offers; a format that gives no item raises
    // VqClipboardException 9. Items appended stay in the own list whatever happens.
    virtual void AppendForeignItems() = 0;
    // Appends an item made for the own list (null: VqClipboardException 9).
    void AppendItem(VqItem* item);
    // The clipboard's own list (never null).
    VqItemList& Items() const { return *items_; }

private:
    friend class VqClipboardOpen;

    // Reads the private format's archive into the own list; a damaged archive adds nothing.
    void ReadPrivateFormat(uint32_t format);
    // Archives the own list into a new global block handed to Windows.
    void RenderPrivateFormat(uint32_t format);

    std::unique_ptr<VqItemList> items_; // owned with its items
    VqWindow window_;                   // the owner window given at construction
    int32_t openCount_ = 0;
};

// Holds the Windows clipboard open for a scope: opens on construction (raising as Open does)
// and closes on every way out.
class VqClipboardOpen {
public:
    explicit VqClipboardOpen(VqClipboard& clipboard) : clipboard_(clipboard) { clipboard_.Open(); }
    VqClipboardOpen(const VqClipboardOpen&) = delete;
    VqClipboardOpen& operator=(const VqClipboardOpen&) = delete;
    ~VqClipboardOpen() { clipboard_.Close(); }

private:
    VqClipboard& clipboard_;
};

// The Windows clipboard's data of a memory format, locked for the scope, with the block's size
// so that nothing is read past it. Data is null when the clipboard holds none of the format.
// The clipboard must be open.
class VqClipboardData {
public:
    explicit VqClipboardData(uint32_t format);
    VqClipboardData(const VqClipboardData&) = delete;
    VqClipboardData& operator=(const VqClipboardData&) = delete;

    void* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    VqHandleLock lock_;
    void* data_ = nullptr;
    size_t size_ = 0;
};
