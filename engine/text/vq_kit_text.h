// VqKitText: the text item (class identifier 0xBC5), whose characters, styles and layout live in
// a text-kit object.
//
// A text is one of three kinds: the document's main text, a container's embedded text (a frame
// caption: isContainerText set, ownerContainer the frame that owns it) or a free text box. A
// container text shares the style references of its host text (sharedTextRecord).
//
// Life of the kit object: none while the text has no parent or document with a window; made by
// CreateTextObject when it gains one (a container text also needs its host's record), disposed
// by DisposeTextObject when it leaves its parent or dies. A text that leaves its document with
// its parent (a frame taken out) keeps the object, so that the kit records of the history still
// name it when the frame is put back; it is made again only for another window. While there is
// no kit object the content lives in
// the item's stream 0 as RTF; while there is one the kit object holds it and the streams are
// dropped (an archive pass or a copy writes them again).
//
// Positions handed to the kit and taken from it are window pixels; character offsets count
// bytes of text from 0.
// Threads: the user-interface thread. No destructor throws.
#pragma once

#include "column_rule_layout.h"
#include "column_style_record.h"
#include "pgkit.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_t_list.h"

#include <cstdint>
#include <string>

class foContainer;
class foDocument;
class PgRtfReader;
class VqArchive;
class VqCommand;
class VqImportExportProp;
class VqTextHyperLink;
class VqTracker;
class VqTypingCommand;
struct HFONT__;
struct tagLOGFONTA;
struct TextDefaultsRecord;

// The text's record in kit memory: one record allocated with pgAllocateNewRef and locked
// through VqKitText::RtfUser. The kit object, the host value and the window are pointer-sized.
struct VqKitTextRecord {
    KitRef kitObject;
    intptr_t hostData;
    intptr_t window;
    int16_t dragModifiers; // for pgDragSelect: 0x01 extend, 0x02 double, 0x04 double again
    int16_t tracking;      // a mouse selection runs
    int16_t editDrawMode;
    int16_t displayDrawMode;
    uint8_t clickFlags; // 0x08: the last mouse-down was a double click
    int16_t columnCount;
    int16_t columnGap;
    KitRect pageRect;
    KitRect visibleRect;
    int32_t creationA;
    int32_t creationB;
    int32_t kitExtra;
    int16_t scrollUnitX;
    int16_t scrollUnitY;
};

// What the page-painting hook hands to a text: the window drawn into, the page rectangle in
// window pixels, the kit's point and the offset of the page in the window.
struct KitDrawRecord {
    VqWindow* window = nullptr; // not owned
    VqRect rect;
    VqPoint point;
    VqPoint offset;
};

// A scoped user of one kit memory block: Use locks it (nested locks of the kit), the destructor
// undoes every lock this user took and, with the dispose flag, frees the block when it locked
// it. A user that never locked frees nothing. The destructor never throws.
template <class T> class pgPtr : public VqExceptionAware {
public:
    pgPtr(KitRef ref, int throwIfNull, int dispose)
        : ref_(ref), throwIfNull_(throwIfNull), dispose_(dispose) {}
    pgPtr(const pgPtr&) = delete;
    pgPtr& operator=(const pgPtr&) = delete;
    ~pgPtr() override {
        if (locks_ == 0)
            return;
        for (int32_t i = 0; i < locks_; ++i)
            UnuseMemory(ref_);
        if (dispose_)
            DisposeMemory(ref_);
    }

    // -1: the block, locked on the first use only. n >= 0: record n (each such use is one more
    // lock), null past the block's record count. A null answer raises VqNullObject with the
    // throw flag.
    T* Use(int32_t index = -1) {
        void* p = nullptr;
        if (index < 0) {
            if (!block_ && ref_) {
                block_ = static_cast<T*>(UseMemory(ref_));
                if (block_)
                    ++locks_;
            }
            p = block_;
        } else if (ref_ && index < GetMemorySize(ref_)) {
            p = UseMemoryRecord(ref_, index, -1, 0);
            if (p)
                ++locks_;
        }
        if (!p && throwIfNull_)
            throw VqNullObject();
        return static_cast<T*>(p);
    }
    T* Get() const { return block_; }
    T* operator->() const { return block_; }
    KitRef Ref() const { return ref_; }
    int32_t LockCount() const { return locks_; }

private:
    KitRef ref_;
    int throwIfNull_;
    int dispose_;
    T* block_ = nullptr;
    int32_t locks_ = 0;
};

class VqKitText : public VqItem {
public:
    static constexpr int32_t kClassId = 0xBC5;
    // Column counts the record keeps; more are archived as the largest.
    static constexpr int32_t kMaxColumns = 7;

