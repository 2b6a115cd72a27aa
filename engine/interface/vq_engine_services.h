// VqEngineServices: what the item model asks of the engine as a whole, installed process-wide.
//
// The engine installs its real services at start-up; tests install fakes. Without any,
// GetEngineServices raises VqNullObject, so an item that needs a service fails cleanly.
// The services object is not owned: whoever installs it keeps it alive until it is replaced
// or cleared (SetEngineServices(nullptr)). Threads: the user-interface thread.
#pragma once

#include "browser_info.h"
#include "vq_t_list.h"

#include <cstdint>

struct ContainerStyle;
struct HICON__; // HCURSOR
struct HWND__;
class foContainer;
class foContainerDrawTool;
class foDocumentDefaults;
class VqClipboard;
class VqDocDragDrop;
class VqDocument;
class VqItem;
class VqItemList;
class VqStream;
class VqStreamPlayer;
class VqTracker;
class VqWindow;
class foDocument;
struct KitGlobals;
struct KitMemGlobals;
struct TextDefaultsRecord;
class VqFileSpec;
class VqXrtItem;
class compressor;

// The host's callback: (the document's handle or null, the event, its data or null) -> nonzero
// when the host handled the event. The event is a 16-bit code passed in 32 bits.
using EngineCallback = int32_t (*)(foDocumentDefaults* handle, uint32_t event, void* data);

// The process-wide status record that the print and file exports fill on failure and the host
// reads back (272 bytes, host-visible).
struct StatusRecord {
    uint32_t size;  // 272 when set
    uint16_t kind;  // 1 to 3 a failed file operation, 4 a failed print run
    char text[260]; // the file's name; zeros for a print failure
    uint16_t filler;
    int32_t code; // the failed operation's code, or the print run's result
};
static_assert(sizeof(StatusRecord) == 272, "the status record is 272 bytes");

class VqEngineServices {
public:
    virtual ~VqEngineServices() = default;

    // The current engine-wide hyperlink look.
    virtual BrowserInfo GetBrowserInfo() = 0;
    // The clipboard format number of the engine's private document format "XRTD".
    virtual uint32_t GetPrivateClipboardFormat() = 0;
    // The screen's logical pixels per inch: the engine's default resolution.
    virtual void GetScreenPixelsPerInch(int32_t& x, int32_t& y) = 0;
    // The engine's format code of a stream's contents (0 unknown); never raises.
    virtual uint16_t SniffStreamFormat(VqStream* stream) = 0;
    // The process's stream player, made on first use by the services.
    virtual VqStreamPlayer& GetStreamPlayer() = 0;
    // A new resize tracker for the item (caller owns it); the aspect form keeps the item's
    // aspect ratio.
    virtual VqTracker* NewItemResizeTracker(VqItem* item) = 0;
    virtual VqTracker* NewItemAspectResizeTracker(VqItem* item) = 0;
    // A new move tracker (foItemMoveTracker) over the items, of which it keeps its own copy;
    // the caller owns it. A press becomes a move once the pointer went 7 pixels or more.
    virtual VqTracker* NewItemMoveTracker(const VqItemList& items) = 0;
    // The move tracker of a media item's hotspots (foWackyInvalidateMoveTracker): as
    // NewItemMoveTracker, and the moved items are redrawn at the release. None here.
    virtual VqTracker* NewHotspotMoveTracker(const VqItemList& items) {
        (void)items;
        return nullptr;
    }
    // The engine record's sound switches: whether players may use the wave and the MIDI
    // output (nonzero) or must stay silent on them.
    virtual int32_t IsWaveOutputEnabled() { return 1; }
    virtual int32_t IsMidiOutputEnabled() { return 1; }
    // A new drop target for the document (the document owns it); none here.
    virtual VqDocDragDrop* NewDropTarget(VqDocument* document) {
        (void)document;
        return nullptr;
    }
    // The handle of the open document shown in the window: the first document of the
    // open-document list whose window has that handle and that has an API handle. None: null,
    // or VqException when required.
    virtual foDocumentDefaults* HandleFromWindow(HWND__* window, int required);
    // Hyperlinks. Whether editing is switched off through the exported interface for the
    // document shown in the window (browse mode): the found handle's flag; 0 when the window
    // shows no document.
    virtual int32_t IsEditingDisabled(HWND__* window);
    // The engine-wide flag that hyperlinks are shown (foSetHyperlinkVisibility); shown here.
    virtual int32_t foGetHyperlinkVisibility() { return 1; }
    // The frame, text-frame and separator blocks of the handle's creation information, or of
    // the canned defaults for a null handle or one without creation information.
    virtual void GetFrameCreationDefaults(foDocumentDefaults* handle, ContainerStyle& out);
    virtual void GetTextFrameCreationDefaults(foDocumentDefaults* handle, ContainerStyle& out);
    virtual void GetSeparatorCreationDefaults(foDocumentDefaults* handle, ContainerStyle& out);
    // A new draw tool of the class (foContainerDrawTool::ToolClass) for the container; the
    // container owns it. None here: a container without a tool paints no border.
    virtual foContainerDrawTool* NewContainerDrawTool(foContainer* container, int32_t toolClass) {
        (void)container;
        (void)toolClass;
        return nullptr;
    }
    // The engine record's text-kit globals and memory globals (null before the kit starts).
    virtual KitGlobals* GetKitGlobals() { return nullptr; }
    virtual KitMemGlobals* GetKitMemGlobals() { return nullptr; }
    // The document shown in the window, through HandleFromWindow; none: null, or VqException
    // when required.
    virtual foDocument* DocumentFromWindow(HWND__* window, int required);
    // The document-text block (containerText 0) or the container-text block of the creation
    // information of the handle shown in the window, else of the canned defaults.
    virtual void GetTextDefaults(HWND__* window, int containerText, TextDefaultsRecord& out);
    // Whether the document shown in the window carries the read-only attribute.
    virtual int IsDocumentReadOnly(HWND__* window);
    // The engine-wide show-invisibles setting.
    virtual int32_t GetShowInvisibles() { return 0; }
    // The process's offscreen buffer paints the document into the window: 1 when it did, 0
    // when there is no buffer (none here), and the document then draws directly.
    virtual int32_t PaintDocumentOffscreen(foDocument* document, VqWindow& window) {
        (void)document;
        (void)window;
        return 0;
    }

