// VqFrameContainer archive passes: the caption reference and object, and the frame's own
// fields, from which reading rebuilds the frame's style attributes.
#include "vq_frame_container.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "fo_document.h"
#include "vq_exception.h"
#include "vq_layout_attributes.h"

#include <memory>

namespace {
// WriteFields and ReadFields share this word, and its bits say which payloads follow it.
// kExclusionShift and kWrapShift are shift counts, not masks: each places a two-bit code, at bits
// 6-7 and 8-9. Caption code 2, wrap code 1 and equal margins alone give 0x2 | 0x100 | 0x400 =
// 0x502.
enum FrameFlag : uint32_t {
    kCaptionBits = 0x3,
    kFacePayload = 0x4,
    kShadowPayload = 0x8,
    kHighlightPayload = 0x10,
    kBorderPayload = 0x20,
    kExclusionShift = 6,
    kWrapShift = 8,
    kEqualMargins = 0x400,
    kEqualStandoff = 0x800,
    kVerticalPosition = 0x1000,
};

template <class A> A* Find(const VqItem& item) {
    return dynamic_cast<A*>(item.FindAttribute(A::kId));
}

bool AllEqual(const foContainer::Quad& q) {
    return q.left == q.top && q.top == q.right && q.right == q.bottom;
}

// The mask keeps a code within its two bits, so it cannot spill into the neighbouring field: code
// 2 with shift 6 gives 0x80. A missing attribute gives 0 and so reads back as an attribute with
// code 0.
template <class A> uint32_t CodeOf(const VqItem& item, uint32_t shift) {
    auto* a = Find<A>(item);
    return a ? static_cast<uint32_t>(a->GetCode() & 3) << shift : 0;
}

// The unique_ptr frees the half-read attribute if Serialize throws; the item takes it only once it
// is complete.
template <class A> void MakeColor(VqItem& item, VqArchive& archive) {
    auto color = std::make_unique<A>();
    color->Serialize(archive);
    item.SetAttribute(color.release());
}

// NO_COLOR stands for no attribute: nothing is created, and whatever the item already holds stays.
template <class A> void DefaultColor(VqItem& item, uint32_t value) {
    if (value == NO_COLOR)
        return;
    auto color = std::make_unique<A>();
    color->SetColorRef(value);
    item.SetAttribute(color.release());
}
} // namespace

// On loading, the base's fields come first and the frame's follow. On writing, WriteFields makes
// the base call itself, because that call has to run inside its attribute guard.
void VqFrameContainer::SerializeFields(VqArchive& archive, uint32_t version) {
    if (archive.IsLoading()) {
        foContainer::SerializeFields(archive, version);
        ReadFields(archive);
        return;
    }
    WriteFields(archive, version);
}

// The write order here is the record's layout, so any change needs the same change in ReadFields:
// base fields, flags, face, shadow, highlight, border, margins, standoff, vertical position.
void VqFrameContainer::WriteFields(VqArchive& archive, uint32_t version) {
    auto* border = Find<VqBorderStyleAttribute>(*this);
    // A missing border and one without sides count as the same thing: no border payload is
    // written, and ReadFields rebuilds both as an attribute with sides 0.
    const bool sides = border && border->sides != 0;
    {
        // The braces end the guard's life right after the base has written, before the frame's own
        // attributes are looked up.
        AttributeSetAside fore(*this, VqForeColorAttribute::kId, !sides);
        foContainer::SerializeFields(archive, version);
    }
    auto* face = Find<VqFaceColorAttribute>(*this);
    auto* shadow = Find<VqShadowColorAttribute>(*this);
    auto* highlight = Find<VqHighlightColorAttribute>(*this);
    auto* position = GetVerticalPosition();
    // Testing sides first also keeps a null border from being dereferenced. Kinds 1 and 6 write
    // neither shadow nor highlight, so reading gives such frames the default style's colours for
    // both.
    const bool edged = sides && border->kind != 1 && border->kind != 6;
    uint32_t flags = CodeOf<VqCaptionPositionAttribute>(*this, 0);
    if (face && sides)
        flags |= kFacePayload;
    if (shadow && edged)
        flags |= kShadowPayload;
    if (highlight && edged)
        flags |= kHighlightPayload;
    if (sides)
        flags |= kBorderPayload;
    flags |= CodeOf<VqExclusionRuleAttribute>(*this, kExclusionShift);
    flags |= CodeOf<VqTextWrapAttribute>(*this, kWrapShift);
    const Quad& margins = GetInnerMargins();
    const Quad& standoff = GetTextStandoff();
    if (AllEqual(margins))
        flags |= kEqualMargins;
    if (AllEqual(standoff))
        flags |= kEqualStandoff;
    // Both conditions are needed: a position attribute on a frame that is not anchored to text is
    // left out of the record.
    const bool anchored = position && IsAnchoredToText();
    if (anchored)
        flags |= kVerticalPosition;
    // The flags must be complete before this write, since the reader decides from them alone what
    // to take next.
    archive.WriteVarInt(static_cast<int32_t>(flags), 0);
    if (flags & kFacePayload)
        face->Serialize(archive);
    if (flags & kShadowPayload)
        shadow->Serialize(archive);
    if (flags & kHighlightPayload)
        highlight->Serialize(archive);
    if (flags & kBorderPayload)
        border->Serialize(archive);
    // Four equal sides shrink to one length, the left one. Margins of 100 all round write a single
    // 100; 100, 50, 100, 50 write all four in the order left, top, right, bottom.
    WriteLengthX(archive, margins.left);
    if (!(flags & kEqualMargins)) {
        WriteLengthY(archive, margins.top);
        WriteLengthX(archive, margins.right);
        WriteLengthY(archive, margins.bottom);
    }
    WriteLengthX(archive, standoff.left);
    if (!(flags & kEqualStandoff)) {
        WriteLengthY(archive, standoff.top);
        WriteLengthX(archive, standoff.right);
        WriteLengthY(archive, standoff.bottom);
    }
    if (anchored)
        position->SerializeWithItem(archive, *this);
}