    // No shared record, no window.
    VqKitText();
    // The item base on the window; no kit object, one column, gap 0, grow direction 2 (the
    // bottom edge), rule length 1000, the document's default column style.
    VqKitText(KitRef sharedRecord, const VqWindow& window);
    // The settings (columns, grow direction, container flag, rule length, column style); no kit
    // object, no shared record, no links, no typing command, auto-grow off. When the source has
    // a kit object its whole text becomes the copy's stream 0 as RTF.
    VqKitText(const VqKitText& other);
    // Deletes the RTF reader, disposes the kit object and the links, lets go of the typing
    // command. Never throws.
    ~VqKitText() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // The maker of new caption texts (a frame's embedded text); the text item installs its own.
    using CaptionTextCreator = VqKitText* (*)();
    // Installs the creator (null: the text item's own); answers the one installed before.
    static CaptionTextCreator SetCaptionTextCreator(CaptionTextCreator creator);
    // A new text with no shared record and no window; VqNullObject when none could be made.
    static VqKitText* NewCaptionText();
    // Texts alive in the process (a test hook for leaks).
    static int32_t LiveCount();

    // ---- Item operations replaced here ----
    void BeginArchive(VqArchive& archive) override;
    void ResolveAfterLoad(VqArchive& archive) override;
    void EndArchive(VqArchive& archive) override;
    void Serialize(VqArchive& archive, uint32_t version) override;
    // The stream fed to the kept RTF reader. Without a kit object the stream is kept as the
    // content; VqNullObject with a kit object but no reader.
    void OnStreamChanged(void* change) override;
    // The item's fields, then the columns and the column rule (see vq_kit_text_archive.cpp).
    void SerializeFields(VqArchive& archive, uint32_t version) override;
    void OnAttachedToParent() override;
    void OnDetachedFromParent() override;
    void OnAttachedToDocument() override;
    void OnDetachedFromDocument() override;
    // Notification 1025 to every ancestor; nothing else.
    void OnSelected() override;
    void OnDeselected() override;

    // ---- Own slots ----
    // Deletes the whole text; undoable through a text deletion command run by the document
    // (redraw set), else at once. Links and children go too; the caret ends at 0.
    virtual void ClearText(int32_t redraw);
    virtual void DeleteSelection();
    // The one-argument hook of the slot table; nothing.
    virtual void Hook(intptr_t value);
    // Moves the kit's areas so the visible area's top-left is the point (window pixels).
    virtual void MoveAreaTo(const VqPoint& point);
    virtual void ShowHighlight(int32_t show);
    virtual void SetInactive(int32_t inactive);
    // The offset of the item's window pixels in the window (same window: its view offset).
    virtual VqPoint GetWindowOffset(VqWindow* window);
    // Paints the page behind the text (the document's background, or the frame's colour).
    void DrawPageBackground(KitDrawRecord& record);

