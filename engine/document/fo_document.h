// foDocument: the engine's document: a VqDocument with the flag word, the main text, the host
// handle and what items ask of the document window (view invalidation, background colour,
// cursors, scrolling, style reports to the host, exclusion notices).
//
// This class declares those calls; the engine document makes the window-bound ones concrete.
// Notices go to the document's exclusion manager when it has one; without one they are
// dropped.
// Threads: the user-interface thread.
#pragma once

#include "choreography_settings.h"
#include "vq_document.h"
#include "vq_kit_text.h"
#include "vq_t_list.h"

#include <cstdint>
#include <memory>
#include <vector>

class foDocumentDefaults;
struct CreationInfo;
struct HFONT__;
class VqHyperLink;
class FoExclusionManager;
class PrintJob;
class VqImageTiler;
struct HDC__;
struct PageRecord;
class VqItemList;

// The reference to a document's tiled background image. The tiler class completes it; until
// then it holds the object as a plain object.
class VqImageTilerRef : public VqTRef<VqObject> {
public:
    using VqTRef<VqObject>::VqTRef;
};

class foDocument : public VqDocument {
public:
    // Bits of the flag word.
    enum Flag : uint32_t {
        kArchivePass = 0x01,     // an archive pass runs: exclusion areas stay put
        kInteractive = 0x02,     // initialised (loaded) and shown in a host window
        kGoingAway = 0x04,       // the destructor runs: no invalidation
        kPrinting = 0x08,        // printing: no selection feedback
        kResizing = 0x10,        // MoveAndResize runs: re-entrant calls return at once
        kLayoutSuspended = 0x20, // layout and exclusion updates suspended
        kNotPainted = 0x40,      // never painted: the first repaint paints the whole window
        kAnchorMoved = 0x80,     // an anchored item moved to another paragraph
        kNoScrollEvents = 0x100,
        kHitTesting = 0x200,
    };

