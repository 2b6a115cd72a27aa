/*
 * Makes a text flow around an item by keeping one exclusion for it in the text's kit object. The
 * exclusion carries the item's address as its reference value, and FindIndex finds it again by
 * that, since its index shifts when others are removed. Attach creates the exclusion, Update and
 * Renew refresh its rectangle, and RemoveFromText takes it out. For a container anchored in the
 * same text the exclusion is also attached to a paragraph, and the anchor in the item's vertical
 * position follows it. TextInserted and TextDeleted are to be called after an edit, as they
 * compare the kit's new state with the old anchor.
 */
#include "fo_exclusion_area.h"

#include "fo_container.h"
#include "fo_document.h"
#include "fo_exclusion_geometry.h"
#include "vq_geometry_hint.h"
#include "vq_layout_attributes.h"
#include "vq_window.h"

namespace {

constexpr uint32_t kDetachBit = 0x80000000u; // the kit detaches rather than attaches

// Sets a bit of the kit object's second attribute word for its lifetime.
class KitAttributes2Janitor {
public:
    KitAttributes2Janitor(KitRef object, uint32_t mask) : object_(object), mask_(mask) {
        const uint32_t word = pgGetAttributes2(object_);
        wasSet_ = (word & mask_) != 0;
        pgSetAttributes2(object_, word | mask_);
    }
    KitAttributes2Janitor(const KitAttributes2Janitor&) = delete;
    KitAttributes2Janitor& operator=(const KitAttributes2Janitor&) = delete;
    ~KitAttributes2Janitor() {
        // The word is read again rather than restored whole, so other bits changed in the meantime
        // survive; only the masked bit returns to its earlier state.
        const uint32_t word = pgGetAttributes2(object_);
        pgSetAttributes2(object_, wasSet_ ? word | mask_ : word & ~mask_);
    }

private:
    KitRef object_;
    uint32_t mask_;
    bool wasSet_ = false;
};

bool IsMainText(VqKitText* text) {
    auto* document = dynamic_cast<foDocument*>(text->GetDocument(0));
    return document && document->GetMainText() == text;
}

void MarkAnchorMoved(VqKitText* text) {
    if (auto* document = dynamic_cast<foDocument*>(text->GetDocument(0)))
        document->SetFlags(document->GetFlags() | foDocument::kAnchorMoved);
}

// The start of the paragraph that holds offset (clamped to the text).
int32_t ParagraphStartAt(VqKitText* text, KitRef object, int32_t offset) {
    // A one-character range is enough for the kit to find the paragraph around it. With paragraphs
    // starting at 0 and 10, offset 14 gives 10.
    int32_t start = offset;
    int32_t end = offset + 1;
    text->ClampRange(start, end);
    select_pair range{start, end};
    pgParBoundaryProc(object, &range);
    return range.begin;
}

} // namespace

FoExclusionArea::~FoExclusionArea() {
    try {
        RemoveFromText();
    } catch (...) {
        // The kit exclusion stays; its text or item is failing anyway.
    }
}

void FoExclusionArea::ComputeRect(VqRect* out) {
    ComputeExclusionRect(out, GetItem(), GetText());
}

// The remembered index belongs to one pair, so a change of either side drops it. The plain keys
// are kept beside the references because FindIndex needs only the item's address, even when
// GetItem gives null.
void FoExclusionArea::SetPair(VqKitText* text, VqItem* item) {
    if (text != textKey_ || item != itemKey_)
        lastIndex_ = 0;
    text_.Set(text);
    item_.Set(item);
    textKey_ = text;
    itemKey_ = item;
}

// Null unless the item is a container anchored in this very text. In any other text its exclusion
// is placed without a paragraph.
VqVerticalPositionAttribute* FoExclusionArea::HostedAnchor(VqKitText* text, VqItem* item) const {
    auto* container = dynamic_cast<foContainer*>(item);
    if (!container || !container->IsAnchoredToText() || container->FindHostText() != text)
        return nullptr;
    return container->GetVerticalPosition();
}

void FoExclusionArea::Attach(VqKitText* text, VqItem* item) {
    if (!text || !item)
        return;
    KitRef object = KitObjectOf(text);
    if (!object)
        return;
    SetPair(text, item);
    VqRect rect;
    ComputeRect(&rect);
    const KitRect kitRect = ToKitRect(rect);
    // An exclusion that already exists is only given the new rectangle, so attaching the same pair
    // twice does not add a second one.
    if (const int32_t n = FindIndex()) {
        if (!pgReplaceExclusion(object, &kitRect, n, 0))
            throw VqNullObject();
    } else {
        const int32_t added = pgInsertExclusion(object, &kitRect, pgNumExclusions(object),
                                                reinterpret_cast<intptr_t>(item), 0);
        if (added <= 0)
            throw VqNullObject();
        lastIndex_ = added;
        if (VqVerticalPositionAttribute* position = HostedAnchor(text, item)) {
            // The end of the text is a valid anchor. The kit attaches to a paragraph, not to a
            // character, so its own answer is read back as the anchor.
            if (position->anchor >= 0 && position->anchor <= pgTextSize(object)) {
                pgAttachParExclusion(object, position->anchor, added, 0);
                position->anchor = pgGetAttachedPar(object, added);
            }
        }
    }
    if (!IsMainText(text))
        text->AutoGrow();
}