    // ---- Keys and mouse (vq_kit_text_keys.cpp, vq_kit_text_mouse.cpp) ----
    // Routed events (kind 0, the capture pass, goes to the base): with a kit object and a
    // target that is no separator, characters (258), mouse moves (512), presses (513, 515),
    // releases (514) and clear (771) are the text's; otherwise only a press is taken, as a run
    // of the resize tracker. Anything else goes to the base.
    void HandleEvent(VqItemEvent& event, int32_t kind) override;
    // 1281 (lParam: creation information, whose head is the document-text defaults) applies
    // the defaults to the whole text; 1026 makes the document of the main text recalculate its
    // size.
    void HandleNotification(VqItemEvent& event, int32_t kind) override;
    // Navigation (33 to 40), Insert (45) and Delete (46) keys; see vq_kit_text_keys.cpp. Keys
    // the text does not take go to the base (which moves the item). 1 when taken; 1 without a
    // document.
    int HandleKey(VqItemEvent& event) override;
    // Caret and highlight as editing allows in the window (browse mode, read-only document).
    void OnActivate() override;
    void OnDeactivate() override;
    // A container text repaints its container (which shows the text's selection state).
    void OnBecomePrimary() override;
    void OnLosePrimary() override;
    // A move tracker over the document's selection when the front child of the text under the
    // point is selected and the document may be edited; none otherwise. Caller owns it.
    VqTracker* NewResizeTracker(VqWindow* window, const VqPoint& point) override;
    // A typed character (low byte of wParam) through the current typing command, or a new
    // one run by the document; then growth, scrolling (main text) and, for deletions, the
    // settings report. VqNullObject without a record or a document. Result 1, handled.
    virtual int32_t HandleChar(VqItemEvent& event);
    // Starts a mouse selection at the event's point (lParam: x low, y high word): inside the
    // view the kit drags from there (Shift extends; a double click selects words, and ends at
    // once); outside, the double-click memory is cleared. Result 1, handled.
    virtual int32_t HandleMouseDown(VqItemEvent& event);
    // Ends a running mouse selection at the event's point. Result 1, handled.
    virtual int32_t HandleMouseUp(VqItemEvent& event);
    // Extends a running mouse selection to the window point (null: the cursor's position in
    // the window); the idle continuation of a drag. VqNullObject without a record.
    virtual void TrackSelection(const VqPoint* point);
    // Ends a running mouse selection and releases the mouse; then the settings report and, in
    // browse mode, a click on a link of the text reports the link to the host (event 2; a
    // nonzero answer marks it visited).
    virtual void EndMouseSelection(const VqPoint& point);
    // The cursor for a mouse move: 4 over a link in browse mode, 10 over a link, 1 in browse
    // mode, else 2. VqNullObject without a record. Result 1.
    virtual int32_t SetCursorAtPoint(VqItemEvent& event);
    // Main text: the caret to the selection start (end), one page scrolled with the kit's
    // doc-info bit 0x400 held; Shift selects from there to the old end (start).
    virtual void PageUp();
    virtual void PageDown();
    // Called by a typing command that goes away: the text no longer names it.
    void ForgetTypingCommand(VqTypingCommand* command);
    // Closes the current typing run and lets go of the command (a navigation key, a click).
    void EndTypingRun();
    // Moves the selection's start by a negative amount, its end by a positive one. With
    // redraw the kit redraws the main text; any other text is invalidated.
    void ExtendSelection(int32_t amount, int32_t redraw);
    // The main text reports its scroll ranges to the host (event 602: the paint window's
    // origin, or the kit's scroll values without a window, and the document's layout size),
    // scrolling the caret into view first with scrollCaret; answers the host's answer, or the
    // position's x while the document sends no scroll events (0x100). Any other text, and any
    // text while printing: the main-text test and nothing else.
    int32_t UpdateScrollRanges(int32_t scrollCaret);
    // The kit globals that hold the key codes (backspace, forward delete, arrows): the kit
    // object's, else the engine's; null before the kit starts.
    KitGlobals* KitCodes() const;

    // ---- Kit object ----
    // Builds the kit object: window handle (the document's window), host value, creation
    // values a, b, c, and the record whose style references it shares (0 none). Raises
    // VqAllocationException when the kit runs out of memory; nothing is left behind then.
    virtual void CreateTextObject(intptr_t window, intptr_t hostValue, int32_t a, int32_t b,
                                  int32_t c, KitRef sharedRecord);
    // Deletes the links, tells the document (kind 6), disposes the kit object and frees the
    // record. Nothing without a record. Never throws.
    virtual void DisposeTextObject();
    // Makes the kit object again where it can (a container text takes its host's record); with
    // loadContent reads stream 0 into it.
    virtual void RebuildTextObject(int32_t loadContent);
    virtual void RebuildTextObject() { RebuildTextObject(1); }
    // The embedding container, else the parent as a container; VqNullObject when required.
    foContainer* GetOwnerContainer(int required) const;
    int IsMainText() const;
    int IsContainerText() const { return isContainerText != 0; }
    // A parent is present and the kit object exists.
    virtual int IsAttached();
    // A choreographed load keeps a reader for the content still to arrive: until its end the
    // text may hold only part of it.
    bool IsAwaitingContent() const { return rtfReader != nullptr; }
    // The kit object (0 none).
    KitRef GetKitObject() const;
    // The item's document as an engine document; null when it has none or another kind.
    foDocument* GetFoDocument() const;

    // ---- Text access and selection ----
    // pgTextSize; VqNullObject without a record.
    int32_t GetTextSize();
    virtual int IsEmpty();
    // The whole text's bytes (empty without a kit object).
    std::string GetAllText();
    // Replaces the whole text by length bytes (negative: the C-string length). VqNullObject
    // without a record.
    virtual void SetText(const char* text, int32_t length);
    void GetSelection(int32_t& start, int32_t& end);
    void SetSelection(int32_t start, int32_t end, int32_t redraw);
    virtual void SelectAll(int32_t redraw);
    // Keeps start and end inside the text, start <= end (a reversed range moves the start);
    // strict raises VqException instead of each correction. Nothing when not attached.
    void ClampRange(int32_t& start, int32_t& end, int strict);
    virtual void ClampRange(int32_t& start, int32_t& end) { ClampRange(start, end, 0); }
    // The character under a window point, clamped to the text; 0 when not attached.
    virtual int32_t CharOffsetAtPoint(const VqPoint& windowPoint);
    // The draw mode of kit edits (the record's), 0 without a record.
    int16_t RedrawMode();

