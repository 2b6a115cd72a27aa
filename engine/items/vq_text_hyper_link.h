// VqTextHyperLink (class 0xD01): a hyperlink over a run of characters of a text item. It is no
// child item: it lives in its text's list of links (VqKitText::AddHyperlink), which owns it.
//
// The text kit's style runs carry the link: every run of a link holds the tag 2 and the link's
// address in its style record (0 and null on other runs), so the link moves with its text while
// the user edits. The range is recomputed from those runs: start and end are only a cache (-1
// until computed), and a link whose runs were split keeps the first unbroken stretch.
//
// An attached link shows its look over its range: the link style bits (the engine-wide ones in
// an open document's window, else underline) and its colour (the visited colour once followed,
// but only while editing is switched off). Detaching leaves the characters black without the
// link style bits.
//
// The text is held by reference: once it is gone every operation that needs it raises
// VqNullObject. A text link cannot be made by class identifier (an archive cannot hold one).
// Threads: the user-interface thread.
#pragma once

#include "vq_hyper_link.h"
#include "vq_kit_text.h"

class VqTextHyperLink : public VqHyperLink {
public:
    static constexpr int32_t kClassId = 0xD01;
    // The user value a link's runs carry beside its address.
    static constexpr int32_t kLinkTag = 2;
    // The style bits of a link outside an open document's window: underline.
    static constexpr uint32_t kDefaultLinkStyle = 4;

    // Range -1, -1, not attached.
    explicit VqTextHyperLink(VqKitText* text);
    // Raises VqException: the registry's creator for 0xD01 uses it, and nothing is left behind.
    VqTextHyperLink();
    // The same text and cached range; the copy is not attached.
    VqTextHyperLink(const VqTextHyperLink& other);
    ~VqTextHyperLink() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // Slot 16: nothing.
    void PaintBlank(VqWindow& window) override;
    // Slot 17: nothing (the text repaints its characters).
    void Invalidate(int erase, const VqRect* rect) override;
    // Slot 75: the text's document; without a text null, or VqNullObject when required.
    VqDocument* GetDocument(int required) const override;
    // Slot 89: the text-link kind (8).
    int32_t GetRequestMask(int32_t flag) override;
    // Slot 90: the link's handler, then removal (0x80: a get answers removable on bit 0x80, a
    // set appends a RemoveTextHyperlink) and, for a link in its text's selection, the colour
    // sets (0x10, 0x20).
    bool HandleRequest(PropertyRequest& request) override;
    // Slot 119: nothing.
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // Slot 123: stores the flags and applies the look again.
    void SetFlags(uint16_t flags) override;
    // Slot 126: applies the look again while attached.
    void UpdateAppearance() override;

    // The text, or null once it is gone.
    VqKitText* GetText() const { return text_.Get(); }
    // Stores the range; nothing while attached.
    void SetRange(int32_t start, int32_t end);
    // Recomputes the range from the runs (reset) and answers it; -1, -1 when no run carries
    // the link.
    void GetRange(int32_t& start, int32_t& end);
    int32_t IsAttached() const { return attached_; }
    // Marks the link attached or detached and applies or removes its look over its range.
    void Attach();
    void Detach();
    // Before scrap (a kit object) is pasted into text: every run of the scrap that carries a
    // link other than one of the text's own links whose characters are all out of the text
    // loses the mark and the look, as a detached link's characters do. A pasted copy of a
    // link's characters thus never names a link of another text, nor gives a link of the text
    // a second stretch of characters.
    // Kit failures raise (VqAllocationException for memory).
    static void DropForeignLinks(VqKitText& text, KitRef scrap);
    // Whether a window point (the kit's form) lies on a character of the link: pgPtToChar, then
    // the box of the character at the offset and of the one before it. The item's own hit test
    // (slot 92) stays as it is.
    using VqItem::HitTest;
    int HitTest(const KitPoint& windowPoint);
    // Whether the text's selection starts or ends inside the range, or spans it.
    int IsInSelection();
    // Recomputes start and end from the runs: with reset both become -1 first; without it
    // and without any run of the link the old values stay.
    void RecomputeRange(int reset);
    // Applies the look (attached) or plain black without the link style bits (detached) over
    // the range, recomputing it first as RecomputeRange (recompute); nothing without a range.
    void ApplyStyle(int recompute);

private:
    VqKitText& RequireText() const;

    VqKitTextRef text_; // not owned
    int32_t start_ = -1;
    int32_t end_ = -1;
    int32_t attached_ = 0;
};