    // A document with an empty main text (its kit object is made when the window is
    // attached), a new exclusion manager, margins 2 and flags 0x40, then put on the engine's
    // open-document list (when engine services are installed). Resolutions as VqDocument's.
    // A main text that cannot be made raises; nothing is left behind then.
    foDocument(int32_t resolutionX, int32_t resolutionY);
    foDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY);
    // The VqDocument part and the three stored values of other; every other field as a new
    // document has it, with a new empty main text (other's text is not copied).
    foDocument(const foDocument& other);
    // Clears 0x02, sets 0x04; the drop target, the exclusion manager, the background image,
    // the children, the main text's children go; then the document leaves the open-document
    // list and the main text is deleted.
    ~foDocument() override;
    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    static constexpr uint16_t kClassId = 0xC41;

    // The printing flag.
    int IsPrinting() override;

    // Passes a container's change to the exclusion manager (kinds 0 changed, 1 re-anchored,
    // 2 flow changed, 5 redraw with the erase flag as argument, 6 removed, 9 caption,
    // 10 text wrap); the rectangle is not passed on. Nothing without a manager.
    virtual void NotifyExclusionItemChanged(VqItem* item, int32_t kind, int32_t argument,
                                            const VqRect* rect);

    // ---- The text kit's exclusion hooks, forwarded to the manager ----
    // Nothing without a manager; the first two also nothing while an archive pass runs
    // (0x01), and while a hit test runs (0x200) respectively.
    // Text was inserted (delta > 0) or deleted (-delta bytes) at offset.
    void ExclusionTextChanged(VqKitText* text, int32_t offset, int32_t delta);
    // The kit lays out the paragraph exclusion n is attached to (line in window pixels,
    // *adjust the line's top); *adjust answers how far the exclusion moves down.
    void PlaceAttachedExclusionItem(VqKitText* text, KitExclusion* exclusion, VqRect* line,
                                    int16_t n, int32_t* adjust, const KitLine* kitLine);
    // A text's kit areas changed while layout was suspended. They are applied once the
    // placement that suspended layout ends, so the kit never keeps areas its text has left.
    void DeferTextAreas(VqKitText* text);
    // 0 when text must not flow beside exclusion n; 1 without a manager.
    int32_t CanWrapAroundExclusion(VqKitText* text, int16_t n);
    // Appends the items anchored in text that exclude it.
    void CollectAnchoredItems(VqKitText* text, VqItemList* list);
    // The manager; null while the document is built or destroyed.
    FoExclusionManager* GetExclusionManager() const { return exclusionManager_; }
    // Invalidates the document window: all of it with the flag set (which also settles the
    // redraw that a held layout keeps waiting).
    virtual void InvalidateView(int32_t all);
    // The background colour attribute's colour (12) unless it is NO_COLOR; else NO_COLOR
    // when asked, or the engine-wide background colour (engine services required).
    virtual uint32_t GetBackgroundColor(int32_t ask);
    // Tells the host an item's style: a text's settings record at its selection (event 500),
    // a separator's (501) or a frame's (502) style record; nothing for any other item. A
    // record equal to the last one of its kind is not sent again unless forced. Answers the
    // host's answer; 1 (the repeat mark) when nothing was sent for an equal record; 0 for any
    // other item. The host may delete anything during the call.
    virtual int32_t SendStyleInfo(VqItem* item, int32_t force);
    // Sets the mouse cursor to an engine cursor (when the document has a window).
    virtual void SetCursor(int16_t cursorId);
    // Scrolls the window: unit 1 pages, 2 lines, 3 pixels; kind 2 steps -1, 0 or +1 per axis.
    virtual void ScrollTo(int32_t unit, int32_t dx, int32_t dy);
    // The client size of the document window.
    virtual void GetViewSize(int32_t& width, int32_t& height);
    // Paints the document background into the record's rectangle; may raise VqException.
    virtual void DrawBackground(KitDrawRecord& record);
    // ---- Selection and text frames ----
    // 1 when the main text has its whole text selected (or there is none) and every child of
    // the document is in the selection.
    virtual int IsAllSelected();
    // Turns the selected text of the main text into a new text frame, one undo step. Until
    // the engine document provides it: VqNullObject.
    virtual void MoveSelectedTextToFrame();
    // ---- What typing, keys and the mouse ask of the document window ----
    // Scrolls the main text so that the offset (-1: the caret) shows with h and v pixels
    // around it, then the window by the change.
    virtual void ScrollTextIntoView(int32_t offset, int32_t h, int32_t v);
    // Recomputes the document size from the content; resizes and tells the host when it
    // changed. While the layout is held it only notes that it was asked for.
    virtual void RecalculateSize();
    // Holds the size recalculation that the children's layout notices ask for, and the
    // redraw of the view around the items (InvalidateView without all), so that a command
    // moving many items lays the document out and redraws it once instead of once per item.
    // Holds nest; the last ReleaseLayout runs the recalculation, then the redraw, once each
    // when one was asked for (it may raise, and the host may delete the document meanwhile).
    void HoldLayout() noexcept { ++layoutHolds_; }
    void ReleaseLayout();
    // The step under the layout hold, then every text whose kit layout it left stale laid out,
    // so that no text waits for drawing to reflow after undo or redo.
    void StepHistory(bool redo) override;
    // The size the main text is laid out in.
    virtual void GetLayoutSize(int32_t& width, int32_t& height);
    // Copies (keep 1) or cuts (keep 0): the active text's selected characters (a cut deletes
    // them as one undo step), else the selected items whose parent is the document and the
    // separators among them, up to the first other one, headed by a header item (a cut deletes
    // the selected frames). 1 when something went onto the engine clipboard, else 0.
    virtual int CopyToClipboard(int32_t keep);
    // Pastes the engine clipboard's contents as one undo step (name 5): texts into the active
    // text, separators into the text they belong to, other items as new frames centred in the
    // view and cascaded by 16 pixels. 1 when something was pasted, else 0. Without an engine
    // clipboard VqErrorException -1; a contents list without items VqClipboardException 11.
    virtual int Paste();
    // The size set by the host; nonzero when either side is not 0.
    virtual int GetDocumentSize(int32_t& width, int32_t& height);
    // Every child container re-syncs the kit areas of its text.
    virtual void SyncContainerTexts();
    // Insets rect by the margins where it is large enough, then moves it to non-negative
    // coordinates.
    void InsetByMargins(VqRect& rect);
    // The edit-state flag of the API handle (browse state): texts then show no invisibles.
    int IsEditStateSet() const;
    // A VqFoItemFactory bound to the document's handle; none: VqNullObject.
    VqItemFactory* NewItemFactory() override;

    // ---- Hyperlinks ----
    // Calls the host callback (engine services) with the document's handle, the event and
    // the data and answers the callback's result; 0 without calling when no callback is set
    // or the document has no handle. Events of the item model: 2 a link was clicked (data: a
    // HyperlinkInfo valid during the call; nonzero marks it visited), 200 a media conversion,
    // 201 a text asks for a link's flags, 202 an RTF import may go on.
    // The host may change or delete the document and its items during the call.
    virtual int32_t NotifyHost(int16_t event, void* data);
    // Whether the document carries the hyperlink colour attribute (54), and its colour (0
    // without it); the same for the visited colour (55).
    int HasHyperlinkColor() const;
    uint32_t GetHyperlinkColor() const;
    int HasVisitedHyperlinkColor() const;
    uint32_t GetVisitedHyperlinkColor() const;
    // The hyperlink style attribute (57), else the engine-wide link style (engine services
    // required).
    uint32_t GetHyperlinkStyle() const;

    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }

    // The main text, resolved on use; null when there is none or it is gone.
    VqKitText* GetMainText();
    // Points the main-text reference at text; the text held before stays the caller's.
    void SetMainText(VqKitText* text) { mainText_.Set(text); }
    VqKitTextRef& GetMainTextRef() { return mainText_; }

    // The API handle; none: null, or VqNullObject when required.
    foDocumentDefaults* GetDocumentDefaults(int required) const;
    void SetDocumentDefaults(foDocumentDefaults* handle) { handle_ = handle; }

    // ---- Document object: archive passes, events, hit test, exclusive state
    //      (fo_document.cpp, fo_document_archive.cpp, fo_document_input.cpp) ----
    // The only selected item when it is a text item with a parent and its kit object; else
    // null. "The active text" everywhere in the document means this item.
    VqKitText* GetActiveText();
    // For a loaded document put into this one's window: first 0, second the main text's kit
    // record value that the new main text's kit object takes over (0 without one).
    void GetTextObjectParameters(int32_t& first, int32_t& second);
    // The background image object (null: none); owned.
    VqObject* GetBackgroundImageObject() const { return backgroundImage_.Get(); }
    VqImageTilerRef& GetBackgroundImageRef() { return backgroundImage_; }
    // The print run in progress (not owned; null when none).
    PrintJob* GetCurrentPrintJob() const { return printJob_; }
    void SetCurrentPrintJob(PrintJob* job) { printJob_ = job; }
    // The three values kept only for the file: flag A (bit 6), the two-bit value (bits 8-9),
    // flag B (bit 7).
    void GetStoredValues(uint16_t& flagA, uint16_t& twoBits, uint16_t& flagB) const;
    void SetStoredValues(uint16_t flagA, uint16_t twoBits, uint16_t flagB);

    // Archive passes (fo_document_archive.cpp); each shows the wait cursor while it runs.
    // Reading selects the document alone first; the last pass selects the main text (range
    // 0..0), marks the document saved and lays it out; flag 0x01 is set by Serialize and
    // cleared last by EndArchive. A read whose main text is missing, or is not a text kept
    // apart from the children, raises VqCorruptArchive.
    void BeginArchive(VqArchive& archive) override;
    void ResolveAfterLoad(VqArchive& archive) override;
    // Reading with a nonzero low 16-bit version skips the body.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    void EndArchive(VqArchive& archive) override;
    // The document part, then the form size (two numbers in document units).
    void Serialize(VqArchive& archive, uint32_t version) override;
    // The item part, then the references to the background image and the main text.
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    // The item part, then the background image and the main text objects.
    void WriteReferencedObjects(VqArchive& archive) override;
    // The item fields, then a flags number and the sizes, margins, link colours, stored
    // values and growth flags it announces.
    void SerializeFields(VqArchive& archive, uint32_t version) override;
    void ReadFailed(VqArchive& archive) override;

    // Tree, requests and window (fo_document.cpp).
    // The document's operation, then the new child is selected alone.
    void AddChild(VqItem* child) override;
    // The children, then the main text.
    VqItemList* CopyChildList() const override;
    // The item operation, then the same on the main text.
    void ShowChildren(VqItemList* list) override;
    void ShowDescendants(VqItemList* list) override;
    // The item answer, or the main text hidden or with hidden descendants.
    int HasHiddenDescendants() const override;
    // 0x2000000.
    int32_t GetRequestMask(int32_t flag) override;
    // Offers the finished request to the main text and all its descendants.
    void EndRequest(PropertyRequest& request) override;
    // The main text (this document without one).
    VqItem* GetSelectionProxy() override;
    // The document's operation, then the main text on the same window.
    void AttachToWindow(const VqWindow& window) override;
    // Editing switched off on the handle of the document shown in this window, or that
    // document or this one carrying the read-only attribute (15).
    int IsReadOnly() override;
    // No children and no characters in the main text.
    bool IsEmpty() override;
    // Sends event 604 (no data).
    void OnItemsDragged() override;
    void GetMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override;
    // Offers the request to the first media item among the item's children and stops there.
    void ApplyRequestToFirstMediaItem(VqItem* item, PropertyRequest& request) override;
    // The document's operation; then a typing command on top of the undo stack ends its
    // typing run, so the next keystroke starts a new command.
    void MarkSaved() override;
    // The document's answer, and the handle's stream flags nonzero.
    int AllowsAutoPlay() override;
    // The document's operation; with editing switched off on the handle, dropping stays off.
    void ResetDropTarget() override;
    // A NoHiddenVisOrderIterator (hidden items skipped); the caller owns it.
    VqItemIterator* NewVisOrderIterator(VqItem* item) override;
    // A new foSelection over the main text.
    VqSelection* NewSelection() override;

    // Input and exclusive state (fo_document_input.cpp).
    // The item hit test; when it finds nothing but the document, the main text's answer for a
    // point inside the document (the main text itself when that finds nothing); outside the
    // document null.
    VqItem* HitTest(const VqPoint& point) override;
    // Past the capture phase: keys 33 to 36 go to the main text (handled); a press is handled
    // and in phase 2 runs the item tracker; 1026 recalculates the size (handled).
    void HandleEvent(VqItemEvent& event, int32_t kind) override;
    // The item handler, then 1026 recalculates the size.
    void HandleNotification(VqItemEvent& event, int32_t kind) override;
    // A move tracker over the selection when the front child under the point is selected and
    // the document carries no read-only attribute; else null. The caller owns it.
    VqTracker* NewResizeTracker(VqWindow* window, const VqPoint& point) override;
    // The document's operation; then the style report of the first selected item (forced)
    // and the active text's caret, highlight and read-only mode as editing allows.
    void AcquireExclusive() override;
    // The document's operation; then the active text goes inactive, caretless, read-only.
    void ReleaseExclusive() override;
    // ---- End of the document object's block ----

    // ---- Size, layout and scrolling (fo_document_layout.cpp, fo_document_scroll.cpp) ----
    // Sizes are pixels of the document's resolution. The hard limit of every side is 8188.
    // Operations that send host events (600 to 603, 606) may find the document deleted by
    // the host when the event returns: they then return at once without touching it.
    // The set size and UpdateLayout (no view, redraw, no force).
    void SetDocumentSize(int32_t width, int32_t height);
    // The form size: reported to the host as the document's extent, no part of the size rules.
    int GetFormSize(int32_t& width, int32_t& height) const;
    void SetFormSize(int32_t width, int32_t height);
    // Growth limit and lower limit (0 in a direction: none); 1 when either side is nonzero.
    int GetMaximumSize(VqPoint& out) override;
    int GetMinimumSize(VqPoint& out) override;
    // Stores the limit; a positive maximum width below the width, or a nonzero maximum height
    // below the height, cuts the document to it; then the scroll ranges.
    void SetMaximumSize(const VqPoint& size) override;
    // Stores the limit; the document grows to at least it in each direction.
    void SetMinimumSize(const VqPoint& size) override;
    // The item's own size (the size field), not the children's extent.
    void GetSize(VqPoint& out) const override;
    // Stores the margins, fits the main text inside them and recalculates the size.
    void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The size rules in each direction: a set side wins; else at least the view (view null:
    // the window's bounds, VqItemException without a window) and the minimum, and at most
    // the maximum but never below the children's extent. Then the hard limit, which sends
    // event 606 unless editing is switched off on the handle.
    void ClampSize(VqPoint& size, const VqPoint* view);
    // After the kit laid a text out outside the document's own size pass: a size asked for
    // while that layout ran read the text half laid out, and is taken again from the result.
    void FinishTextLayout();
    // The height of the bands a main text in columns flows down: the document's height before
    // its content grows it (set size, view and limits), less the top and bottom margins where
    // it is large enough for them; 0 without a window.
    int32_t GetColumnBandHeight();
    // The size the content needs (children's extent, main text height with growth, margins),
    // clamped; the current size without a window. paginate lets the kit lay out first.
    VqPoint ComputeContentSize(const VqPoint* view, int32_t paginate);
    // The full layout after the view, the limits or the main text changed; nothing without a
    // window. force lays the main text out again even when the size stays.
    void UpdateLayout(const VqPoint* view, int32_t redraw, int32_t force);
    // Re-entrant calls return at once; the main text follows a new size first, and child
    // containers re-sync their texts after a move.
    void MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                       int updateRule) override;
    // A child's size request: answer is the allowed size (cut where growth is off and at the
    // hard limit, keeping a kept aspect ratio); always 0, so the child applies it itself.
    int ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int ignoreRelative,
                       const VqRect* rect) override;
    // The placement bounds: where selected items may be dragged (the move tracker's limit).
    void GetLayoutBounds(VqRect& out) override;
    // Event 600 with the form size, else with the set size, else event 601; the host's
    // answer.
    int32_t NotifyDocumentSize();

    // The view (fo_document_scroll.cpp) is the window's bounds; its top-left shows the
    // window's scroll origin. GetViewSize, SetViewSize and ScrollTo need the window
    // (VqItemException without one).
    // The host resized the view: nothing for an iconic window or a side of 0 or less; else the
    // layout follows and the origin stays inside the document.
    void SetViewSize(int32_t width, int32_t height);
    // Clamps the origin to the document (with a main text), sets it in the main text's kit
    // and the window; answers the origin that was set.
    VqPoint SetScrollOrigin(const VqPoint& requested);
    // The main text reports its scroll ranges (event 602), scrolling the caret into view
    // first with scrollCaret.
    void UpdateScrollRanges(int32_t scrollCaret);
    // ---- End of the layout block ----

    // ---- Painting (fo_document_paint.cpp) ----
    // The full repaint of the host's paint handling, within the window DC's clip region (the
    // update region). Nothing while printing. The first repaint of a document paints the
    // background over the whole window; the parts outside the clip region are invalidated
    // again so their content follows with the next paint.
    virtual void Repaint(VqWindow& window);
    // The background over the window's bounds (nothing while printing); the record is unused.
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // The children and the main text, the main text on top when an update record is given.
    void DrawSecondPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // Nothing once the destructor began; rect null: the part of the document the window shows.
    void Invalidate(int erase, const VqRect* rect) override;
    // 1 while printing; else 0 only when the DC's clip region has no area.
    int IsVisible(VqWindow& window) override;
    // No offscreen buffer is kept: false, and the document draws directly.
    bool PaintOffscreen(VqWindow& window) override;
    // ---- End of the painting block ----

    // ---- Paste, copy, import and text-to-frame (fo_document_clipboard.cpp,
    //      fo_document_import.cpp) ----
    // Deletes the selected frames as one undo step (name 14) and redraws the view, when the
    // first selected item is a container other than a separator; otherwise nothing.
    virtual void ClearSelection();
    // What a drag of the selection offers: a new list (the caller frees it with FreeAll) holding
    // 2, the archived items, when the first selected item's parent is the document; else null.
    VqTList<uint16_t>* GetDataFormats() override;
    // Format 2: a new memory stream of a header item and clones of the selected items whose
    // parent is the document (up to the first other one), containers placed by their bounds;
    // nothing of the document changes. Any other format, or nothing to give: null.
    VqStream* GetDataStream(uint16_t format) override;
    // Adds a location command (undo name 50) for a new item to the list: at the point when
    // given, else centred in the part of the window the document fills (window coordinates
    // raised to 0, then mapped to the document), else at (0, 0) without a window.
    void PlaceNewItem(VqItem* item, VqCommandList* list, const VqPoint* point) override;
    // The document's import of an item; when it made nothing and the file or stream holds
    // text or RTF, the main text imports it (unless a text is being edited). An item the host
    // refuses (MakeItemFit) answers false with the factory's error 2.
    bool ImportItem(VqImportExportProp& block) override;
    // True unless the item is larger than a set document size and MakeItemFit refuses it.
    bool CanAcceptNewItem(VqItem* item, VqCommandList* list) override;
    // Asks the host what to do with an item larger than the set size (event 605): 1 the
    // document grows around it (commands added to the list), 2 the item is scaled down to 85%
    // of the set size, keeping its aspect; 3 refuses (answer 0); anything else takes it as is.
    virtual int MakeItemFit(VqItem* item, VqCommandList* list);
    // ---- End of the clipboard block ----

    // ---- Printing (fo_document_print.cpp, print_job.cpp) ----
    // The default page description, margins 0: with a printer DC, the page from the DC's
    // viewport origin to its printable size in document pixels and a footer of 4 % of the page
    // bottom; without one, the main text's page area (nothing without a kit object). A DC
    // without resolution raises VqException.
    void GetDefaultPage(HDC__* dc, PageRecord& out);
    // Stops the running print job after the page it draws; nothing when none runs.
    void CancelPrinting();
    // ---- End of the printing block ----

    // ---- Arrangement, colours, link defaults and settings (fo_document_arrange.cpp,
    //      fo_document_style.cpp, fo_document_links.cpp) ----
    // Each arrangement is one undo step of one command per moved or resized item, followed by
    // a redraw of the whole view; the selection is read once, first selected first.
    // Moves every other selected item against the first one: type 1 left edges, 2 right
    // edges, 3 tops, 4 bottoms, 5 horizontal and 6 vertical centres aligned; 7 against its
    // left side, 8 its right side, 9 on top of it, 10 below it (undo names 19 for 1 to 6, 46
    // for 7 to 10; 22 per item). Nothing with fewer than two selected; another type:
    // VqException.
    void AlignSelection(int32_t type);
    // Centres every selected item in the window's bounds: 11 both ways, 12 horizontally, 13
    // vertically (undo name 18; 22 per item). No window: VqItemException; another type:
    // VqException.
    void CenterSelectionInView(int32_t type);
    // Gives every other selected item the first one's width (1), height (2) or both (3), its
    // top-left staying (undo name 20; 23 per item). Nothing with fewer than two selected.
    void MakeSelectionSameSize(int32_t type);

    // Background colour (fo_document_style.cpp). NO_COLOR takes the attribute (12) off; any
    // other colour replaces it. Then the colour is applied.
    void SetBackgroundColor(uint32_t color, int32_t redraw);
    // Only once the main text has its kit object: GetBackgroundColor(0) becomes the page
    // colour of the main text and of the texts of every child frame; with redraw the whole
    // view is invalidated.
    void ApplyBackgroundColor(int32_t redraw);
    // ApplyBackgroundColor with redraw.
    virtual void ReapplyBackgroundColor();
    // The creation information of the handle (null: the handle of the document shown in this
    // window) sets the background colour, without redraw, when its flag asks for it; without
    // creation information or with the flag 0 nothing changes.
    void ApplyCreationBackgroundColor(foDocumentDefaults* handle);
    // The handle of the document shown in this document's window; null without a window,
    // services or such a handle.
    foDocumentDefaults* GetShownHandle();

    // Settings (fo_document_style.cpp).
    // The creation information of the shown handle (or the canned one) with, unless
    // keepColor, the document's background colour (NO_COLOR when it has none); then the text,
    // frame and separator blocks as the selection answers a get of each.
    void PickupSettings(CreationInfo& out, int32_t keepColor);
    // One undo step (id 45) over a copy of info. To the selection: the text block (blockFlags
    // & 7), and without an active text the frame block (0x20) and the separator block (0x40),
    // each set through the selection's property requests. To the document: the background
    // colour as an undoable change, then notification 1281 with the copy to every child.
    void ApplySettings(const CreationInfo& info, int32_t toSelection, uint32_t blockFlags);
    // The undo-name id of the undo (redo 0) or redo (1) stack's top as the host sees it
    // (MapUndoNameId); 0 when there is none.
    int16_t GetUndoCommandId(int32_t redo);

    // Hyperlink defaults (fo_document_links.cpp). Each set takes the document's attribute off,
    // refreshes every link's look, sets the new attribute and refreshes again; each remove
    // takes the attribute off and refreshes once. A null colour raises VqNullObject.
    void SetHyperlinkColor(const uint32_t* color);
    void RemoveHyperlinkColor();
    void SetVisitedHyperlinkColor(const uint32_t* color);
    void RemoveVisitedHyperlinkColor();
    int HasHyperlinkStyle() const;
    void SetHyperlinkStyle(int32_t style);
    void RemoveHyperlinkStyle();
    // The link under a window point: a link item hit there, or a text's link under the point;
    // else null.
    VqHyperLink* HyperlinkAtPoint(const VqPoint& point);

    // The main text and the active text (fo_document_text.cpp). Without a main text each main
    // text forwarder raises VqNullObject.
    // Replaces the main text's characters by length bytes (negative: the C-string length) and
    // redraws; answers the text's new length.
    int32_t SetMainText(const char* text, int32_t length);
    // Copies at most size - 1 characters of the main text and a zero byte into buffer and
    // answers the count + 1. A size of 0 or less, or no buffer, writes nothing and answers 0.
    int32_t GetMainText(int32_t size, char* buffer);
    int32_t GetMainTextLength();
    // The active text's font at its selection; null without an active text.
    HFONT__* GetFont();
    // Gives the active text's selection the font (undoable, redrawn); answers the text, or
    // null without one.
    VqKitText* SetFont(HFONT__* font, int32_t extra);
    // The main text's packed scaling factor: numerator in the signed high 16 bits,
    // denominator in the low 16 bits.
    int32_t GetScalingFactor();
    // Scales the main text, the texts of the child frames and the document by numerator /
    // denominator (1 for a denominator of 0); a ratio other than 1 first puts the main text's
    // caret at 0. A ratio of 0 or below raises VqException and changes nothing.
    void SetScalingFactor(int32_t factor, int32_t redraw);
    // Shows or hides invisible characters in the main text and the child frames' texts; never
    // shown while editing is switched off on the handle.
    void ShowInvisibles(int32_t show);
    // ---- End of the arrangement block ----

    // ---- Background image and hotspots (fo_document_background.cpp) ----
    // Replaces the background image: the old one is deleted; the document owns image (null:
    // none), tells it that it is the owner and gives it the background colour. The view is
    // redrawn. Answers 1.
    int32_t SetBackgroundImage(VqImageTiler* image);
    // The background tiler, or null (also when the reference names an object of another class).
    VqImageTiler* GetImageTiler() const;
    // ---- End of the background block ----

    // ---- Choreography (fo_document_choreo.cpp) ----
    // The values the choreographed playback and writing read; a new document has both 0.
    const ChoreographySettings& GetChoreographySettings() const { return choreography_; }
    // Stores both values; nothing else changes (the undoable form is foDocumentChoreoCommand).
    void SetChoreographySettings(const ChoreographySettings& settings);
    // ---- End of the choreography block ----