    // ---- Hyperlinks (vq_kit_text_links.cpp) ----
    // Puts the link into the text's list (made on first use; the text owns the link from then
    // on) at position (past the end: appended), applies its look (VqTextHyperLink::Attach) and
    // reports the text's settings to its document (required, an engine document: else
    // VqNullObject or the cast failure). A link of another text, or one in a list already,
    // raises VqException. Any failure leaves the list as it was and the link with the caller.
    static constexpr size_t kAppendLink = SIZE_MAX;
    virtual void AddHyperlink(VqTextHyperLink* link, size_t position = kAppendLink);
    // Takes the look off a link of the list and drops it (the caller owns it then); then, list
    // or not, the report. When the report fails the link stays the text's. Answers where the
    // link stood in the list (kAppendLink when it was not there), so that putting it back there
    // gives the list its order again.
    virtual size_t RemoveHyperlink(VqTextHyperLink* link);
    // Puts every link's look back over its characters, in list order, then the report; nothing
    // without a list. A link whose characters are gone (no run carries it) is left alone.
    virtual void ReapplyHyperlinkStyles();
    // Asks the host for each link's flags (event 201), in list order, and stores each answer
    // as that link's flags (which restyles it). The host may delete links, the text or its
    // document meanwhile: a link that left the list is skipped, and the walk ends with the
    // text. Needs an engine document (VqNullObject otherwise).
    virtual void RefreshHyperlinkFlags();
    // Appends to out, in list order, every link of the text whose range [a, b) overlaps
    // [start, end) (start < end, and a <= start < b, a < end <= b or start < a, b < end), or
    // for a caret (start == end) contains it strictly (a < start < b). The text keeps owning
    // the links. Nothing without a list.
    virtual void FindHyperlinksInRange(VqTList<VqTextHyperLink>& out, int32_t start, int32_t end);
    // The first link, in list order, over whose characters the window point lies; null when
    // none or without a list.
    virtual VqTextHyperLink* FindHyperlinkAtPoint(const VqPoint& windowPoint);
    // The kit's page and visible area bounds (pgAreaBounds); VqNullObject without a kit object.
    void GetAreaBounds(VqRect& page, VqRect& visible);

    // ---- Text access and clipboard (vq_kit_text_access.cpp, vq_kit_text_clipboard.cpp) ----
    // Copies at most count characters from start (negative: the selection start, and then at
    // most the selection's length) into buffer, never past the text's end; no terminator.
    // Answers the count copied; 0 for a count below 1. VqNullObject without a record.
    int32_t GetText(int32_t count, char* buffer, int32_t start);
    // Inserts length bytes (0: the C-string length) at the selection; the box grows (never
    // shrinks) and the document's view is invalidated when the kit took them. VqNullObject
    // without a record.
    void InsertText(const char* bytes, int32_t length);
    // Wrapped lines, counted from 1 (the kit's); each needs the kit object (VqNullObject).
    int32_t GetLineCount();
    void GetLineOffsets(int32_t line, int32_t& start, int32_t& end);
    // The line holding offset; flag goes to the kit.
    int32_t GetLineFromChar(int32_t offset, int32_t flag);
    // The length of the line holding offset, its break included.
    int32_t GetLineLength(int32_t offset);
    // The line's characters into buffer, whose first 16-bit word holds its capacity (without
    // the terminator): at most that many, then a zero byte. Answers the count; 0 and the buffer
    // untouched when the kit made no copy of the line.
    int32_t GetLine(int32_t line, char* buffer);
    // Any character selected; 0 without a kit object.
    int HasSelection();
    // A parent and a kit object exist and the whole text is selected.
    int IsAllSelected();
    // A click outside the selection puts the caret under the point; one inside keeps it.
    void OnSelectedAtPoint(const VqPoint& point) override;
    // A new stream of the whole text (GetTextStream); the index is ignored.
    VqStream* GetStream(int32_t index, int required) override;
    // A new memory stream over the whole text and a terminating zero. The stream has no user:
    // the caller holds it through a VqTempStreamAttacher, which deletes it. A failure raises
    // when required, else answers null.
    VqStream* GetTextStream(int required);
    // A new list (caller owns it and its entries): 8 (plain text), 28 (RTF); null for an empty
    // text.
    VqTList<uint16_t>* GetDataFormats() override;
    // A new stream (held as GetTextStream's): 8 the text's bytes without terminator, 28 the
    // whole text as RTF; null for other formats.
    VqStream* GetDataStream(uint16_t format) override;
    // The item's formats, then CF_TEXT and CF_OEMTEXT.
    void GetClipboardFormats(VqDWordArray& formats) override;
    // CF_TEXT and CF_OEMTEXT (else 0): the text with each lone CR as CR LF and one terminating
    // zero, OEM text converted from the ANSI bytes, handed to the open clipboard. 1 when the
    // clipboard took it; VqException when it refused (the block is freed).
    int RenderClipboardFormat(uint32_t format) override;
    // Puts a header (whether the document has everything selected) and a VqText of kind 3
    // (the selected characters at 0, their RTF at 1) on the engine clipboard, and answers in
    // scrap the kit's copy of the selection (the caller keeps it as the private clipboard
    // text). 1 when something was copied; 0, scrap untouched, without a parent, a kit object
    // or a selected character.
    virtual int32_t CopySelection(intptr_t unused, KitRef* scrap);
    // Whether the engine holds a private clipboard text; 0 without a record.
    virtual int32_t CanPasteText();
    // The view of the document shown in the text's window is invalidated (all with flag);
    // nothing without a document.
    virtual void InvalidateView(int32_t flag);