void FoExclusionArea::Update() {
    VqKitText* text = GetText();
    VqItem* item = GetItem();
    if (!text || !item)
        return;
    const int32_t n = FindIndex();
    if (!n) {
        Attach(text, item);
        return;
    }
    KitRef object = KitObjectOf(text);
    VqRect rect;
    ComputeRect(&rect);
    const KitRect kitRect = ToKitRect(rect);
    if (!pgReplaceExclusion(object, &kitRect, n, 0))
        throw VqNullObject();
    VqVerticalPositionAttribute* position = HostedAnchor(text, item);
    // Only an exclusion without a paragraph is attached here; an existing attachment stays, even
    // if the anchor differs. Renew is the one that attaches again regardless.
    if (position && pgGetAttachedPar(object, n) < 0 && position->anchor >= 0 &&
        position->anchor <= pgTextSize(object)) {
        pgAttachParExclusion(object, position->anchor, n, 0);
        position->anchor = pgGetAttachedPar(object, n);
    }
}

void FoExclusionArea::Renew() {
    // Cleared first, so the request counts as handled also when the code below returns early or
    // throws.
    renewalPending_ = false;
    VqKitText* text = GetText();
    VqItem* item = GetItem();
    if (!text || !item)
        return;
    KitRef object = KitObjectOf(text);
    if (!object)
        return;
    const int32_t n = FindIndex();
    if (!n) {
        Attach(text, item);
        return;
    }
    VqRect rect;
    ComputeRect(&rect);
    const KitRect kitRect = ToKitRect(rect);
    if (!pgReplaceExclusion(object, &kitRect, n, 0))
        throw VqNullObject();
    VqVerticalPositionAttribute* position = HostedAnchor(text, item);
    if (position && position->anchor >= 0 && position->anchor <= pgTextSize(object)) {
        pgAttachParExclusion(object, position->anchor, n, 0);
        // With no usable anchor, a leftover attachment is undone. The kit uses the same call for
        // both directions, and the detach bit, set only for this block, selects the undoing.
        position->anchor = pgGetAttachedPar(object, n);
    } else if (const int32_t paragraph = pgGetAttachedPar(object, n); paragraph >= 0) {
        KitAttributes2Janitor detach(object, kDetachBit);
        pgAttachParExclusion(object, paragraph, n, 0);
    }
    if (!IsMainText(text))
        text->AutoGrow();
}

void FoExclusionArea::RemoveFromText() {
    VqKitText* text = GetText();
    if (!text || !itemKey_)
        return;
    KitRef object = KitObjectOf(text);
    if (!object)
        return;
    const int32_t n = FindIndex();
    if (!n)
        return;
    // The paragraph attachment is undone while the index is still valid, before the exclusion
    // itself goes.
    const int32_t paragraph = pgGetAttachedPar(object, n);
    if (paragraph >= 0) {
        KitAttributes2Janitor detach(object, kDetachBit);
        pgAttachParExclusion(object, paragraph, n, 0);
    }
    pgRemoveExclusion(object, n, 0);
    lastIndex_ = 0;
}

// The two steps have separate try blocks, so a failed removal does not keep the references alive.
// The keys and the index are cleared in either case.
void FoExclusionArea::Retire() noexcept {
    try {
        RemoveFromText();
    } catch (...) {
        // The exclusion stays behind; the area still lets go of it.
    }
    try {
        text_.Set(nullptr);
        item_.Set(nullptr);
    } catch (...) {
    }
    textKey_ = nullptr;
    itemKey_ = nullptr;
    lastIndex_ = 0;
}

void FoExclusionArea::Reanchor(VqKitText* text, VqVerticalPositionAttribute* position,
                               int32_t offset) {
    // The anchor must be set before Update: once the exclusion is removed, Update goes through
    // Attach, which attaches it at the paragraph of this anchor.
    position->anchor = offset;
    RemoveFromText();
    Update();
    // Growing the text may have set off notices that deleted it.
    if (GetText() == text) {
        text->InvalidateRange(0, -1);
        MarkAnchorMoved(text);
    }
}