void VqFrameContainer::ReadFields(VqArchive& archive) {
    const auto flags = static_cast<uint32_t>(archive.ReadVarInt(0));
    auto caption = std::make_unique<VqCaptionPositionAttribute>();
    caption->SetFromFlags(flags, 0);
    SetAttribute(caption.release());

    // Shadow, highlight and fore colours that the record lacks are filled in from this default
    // style.
    ContainerStyle defaults;
    GetDefaultStyle(defaults);
    // The face colour has no default: without a payload the frame must end up with none, so an
    // earlier one is removed first.
    DeleteAttribute(VqFaceColorAttribute::kId);
    if (flags & kFacePayload)
        MakeColor<VqFaceColorAttribute>(*this, archive);
    if (flags & kShadowPayload)
        MakeColor<VqShadowColorAttribute>(*this, archive);
    else
        DefaultColor<VqShadowColorAttribute>(*this, defaults.shadowColor);
    if (flags & kHighlightPayload)
        MakeColor<VqHighlightColorAttribute>(*this, archive);
    else
        DefaultColor<VqHighlightColorAttribute>(*this, defaults.highlightColor);
    // The fore colour belongs to the base's fields, which have been read by now, so the default
    // steps in only where they brought none.
    if (!FindAttribute(VqForeColorAttribute::kId))
        DefaultColor<VqForeColorAttribute>(*this, defaults.foreColor);
    // The frame gets a border attribute in either case; zeroed sides mark the absence of a border,
    // which is what WriteFields tests for.
    auto border = std::make_unique<VqBorderStyleAttribute>(1, 1, 1, 1, 0x1111);
    if (flags & kBorderPayload)
        border->Serialize(archive);
    else
        border->sides = 0;
    SetAttribute(border.release());
    auto rule = std::make_unique<VqExclusionRuleAttribute>();
    rule->SetFromFlags(flags, kExclusionShift);
    SetAttribute(rule.release());
    auto wrap = std::make_unique<VqTextWrapAttribute>();
    wrap->SetFromFlags(flags, kWrapShift);
    SetAttribute(wrap.release());

    Quad margins;
    margins.left = ReadLengthX(archive);
    if (flags & kEqualMargins) {
        margins.top = margins.right = margins.bottom = margins.left;
    } else {
        margins.top = ReadLengthY(archive);
        margins.right = ReadLengthX(archive);
        margins.bottom = ReadLengthY(archive);
    }
    SetInnerMargins(margins);
    Quad standoff;
    standoff.left = ReadLengthX(archive);
    if (flags & kEqualStandoff) {
        standoff.top = standoff.right = standoff.bottom = standoff.left;
    } else {
        standoff.top = ReadLengthY(archive);
        standoff.right = ReadLengthX(archive);
        standoff.bottom = ReadLengthY(archive);
    }
    SetTextStandoff(standoff);
    // Margins and standoff are already set when the position is read, because SerializeWithItem is
    // given this frame.
    if (flags & kVerticalPosition) {
        auto position = std::make_unique<VqVerticalPositionAttribute>(-1);
        position->SerializeWithItem(archive, *this);
        SetAttribute(position.release());
    }
}