    // ---- Text ranges ----
    // Marks [start, end) for layout and redraw; end -1 is the end of the text. The range is
    // kept inside the text.
    virtual void InvalidateRange(int32_t start, int32_t end);
    // The kit's paragraph boundaries around the range's start (start and end widened).
    virtual void GetParagraphRange(int32_t& start, int32_t& end);
    // The bounds of the range's character boxes in window pixels.
    virtual VqRect GetTextRect(int32_t start, int32_t end);

    // ---- Property requests (vq_kit_text_requests.cpp) ----
    // A get merges the text's values into the block (the first answer stores a value with its
    // filled bit and the text's own same bit; a later one clears the same bit when it differs);
    // a set applies the block's values, each change undoable and redrawn. Kit and writer
    // failures pass to the dispatcher.
    // Slot 88: a container's text offers the request to its owner container as well.
    void BeginRequest(PropertyRequest& request) override;
    // Slot 89: 1 the document's main text, 2 a container's text, 4 any other text; with flag 0
    // also 8 when a link of the text overlaps the selection.
    int32_t GetRequestMask(int32_t flag) override;
    // Slot 90: true when the text answered. A set that hides a plain text (neither main nor a
    // container's) hides its parent instead. Classes 3 (selection, range, column break,
    // framing, export formats, separator), 4 (import, export of the selection as plain text or
    // RTF), 5 (the selection's LOGFONT), 101 (the fields below), 102 (passed on to the links
    // of the selection) and 104 (link creation into the block's command list). Except the
    // export formats, the separator, import and export and the column fields, the text acts
    // only as the one selected item.
    bool HandleRequest(PropertyRequest& request) override;
    // Slot 91: offers the request to every link of the whole text (a broadcast each).
    void EndRequest(PropertyRequest& request) override;
    // Class 101's character and paragraph fields over the selection; true when answered (a
    // request of tabs alone does not answer). The data must be a TextDefaultsRecord.
    bool HandleTextRequest(PropertyRequest& request);
    // Class 101's column count, gap and column style; true when any of them was asked.
    bool HandleColumnRequest(PropertyRequest& request);

    // ---- Drawing (vq_kit_text_drawing.cpp) ----
    // The kit lays the whole text out again, then the item's passes front to back.
    void DrawReversed(VqWindow& window, VqItemUpdateInfo* record) override;
    // The rectangle (or the visible bounds) in the paint window, hidden or not, then every
    // child with no rectangle.
    void Invalidate(int erase, const VqRect* rect) override;
    // The main text is always visible; others by the item's rule.
    int IsVisible(VqWindow& window) override;
    // The kit's visible area less the exclusions, in the item's coordinates; the item's rule
    // without a kit object or for a text that shares another's references.
    void GetRegion(VqRegion& region) override;
    // The text through the kit, then the column rules (see the drawing unit for the cases).
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // Nothing: a text draws no selection handles.
    void DrawThirdPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // What of the item the window shows: its clip region cut to the item (the whole window for
    // the main text), or the item cut to the window while printing or without a clip.
    void GetVisibleRegion(VqWindow& window, VqRegion& region);
    // The bounding box of the visible region as a new kit shape (the caller disposes it); 0
    // without a kit object.
    KitRef GetVisibleShape(VqWindow& window);
    // Each draws through a device on the window's DC and answers 1 when it drew.
    int32_t DrawMainText(VqWindow& window, KitRef shape, const VqPoint& offset,
                         VqItemUpdateInfo* record);
    // Only while the document's main text has a kit object.
    int32_t DrawOnPrintedPage(VqWindow& window, KitRef shape, const VqPoint& offset);
    int32_t DrawText(VqWindow& window, KitRef shape, const VqPoint& offset,
                     VqItemUpdateInfo* record);
    // The rules in the gaps between the columns, each only inside its gap and the DC's clip.
    void DrawColumnRules(VqWindow& window, VqItemUpdateInfo* record);
    // The rule of one gap (window pixels), centred in it; empty when the text draws no rule.
    RuleBox GetColumnRuleRect(const RuleBox& gap);
    void DrawColumnRule(VqWindow& window, VqItemUpdateInfo* record, const RuleBox& gap);
    // The two end lines of a framed rule, in colour 1.
    void DrawRuleEnds(VqWindow& window, const RuleBox& rule);
    void ShowCaret(int32_t show);
    int16_t GetCaretState();
    // Lays out the first count characters now (-1: all).
    void PaginateNow(int32_t count);
    // Scrolling of the main text: the extra amounts kept around the caret, the kit's scroll
    // position, and scroll units (1 pages of the view, 2 lines of 20 pixels, 3 pixels) in pixels.
    void SetScrollMargins(const VqPoint& point);
    VqPoint GetScrollPosition();
    VqPoint ScrollUnitsToPixels(int32_t unit, int32_t h, int32_t v);