void FoExclusionArea::TextInserted(int32_t offset, int32_t count) {
    VqKitText* text = GetText();
    VqItem* item = GetItem();
    if (!text || !item)
        return;
    KitRef object = KitObjectOf(text);
    if (!object)
        return;
    auto* position = FindItemAttribute<VqVerticalPositionAttribute>(*item);
    if (!position)
        return;
    const int32_t n = FindIndex();
    if (!n)
        return;
    const int32_t paragraph = pgGetAttachedPar(object, n);
    position->anchor = paragraph;
    // Only an insertion exactly at the paragraph's start can part the anchor from its text. With
    // the anchor at 10, inserting 5 characters that end in a paragraph break puts the old text at
    // 15, so the container moves there. Inserting 3 characters without a break leaves the start at
    // 10 and nothing changes.
    if (offset != paragraph)
        return;
    const int32_t start = ParagraphStartAt(text, object, offset + count);
    if (start != paragraph)
        Reanchor(text, position, start);
}

void FoExclusionArea::TextDeleted(int32_t start, int32_t end) {
    VqKitText* text = GetText();
    VqItem* item = GetItem();
    if (!text || !item || end < 0 || !item->IsAnchoredToText())
        return;
    KitRef object = KitObjectOf(text);
    if (!object)
        return;
    auto* position = FindItemAttribute<VqVerticalPositionAttribute>(*item);
    if (!position)
        return;
    const int32_t n = FindIndex();
    if (!n)
        return;
    const int32_t before = position->anchor;
    const int32_t paragraph = pgGetAttachedPar(object, n);
    position->anchor = paragraph;
    int32_t holder = 0;
    // The attachment is gone, so the paragraph holding the character before the deletion takes
    // over.
    if (paragraph < 0) {
        holder = ParagraphStartAt(text, object, start - 1);
    } else {
        // Where the anchor would be had its paragraph kept its start. The kit either leaves a
        // deleted attachment at the deletion point or has already moved it to the paragraph
        // that holds that point; both differ from this.
        const int32_t kept = before < start  ? before
                             : before >= end ? before - (end - start)
                                             : start;
        holder = ParagraphStartAt(text, object, paragraph);
        // Nothing to do when the attachment is still at a paragraph start and is where it was
        // expected. If 5 to 25 is deleted with the anchor at 20, the kit may report 5; when that
        // now lies in the paragraph starting at 0, the container is anchored again at 0.
        if (holder == paragraph && (before < 0 || paragraph == kept))
            return;
    }
    VqGeometryHint left, top, right, bottom;
    item->GetGeometryHints(left, top, right, bottom);
    // The vertical hint was relative to the former anchor, so it is reset before the exclusion is
    // made again; the other three go back unchanged.
    top.value = 0;
    item->SetGeometryHints(left, top, right, bottom, 0, 0);
    Reanchor(text, position, holder);
}

int32_t FoExclusionArea::FindIndex() {
    try {
        VqKitText* text = GetText();
        if (!text || !itemKey_)
            return 0;
        KitRef object = KitObjectOf(text);
        if (!object)
            return 0;
        const auto wanted = reinterpret_cast<intptr_t>(itemKey_);
        const int32_t count = pgNumExclusions(object);
        // Indexes run from 1, and 0 means not found. With 6 exclusions and a remembered index of 4
        // the search goes 4, 3, 2, 1, then 5, 6. A remembered index out of range starts it at the
        // last one.
        const int32_t last = lastIndex_ >= 1 && lastIndex_ <= count ? lastIndex_ : count;
        // Removals before the exclusion shift it down: look there first.
        for (int32_t n = last; n >= 1; --n) {
            if (pgGetExclusionRefCon(object, n) == wanted)
                return lastIndex_ = n;
        }
        for (int32_t n = last + 1; n <= count; ++n) {
            if (pgGetExclusionRefCon(object, n) == wanted)
                return lastIndex_ = n;
        }
    } catch (...) {
        // As if there were no kit exclusion.
    }
    lastIndex_ = 0;
    return 0;
}

void FoExclusionArea::GetRect(VqRect* out, bool inItemCoordinates) {
    if (!out)
        return;
    *out = VqRect();
    VqKitText* text = GetText();
    // A nonzero index also proves that the text and its kit object exist, so neither is checked
    // again. The result was emptied before, so each early return leaves an empty rectangle.
    const int32_t n = FindIndex();
    if (!n)
        return;
    KitRect kitRect{};
    if (!pgGetExclusion(KitObjectOf(text), n, 1, 1, &kitRect))
        return;
    VqRect rect = FromKitRect(kitRect);
    if (inItemCoordinates) {
        VqItem* item = GetItem();
        if (!item)
            return;
        VqWindow* window = item->GetPaintWindow(0);
        // With a paint window the kit's rectangle is taken as window coordinates, without one as
        // document coordinates.
        rect = window ? item->RectFromWindow(rect, *window) : item->RectFromDocument(rect);
    }
    *out = rect;
}