protected:
    // A document made for the tests of items alone: no main text of its own and not on the
    // open-document list; whatever SetMainText names stays its caller's.
    struct BareDocument {};
    foDocument(BareDocument, int32_t resolutionX, int32_t resolutionY);
    foDocument(BareDocument, const VqWindow& window, int32_t resolutionX, int32_t resolutionY);
    // The VqDocument part and the flag word of other.
    foDocument(BareDocument, const foDocument& other);
    // Deletes the manager (its areas take their kit exclusions out) before the children go,
    // so their departure costs no exclusion work. The destructor calls it too.
    void DeleteExclusionManager() noexcept;
    // Keeps the main text and the background image that a read put apart from the children.
    bool KeepsLooseObject(VqObject* object) override;

private:
    // The construction steps after the fields: manager, main text, open-document list.
    void Build(bool withMainText);
    // The main text as a read left it, when it is a text kept apart from the children.
    VqKitText* CheckedMainText();
    // Ends a read's layout hold (readHold_), running what waited for it; nothing without one.
    void EndReadHold();
    // Only an object that nothing else owns can be the document's image: an item or a stream
    // that a read named here belongs to the tree or to an item, and the reference lets go.
    void CheckBackgroundImage();

    // Fields in the record's order.
    VqKitTextRef mainText_;                // owned
    VqImageTilerRef backgroundImage_;      // owned; null: none
    PrintJob* printJob_ = nullptr;         // not owned; while a print run goes on
    foDocumentDefaults* handle_ = nullptr; // not owned; the host's API handle
    int32_t documentWidth_ = 0;            // the set size; 0: not fixed
    int32_t documentHeight_ = 0;
    int32_t formWidth_ = 0; // the form size; 0, 0: none
    int32_t formHeight_ = 0;
    int32_t marginLeft_ = 2; // page margins in pixels
    int32_t marginTop_ = 2;
    int32_t marginRight_ = 2;
    int32_t marginBottom_ = 2;
    int32_t maxWidth_ = 0; // growth limit; 0: none
    int32_t maxHeight_ = 0;
    int32_t minWidth_ = 0; // lower size limit; 0: none
    int32_t minHeight_ = 0;
    uint16_t storedFlagA_ = 0; // kept only for the file
    uint16_t storedTwoBits_ = 1;
    uint16_t storedFlagB_ = 1;
    uint32_t flags_ = kNotPainted;
    FoExclusionManager* exclusionManager_ = nullptr; // owned
    bool listed_ = false;                            // on the open-document list
    int32_t layoutHolds_ = 0;                        // HoldLayout calls not yet released
    bool layoutWaiting_ = false;                     // a recalculation was asked for while held
    bool redrawWaiting_ = false;                     // a view redraw was asked for while held
    std::vector<std::unique_ptr<VqKitTextRef>> deferredAreas_; // texts whose areas wait
    bool sizeAskedInLayout_ = false; // a size recalculation ran amid a text's layout
    // A read holds the layout from the document's record until its children are resolved (or
    // the read ends or fails): each child record read asks for the document's size again, and
    // measuring the whole document once per child made a read cost the square of its items.
    bool readHold_ = false;
    // ---- Fields of the layout block ----
    // ---- Fields of the printing block ----
    // ---- Fields of the arrangement block ----
    // ---- Fields of the background block ----
    // ---- Fields of the choreography block ----
    ChoreographySettings choreography_;
};

// Sets or clears bits of a document's flag word for its lifetime and puts them back as they
// were. A null document makes it do nothing. Never throws from its destructor.
class DocumentFlagJanitor {
public:
    DocumentFlagJanitor(foDocument* document, uint32_t mask, int set);
    DocumentFlagJanitor(const DocumentFlagJanitor&) = delete;
    DocumentFlagJanitor& operator=(const DocumentFlagJanitor&) = delete;
    ~DocumentFlagJanitor();

private:
    foDocument* document_;
    uint32_t mask_;
    uint32_t saved_ = 0;
};

// Hides the active text's caret for its lifetime when it is shown, and shows it again at the
// end when it hid it and there is still an active text. A null document does nothing. Never
// throws from its destructor.
class HideCaretJanitor : public VqExceptionAware {
public:
    explicit HideCaretJanitor(foDocument* document);
    HideCaretJanitor(const HideCaretJanitor&) = delete;
    HideCaretJanitor& operator=(const HideCaretJanitor&) = delete;
    ~HideCaretJanitor() override;

private:
    foDocument* document_;
    VqItem::VqItemRef documentRef_; // answers null once the document is gone
    bool hidden_ = false;
};