    // ---- Areas, columns and growth (vq_kit_text_areas.cpp, vq_kit_text_paragraphs.cpp) ----
    // Grows (or, with shrink, shrinks) the edge growDirection names to the laid-out text; the
    // main text tells its parent instead. With onlyWhenChanged nothing happens while the text
    // height stays the same. Re-entry while it runs does nothing.
    virtual void AutoGrow(int32_t shrink, int32_t unused, int32_t onlyWhenChanged);
    virtual void AutoGrow() { AutoGrow(0, 0, 0); }
    virtual void SetAutoGrow(int32_t on);
    // The kit's page area follows the item's bounds (always with force).
    void SyncAreaBounds(int32_t force);
    virtual void SyncAreaBounds() { SyncAreaBounds(0); }
    void ApplyVisibleArea();
    // The column count (at least 1), with the column width and gap in pixels.
    int32_t GetColumnLayout(int32_t& width, int32_t& gap);
    void ApplyColumnShapes();
    // The kit's column count (at least 1); the cached count without a kit object.
    virtual int32_t GetColumns();
    // Count and gap (pixels) of the kit, or the cached ones.
    void GetColumns(int32_t& count, int32_t& gap);
    // Sets count (at least 1) and gap: undoable through a column-style command run by the
    // document, else at once. Nothing more when the document is no engine document;
    // VqNullObject without a kit object or a document.
    void SetColumns(int32_t count, int32_t gap, int undoable);
    // Count 1 to 7, gap 0 becomes 4, into the record; column shapes; layout again.
    void ApplyColumns(int32_t count, int32_t gap);
    void ConstrainRect(const VqRect& rect, VqRect& out) override;
    void MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                       int updateRule) override;
    int AcceptGeometryHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                            VqGeometryHint& bottom) override;
    void AdjustChildLayoutRect(VqRect& rect, VqItem* child, int32_t extra) override;

    // ---- Character styles (vq_kit_text_styles.cpp) ----
    // All work on the selection. Without a kit object each raises VqNullObject, except
    // GetTextStyles (0), SetPageColor and SetScalingFactor (nothing). Undoable changes run a
    // style-change command first; most then grow the box and report the settings.
    void SetTextFace(const char* face, int32_t redraw, int32_t undoable);
    // The face into buffer, cut to capacity - 1 bytes and terminated; nonzero when the face is
    // the same over the selection.
    int32_t GetTextFace(char* buffer, int32_t capacity);
    void SetLogFont(const tagLOGFONTA* logFont, int32_t redraw, int32_t fontOnly, int32_t undoable);
    int32_t GetLogFont(tagLOGFONTA* logFont);
    // The handle's LOGFONT (0: the system font), undoable.
    void SetFontFromHandle(int32_t redraw, HFONT__* font);
    HFONT__* GetHFONT();
    void SetTextStyles(uint32_t styles, uint32_t mask, int32_t redraw, int32_t toggle,
                       int32_t undoable);
    uint32_t GetTextStyles(uint32_t* same);
    void SetTypeSize(int16_t points, int32_t redraw, int32_t undoable);
    void GetTypeSize(int16_t* points, int32_t* same);
    void SetTextColor(uint32_t rgb, int32_t redraw, int32_t undoable);
    void GetTextColor(uint32_t* rgb, int32_t* same);
    void SetTextBGColor(uint32_t rgb, int32_t redraw, int32_t undoable);
    void GetTextBGColor(uint32_t* rgb, int32_t* same);
    // Style value A (which 0) or B; the runs' link marks stay.
    void SetStyleValue(uint32_t value, int32_t which, int32_t redraw, int32_t undoable);
    virtual void SetPageColor(uint32_t color, int32_t redraw);
    // The kit's scale value, passed unchanged; with notify the box grows and the document's
    // view is invalidated.
    virtual void SetScalingFactor(int32_t scale, int32_t notify);
    int32_t GetScalingFactor();

    // ---- Paragraphs and whole records (vq_kit_text_paragraphs.cpp) ----
    void SetJustification(uint16_t value, int32_t undoable);
    void GetJustification(uint16_t* value, int32_t* same);
    void SetLineSpacing(int32_t multiple, int32_t redraw, int32_t undoable);
    void GetLineSpacing(int32_t* multiple, int32_t* same);
    // Points above 1584 change nothing.
    void SetLeading(uint16_t points, int32_t redraw, int32_t undoable);
    void GetLeading(uint16_t* points, int32_t* same);
    // Copies the fields the record's mask names.
    void SetColumnStyle(const ColumnStyleRecord& style);
    void GetColumnStyle(ColumnStyleRecord& out);
    void GetDefaultColumnStyle(ColumnStyleRecord& out);
    virtual void GetDefaultTextInfo(TextDefaultsRecord& out);
    virtual void SetTextKitFlag40(int32_t on);
    virtual void SetInvisiblesVisibility(int32_t show);
    // The kit's exclusions as one region: scaled (window pixels), else in document coordinates.
    void GetExclusionRegion(VqRegion* region, int32_t scaled);
    // Applies settings to the selection (selectionOnly; a caret changes nothing) or the whole
    // text; only the selection form sets the background colour.
    void ApplyTextInfo(const TextDefaultsRecord& info, int32_t selectionOnly);
    virtual void ApplyTextInfo(const TextDefaultsRecord& info);
    virtual void ApplyTextInfoToAll(const TextDefaultsRecord& info);

    // ---- Indents, tabs, column breaks, reading settings (vq_kit_text_paragraph_ops.cpp) ----
    // Each locks the record (VqNullObject without a kit object) and works on the selected
    // paragraphs. Undoable changes run a style-change command first.
    // Indent selectors: 1 left, 2 right, 3 first line, anything else left. Values are the
    // kit's 16.16 pixels, passed unchanged. Reports the settings.
    void SetIndent(uint16_t selector, int32_t value, int32_t redraw, int32_t undoable);
    // The indent of the first selected paragraph; *same (when given) nonzero when it is the
    // same over the selection.
    int32_t GetIndent(uint16_t selector, int32_t* same);
    // Adds or replaces the stop at the tab's position; a null tab raises VqNullObject, a stop
    // the kit refuses (more than its 64) raises VqErrorException. No growth, no report.
    void SetTab(const KitTab* tab, int32_t redraw, int32_t undoable);
    // The number of stops of the selected paragraphs. VqMemoryException when the kit has no
    // memory for the answer.
    int32_t TabCount();
    // Replaces the stops of the selected paragraphs by count records (with masks: each record
    // is added where its mask is nonzero, removed where it is 0). The caller supplies count
    // records (and masks); a negative count raises VqException, kit memory failure
    // VqAllocationException. Not undoable, no growth, no report.
    void SetTabList(int32_t count, const KitTab* tabs, const int32_t* masks);
    // The stops of the selected paragraphs and, per stop, whether every selected paragraph
    // has it. Either buffer may be null; a given one must hold TabCount() records. Answers the
    // count.
    int32_t GetTabList(KitTab* tabs, int32_t* masks);
    // Inserts the kit's column-break character at the selection through a text insertion
    // command of the document (without a document only the box grows).
    void InsertColumnBreak(int32_t unused, int32_t redraw);
    // The default record of the text, then (with a kit object) the settings of the selection,
    // or without useSelection of the first 20 characters (the selection is left as it was).
    // Sets the filled flag of every field read and the same flag where the kit finds it
    // uniform.
    void GetTextInfo(TextDefaultsRecord& out, int32_t useSelection);

    // ---- Import (vq_kit_text_import.cpp) ----
    // Imports the request's file (else its stream) at the selection: plain text as one undo
    // step of the document (NUL bytes dropped, a line feed alone a paragraph break, CR LF one
    // break); RTF through the RTF reader once the host allows it (event 202), emptying the
    // undo history. Answers 1 when something was imported, else 0, and stores the answer in
    // the request's done flag; a request already done answers 0 untouched. Failures of the
    // file, the stream, the reader and the kit pass to the caller.
    int32_t ImportTextStream(VqImportExportProp& request);

    // A scoped lock of the text's record in kit memory, taken at construction; without a
    // record: VqNullObject with the throw flag, else a null user.
    class RtfUser : public pgPtr<VqKitTextRecord> {
    public:
        explicit RtfUser(const VqKitText& text, int throwIfNull = 1, int dispose = 0)
            : pgPtr(text.textRecord, throwIfNull, dispose) {
            Use(-1);
        }
        KitRef KitObject() const { return Get() ? Get()->kitObject : 0; }
    };
    // A scoped lock of a kit object's head, taken at construction; it never disposes.
    class PgRecUser : public pgPtr<KitObjectHead> {
    public:
        PgRecUser(KitRef kitObject, int throwIfNull) : pgPtr(kitObject, throwIfNull, 0) { Use(-1); }
    };

    // Fields, in their documented order.
    KitRef textRecord = 0;       // the record; 0 while the text has no kit object
    KitRef sharedTextRecord = 0; // another text's record whose style references it shares
    int32_t columnCount = 1;     // kept while there is no kit object
    int32_t columnGap = 0;       // pixels, likewise
    ColumnStyleRecord columnStyle;
    VqTList<VqTextHyperLink>* hyperlinks = nullptr; // owned; made on demand
    PgRtfReader* rtfReader = nullptr;               // owned; reads stream 0 as it arrives
    int32_t autoGrow = 0;
    int32_t growDirection = 2; // 2 the bottom edge moves, 1 the top edge, 0 none
    int32_t isContainerText = 0;
    int32_t growBusy = 0;
    int32_t lastTextHeight = 0;
    foContainer* ownerContainer = nullptr;    // not owned; valid with isContainerText
    int32_t ruleLength = 1000;                // thousandths of the column height
    VqTypingCommand* typingCommand = nullptr; // not owned; the command collecting keystrokes

