// FakeKitText: a text item for tests (item class 0x1EC1) on the VqKitText seam, over a real kit
// object. Its record lives in kit memory and holds the object, made with pgNew over the item's
// rectangle (window pixels: the paint window's mapping when the item has one, else document
// coordinates) and laid out by the kit, one page-shape rectangle per column.
//
// Positions come from the kit: pgPtToChar (clamped), pgParBoundaryProc, pgTextRect and
// pgAreaBounds. AutoGrow takes pgTotalTextHeight (at least one line) and moves the edge that
// growDirection names, growing only, so a height set by the frame survives shorter content.
// Other operations are the plainest use of the kit, logged in log. It archives its characters
// as one string (and its column count) and counts its live instances.
//
// KitScope starts the kit memory and globals the texts use (as the kit's own tests do),
// installs the caption creator and the text deletion maker, and stops them all at its end.
// Its globals carry the engine's text-change, attached-exclusion and can-wrap hooks, which
// reach the text's foDocument (through the item pointer each kit object keeps) with the
// engine's gates: no text changes during an archive pass, no placement during a hit test.
#pragma once

#include "vq_document_defaults.h"
#include "vq_kit_text.h"

#include <string>
#include <vector>

class FakeKitText : public VqKitText {
public:
    static constexpr int32_t kClassId = 0x1EC1;

    // The kit's memory and globals for the duration of one test.
    class KitScope {
    public:
        KitScope();
        KitScope(const KitScope&) = delete;
        KitScope& operator=(const KitScope&) = delete;
        ~KitScope();
        KitMemGlobals mem{};
        KitGlobals globals{};
    };

    explicit FakeKitText(const std::string& text = std::string(), int32_t columns = 1);
    FakeKitText(const FakeKitText& other);
    ~FakeKitText() override;

    VqObject* Clone() const override { return new FakeKitText(*this); }
    const ClassInfo& GetClassInfo() const override;
    // The item body, then the column count and the characters.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // The kit area follows the bounds.
    void MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                       int updateRule) override;
    // A text whose kit object was disposed makes it again.
    void OnAttachedToParent() override;
    // The item's own passes and hooks: the double keeps its characters in its body, not in a
    // stream, and its kit object for its whole life.
    void BeginArchive(VqArchive& archive) override { VqItem::BeginArchive(archive); }
    void ResolveAfterLoad(VqArchive& archive) override { VqItem::ResolveAfterLoad(archive); }
    void EndArchive(VqArchive& archive) override { VqItem::EndArchive(archive); }
    void SerializeFields(VqArchive& archive, uint32_t version) override {
        VqItem::SerializeFields(archive, version);
    }
    void OnStreamChanged(void* change) override { VqItem::OnStreamChanged(change); }
    void OnDetachedFromParent() override { VqItem::OnDetachedFromParent(); }
    void OnAttachedToDocument() override { VqItem::OnAttachedToDocument(); }
    void OnDetachedFromDocument() override { VqItem::OnDetachedFromDocument(); }
    void OnSelected() override { VqItem::OnSelected(); }
    void OnDeselected() override { VqItem::OnDeselected(); }
    // Logs "draw".
    void Draw(VqWindow& window) override;
    void DrawReversed(VqWindow& window, VqItemUpdateInfo* record) override;
    // Narrows a child's rectangle to the column its top-left corner lies in; logs "adjust".
    void AdjustChildLayoutRect(VqRect& rect, VqItem* child, int32_t extra) override;

    int32_t CharOffsetAtPoint(const VqPoint& windowPoint) override;
    void ClampRange(int32_t& start, int32_t& end) override;
    int32_t GetColumns() override { return columns_; }
    void InvalidateRange(int32_t start, int32_t end) override;
    void ClearText(int32_t redraw) override;
    int IsAttached() override;
    int IsEmpty() override;
    void DisposeTextObject() override;
    void RebuildTextObject() override;
    void SetAutoGrow(int32_t on) override;
    void AutoGrow() override;
    void GetDefaultTextInfo(TextDefaultsRecord& out) override;
    void SetText(const char* text, int32_t length) override;
    void ApplyTextInfo(const TextDefaultsRecord& info) override;
    void ApplyTextInfoToAll(const TextDefaultsRecord& info) override;
    void SyncAreaBounds() override;
    void SetPageColor(uint32_t color, int32_t redraw) override;
    void SetInvisiblesVisibility(int32_t visible) override;
    void SetTextKitFlag40(int32_t on) override;
    void SetScalingFactor(int32_t numerator, int32_t denominator) override;
    void SelectAll(int32_t redraw) override;
    void DeleteSelection() override;
    void GetParagraphRange(int32_t& start, int32_t& end) override;
    VqRect GetTextRect(int32_t start, int32_t end) override;

    // The characters (from the kit object, else the kept copy).
    std::string Text() const;
    KitRef KitObject() const;
    void GetSelection(int32_t& start, int32_t& end) const;
    void SetSelection(int32_t start, int32_t end);
    // Inserts bytes at an offset.
    void InsertAt(int32_t offset, const std::string& bytes);
    // Whether the log holds an entry starting with prefix.
    bool Logged(const std::string& prefix) const;

    std::vector<std::string> log;
    int32_t autoGrow = 0;
    uint32_t pageColor = NO_COLOR;

    static inline int liveCount = 0;
    // Exceptions the hooks caught (they never let one into the kit).
    static inline int hookFailures = 0;

private:
    void BuildObject();
    // The item's rectangle in window pixels.
    VqRect AreaRect() const;

    int32_t columns_;
    std::string kept_; // the characters while there is no kit object
};