// Only a reference to the caption is written here; WriteReferencedObjects writes the text itself.
// On loading, the old caption is deleted before the new reference replaces it.
void VqFrameContainer::SerializeMembers(VqArchive& archive, uint32_t version) {
    foContainer::SerializeMembers(archive, version);
    if (!archive.IsLoading()) {
        ArchiveWriteReference(archive, embeddedText_);
        return;
    }
    delete DetachText();
    embeddedText_.Set(nullptr);
    // Set before the read, so that if the read throws, the destructor clears the reference instead
    // of deleting an unchecked object.
    captionPending_ = true;
    ArchiveReadReference(archive, embeddedText_);
}

void VqFrameContainer::WriteReferencedObjects(VqArchive& archive) {
    foContainer::WriteReferencedObjects(archive);
    if (!archive.IsLoading()) {
        if (VqKitText* text = embeddedText_.Get())
            archive.WriteObject(text);
    }
}

namespace {

bool IsDocumentMainText(VqKitText& text) {
    auto* document = dynamic_cast<foDocument*>(text.GetParent(0));
    return document && document->GetMainText() == &text;
}

} // namespace

// Turns the pending reference into an owned caption. A refused object is only let go, never
// deleted, because something else may own it.
void VqFrameContainer::AdoptLoadedText() {
    captionPending_ = false;
    embeddedText_.Resolve(0);
    VqObject* object = embeddedText_.GetObject();
    if (!object)
        return;
    auto* text = dynamic_cast<VqKitText*>(object);
    // A damaged archive may name something that is no text, a text that lies in a child list,
    // that another frame holds already or that is a document's main text, or an item of this
    // frame's own chain: none of those can become the caption, which this frame alone would
    // own.
    bool acceptable = text && !text->GetIsChildFlag() && !text->GetChildList() &&
                      !IsDocumentMainText(*text) &&
                      (!text->GetHolder() || text->GetHolder() == this);
    // The walk starts at the frame itself and stops at the first match. If the frame lies inside
    // text T and the archive names T, the match comes on the way up; accepting it would make the
    // two own each other.
    for (VqItem* up = this; acceptable && up; up = up->GetParent(0))
        acceptable = up != text;
    if (!acceptable) {
        embeddedText_.Set(nullptr);
        return;
    }
    text->SetHolder(this);
    text->isContainerText = 1;
    text->ownerContainer = this;
}

// On loading, the caption reference is still unresolved at this point, so only the writing pass is
// forwarded to the text.
void VqFrameContainer::BeginArchive(VqArchive& archive) {
    foContainer::BeginArchive(archive);
    if (archive.IsLoading())
        return;
    VqKitText* text = embeddedText_.Get();
    if (text && text->IsAttached())
        text->BeginArchive(archive);
}

// Clearing loadPending_ tells EndArchive that this work is done. The caption is adopted before the
// anchoring is resolved.
void VqFrameContainer::ResolveLoadedLayout(VqArchive&) {
    loadPending_ = false;
    AdoptLoadedText();
    ResolveAnchoring();
}

void VqFrameContainer::ResolveAfterLoad(VqArchive& archive) {
    if (!archive.IsLoading()) {
        foContainer::ResolveAfterLoad(archive);
        return;
    }
    ResolveLoadedLayout(archive);
    OnLayoutChanged();
    if (GetParent(0))
        UpdateCaption(true);
    // Fetched afresh, since UpdateCaption may have created, replaced or detached the text.
    VqKitText* text = embeddedText_.Get();
    if (text && text->IsAttached())
        text->ResolveAfterLoad(archive);
    VqItem::ResolveAfterLoad(archive);
}

void VqFrameContainer::EndArchive(VqArchive& archive) {
    if (!archive.IsLoading()) {
        foContainer::EndArchive(archive);
        return;
    }
    RestoreDrawLevel();
    // Normally ResolveAfterLoad has already done this and both tests fail; whatever is still
    // pending is caught up here, before the caption is used below.
    if (loadPending_)
        ResolveLoadedLayout(archive);
    else if (captionPending_)
        AdoptLoadedText(); // a record without a body still names its caption
    // Archives of kind 1 skip the layout, the caption update and the repaint, but the end pass
    // still reaches the caption and VqItem.
    const bool full = archive.GetKind() != 1;
    if (full) {
        OnLayoutChanged();
        if (GetParent(0))
            UpdateCaption();
    }
    if (VqKitText* text = embeddedText_.Get())
        text->EndArchive(archive);
    VqItem::EndArchive(archive);
    if (full && GetPaintWindow(0))
        Invalidate(0, nullptr);
}