protected:
    // Runs a style-change command of the text (undo-name 15) through its document, so that the
    // change that follows is one undo step; nothing without a document.
    void RunStyleCommand();
    // Runs a column-style command of the text (undo-name 37) through its document.
    void RunColumnCommand(int32_t count, int32_t gap);
    // Reports the text's settings to the host through an engine document.
    void ReportStyle();
    // Puts the link look back on the runs of the text's links.
    void ReapplyLinkStyles();
    void SetColorField(int background, uint32_t rgb, int32_t redraw, int32_t undoable);
    void GetColorField(int background, uint32_t* rgb, int32_t* same);
    // The item's rectangle in the document window's pixels.
    VqRect AreaRectInWindow();
    // Reads stream 0 into the kit object through a new reader (which replaces any kept one
    // and is deleted after the read).
    void LoadContentFromStream();
    // A new RTF reader on the text, kept in rtfReader (the one before deleted).
    void MakeReader();
    void DeleteReader() noexcept;
    // Whether a reading archive's container still names one of the item's streams.
    bool ArchiveHoldsStreams(VqArchive& archive) const;
    // The record of the owner's host text, built first when the host has none yet; 0 none.
    KitRef HostRecord(foContainer& owner);
    // Deletes every link of the text (the list stays).
    void DeleteAllHyperlinks() noexcept;
    // After content was loaded: the links' flags from the host and their looks, when the text
    // has links. RefreshLoadedLinks answers false when the host deleted the text meanwhile.
    bool RefreshLoadedLinks();
    void ReapplyLoadedLinks();

