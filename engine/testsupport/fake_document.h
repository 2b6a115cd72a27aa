// FakeDocument: a concrete document for tests (item class 0x1F81) on the real document base,
// with its selection, history and growth. It keeps a minimum and a maximum size (slots 27 to
// 30) and writes them and its growth flags in its body. Switches set its read-only state,
// whether its visual order skips hidden children, whether it writes each grandchild ahead of
// its parent (so a read sees children before their parent) and whether its size is the page
// size it was given (the default, so items lay out in a fixed page) or the document's own
// extent of its children.
#pragma once

#include "vq_document.h"
#include "vq_selection.h"

class FakeDocument : public VqDocument {
public:
    static constexpr int32_t kClassId = 0x1F81;
    // No automatic growth, unlike a plain document: a fixed page.
    FakeDocument(int32_t resolutionX = 96, int32_t resolutionY = 96);
    FakeDocument(const VqWindow& window, int32_t resolutionX = 96, int32_t resolutionY = 96);
    FakeDocument(const FakeDocument& other);
    ~FakeDocument() override;

    VqObject* Clone() const override { return new FakeDocument(*this); }
    const ClassInfo& GetClassInfo() const override;
    // The attributes and streams, then the minimum and maximum size and the growth flags.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    void WriteReferencedObjects(VqArchive& archive) override;
    VqItemIterator* NewVisOrderIterator(VqItem* item) override;
    void GetSize(VqPoint& out) const override;
    // The item's front-to-back passes only: the fake page paints no background of its own.
    void DrawReversed(VqWindow& window, VqItemUpdateInfo* record) override {
        VqItem::DrawReversed(window, record);
    }
    // Grows with its children as the engine's document does: the layout's answer for the child,
    // where the plain document takes no request.
    int ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int ignoreRelative,
                       const VqRect* rect) override {
        return VqItem::ResizeForChild(child, size, answer, ignoreRelative, rect);
    }
    int GetMaximumSize(VqPoint& out) override;
    int GetMinimumSize(VqPoint& out) override;
    void SetMaximumSize(const VqPoint& size) override { maximumSize = size; }
    void SetMinimumSize(const VqPoint& size) override { minimumSize = size; }
    // Sets or removes the read-only attribute (15).
    void SetReadOnly(int readOnly);

    VqPoint minimumSize;
    VqPoint maximumSize;
    int skipHidden = 0;         // the visual order skips hidden children
    int grandchildrenFirst = 0; // each grandchild is written ahead of its parent
    int pageSize = 1;           // GetSize answers the size field

    // Documents alive in the process, so tests can show that reads leak nothing.
    static inline int liveCount = 0;
};