    // ---- The engine clipboard ----
    // The engine's clipboard; none here: VqNullObject.
    virtual VqClipboard& GetClipboard();
    // A new VqClipboardHeaderItem (caller owns it), the head of a copied list, carrying the
    // flag.
    virtual VqItem* NewClipboardHeaderItem(int32_t flag);
    // The private clipboard text: the text kit's copy of the text copied last (a scrap of the
    // engine record's kit memory), 0 for none. A text can be pasted while there is one.
    virtual uintptr_t GetPrivateClipboardText() { return privateText_; }
    // Takes over scrap (0: none) and disposes the one held before. Whoever shuts the kit down
    // clears it first.
    virtual void SetPrivateClipboardText(uintptr_t scrap);

    // ---- What the item factory asks: file formats, the media item and the compressors ----
    // These services have no media here: each raises VqNullObject. The engine's services
    // answer them from the text and media layers.
    // The engine's format code of a file's contents (0 unknown, 8 plain text, 1 an archived
    // item...). A file that cannot be opened raises VqFileException.
    virtual uint16_t SniffFileFormat(const VqFileSpec& file);
    // A new empty media item (the caller owns it): the engine's media item class (0x1181)
    // from the class registry; a program without the media items raises VqNullObject.
    virtual VqXrtItem* NewFoXrtItem();
    // One compression run over the whole source stream (not owned; it must outlive the
    // compressor). The caller owns the compressor and deletes it after use.
    virtual compressor* NewImageCompressor(VqStream* source, uint16_t format, uint16_t method,
                                           uint16_t quality);
    virtual compressor* NewAudioCompressor(VqStream* source, uint16_t method, uint16_t valueA,
                                           uint16_t valueB);
    virtual compressor* NewMidiCompressor(VqStream* source);

    // ---- The engine record: host callback, open documents, last styles, cursors, status ----
    // The host callback (null: none). Documents send their events only while one is set.
    virtual EngineCallback GetCallback() { return callback_; }
    virtual void SetCallback(EngineCallback callback) { callback_ = callback; }
    // Calls the callback with (handle, event, data) and answers its answer; 0 without one. The
    // host may change or delete anything during the call, the sending document included.
    virtual int32_t CallHost(foDocumentDefaults* handle, uint16_t event, void* data);
    // The open-document list: every engine document is on it from construction to
    // destruction, in order of construction. Adding may raise VqAllocationException; removing
    // a document that is not listed does nothing.
    void AddOpenDocument(foDocument* document);
    void RemoveOpenDocument(foDocument* document) noexcept;
    VqTList<foDocument>& GetOpenDocuments() { return openDocuments_; }
    // The last style records sent with events 500 (164 bytes), 501 and 502 (124 bytes each;
    // all zero at first): 1 when the record equals the kept one byte for byte (nothing is
    // kept), else the record is kept and the answer is 0.
    virtual int SetLastTextStyle(const TextDefaultsRecord& record);
    virtual int SetLastSeparatorStyle(const ContainerStyle& record);
    virtual int SetLastFrameStyle(const ContainerStyle& record);
    // The cursor of an engine cursor index (1 to 15), null for other indexes or one that
    // cannot be loaded. Here the system's cursors of the default table; the two drop cursors
    // (7 and 8) are the engine module's and none here.
    virtual HICON__* GetEngineCursor(int16_t index);
    // Shows the wait cursor and answers the cursor it replaced; RestoreCursor puts that one
    // back (nothing for null). Never raise.
    virtual HICON__* BeginWaitCursor() noexcept;
    virtual void EndWaitCursor(HICON__* previous) noexcept;
    // The status record: the whole record is stored; reading copies it out.
    virtual void SetStatusInfo(const StatusRecord& record);
    virtual void GetStatusInfo(StatusRecord& out);

private:
    uintptr_t privateText_ = 0; // owned; a kit scrap
    EngineCallback callback_ = nullptr;
    VqTList<foDocument> openDocuments_{10}; // not owned
    uint8_t lastText_[164] = {};
    uint8_t lastSeparator_[124] = {};
    uint8_t lastFrame_[124] = {};
    StatusRecord status_ = {};
};

// Installs the process-wide services (null: none); answers the ones installed before.
VqEngineServices* SetEngineServices(VqEngineServices* services);
// The installed services; VqNullObject when none are installed.
VqEngineServices& GetEngineServices();
// The installed services or null.
VqEngineServices* FindEngineServices();