private:
    // Tells the document that the text leaves its flow (exclusion notice kind 6).
    void NotifyTextLeaving() noexcept;
    // The window the kit object was made for (0 none).
    intptr_t KitWindow() const;

    int32_t streamFed_ = 0; // the kept reader was fed while the stream arrived
};

// Writes the text's whole content as RTF into a new memory stream that becomes its stream 0.
// With a choreography archive the stream is added to it once, at the writer's final progress
// call (as a stream object 0, 100, 500, 0, 1).
void TextStreamSaver(VqKitText& text, VqArchive* archive);
// The RTF reader's progress: auto-grow (shrink allowed), then the item's rectangle from the top
// of the changed band to the larger bottom is invalidated.
void RtfLoadProgress(void* text, KitRef object, const KitRect& before, const KitRect& after);

// Copies at most 63 characters of string into out (at least 64 bytes) as a counted string
// whose first byte is the count; null is the empty string.
void CStringToCounted(const char* string, unsigned char* out);

// A reference to a text item: answers null when the object is gone or is no text.
class VqKitTextRef : public VqItem::VqItemRef {
public:
    explicit VqKitTextRef(VqKitText* text = nullptr) : VqItemRef(text) {}
    VqKitText* Get() const { return dynamic_cast<VqKitText*>(VqItemRef::Get()); }
};
