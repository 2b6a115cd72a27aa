// VqFrameContainer style: the creation defaults, the collection of the current style, the
// application of a masked style record, and the class 103 requests of frames.
#include "vq_frame_container.h"

#include "fo_command_support.h"
#include "fo_document.h"
#include "vq_color_attributes.h"
#include "vq_command_list.h"
#include "vq_container_attributes.h"
#include "vq_container_draw_tool.h"
#include "vq_engine_services.h"
#include "vq_geometry_prop.h"
#include "vq_geometry_record.h"
#include "vq_item_commands.h"
#include "vq_item_list.h"
#include "vq_layout_attributes.h"
#include "vq_property_request.h"
#include "vq_request_commands.h"
#include "vq_selection.h"

#include <memory>

namespace {
using Hint = VqGeometryHint;

// Null when the attribute is missing or the one stored under this id has another type.
template <class A> A* Find(const VqItem& item) {
    return dynamic_cast<A*>(item.FindAttribute(A::kId));
}

uint32_t ColorOr(const VqItem& item, int16_t id, uint32_t fallback) {
    auto* color = dynamic_cast<VqColorAttribute*>(item.FindAttribute(id));
    return color ? color->GetColorRef() : fallback;
}

// The end rule: an absolute end edge answers 1 unless it is 0 (3); other kinds 1.
int32_t EndRule(const Hint& end) {
    if (end.kind == Hint::kAbsolute)
        return end.value != 0 ? 1 : 3;
    return 1;
}

// Merges one frame's value into a block that several frames may answer. The first answer stores
// the value and sets both bits; a later different one clears just the uniform bit and keeps the
// stored value. Kinds 2, 4, 2 leave 2 in the field and the bit cleared, since an answered field
// never has its uniform bit set again.
template <class V> void Agree(ContainerStyle& block, uint32_t bit, V& field, const V& value) {
    if (!(block.answeredMask & bit)) {
        field = value;
        block.answeredMask |= bit;
        block.uniformMask |= bit;
    } else if (!(field == value)) {
        block.uniformMask &= ~bit;
    }
}

// The four numbers share one bit, so a single differing side makes the whole field not uniform.
void AgreeQuad(ContainerStyle& block, uint32_t bit, int32_t (&field)[4],
               const int32_t (&value)[4]) {
    if (!(block.answeredMask & bit)) {
        for (int i = 0; i < 4; ++i)
            field[i] = value[i];
        block.answeredMask |= bit;
        block.uniformMask |= bit;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (field[i] != value[i]) {
            block.uniformMask &= ~bit;
            return;
        }
    }
}
} // namespace

int32_t AlignmentFromHints(const Hint& start, const Hint& end) {
    // Percent values are in hundredths and rounded to whole percent, so a start from 4950 to 5049
    // still counts as centred.
    if (start.kind == Hint::kPercent && end.kind == Hint::kSize &&
        (static_cast<int64_t>(start.value) + 50) / 100 == 50)
        return 2;
    if (start.kind != Hint::kAbsolute)
        return EndRule(end);
    if (end.kind != Hint::kAbsolute)
        return 1;
    // With both edges absolute, offsets less than 20 apart read as centred: 100 and 110 give 2,
    // and so do 0 and 0. Otherwise the end edge decides: 100 and 0 give 3, 0 and 100 give 1.
    const int64_t difference = static_cast<int64_t>(start.value) - end.value;
    if (difference > -20 && difference < 20)
        return 2;
    return EndRule(end);
}

// ---- Defaults and collection ----

void VqFrameContainer::GetDefaultStyle(ContainerStyle& out) {
    VqEngineServices& services = GetEngineServices();
    foDocumentDefaults* handle = nullptr;
    // A frame that is in no window passes a null handle on to the services.
    if (VqWindow* window = GetWindow(0))
        handle = services.HandleFromWindow(window->GetHandle(), 1);
    services.GetFrameCreationDefaults(handle, out);
    // Set after the services have filled the record, so these two values hold whatever the
    // creation defaults say.
    out.captionPosition = 3;
    out.keepAspectRatio = 1;
}

void VqFrameContainer::GetStyle(ContainerStyle& out) {
    // Starting from the defaults gives every field that lacks an attribute below a usable value.
    // GetBorderWidth and ApplyStyle depend on getting a complete record.
    GetDefaultStyle(out);
    if (auto* border = Find<VqBorderStyleAttribute>(*this)) {
        out.borderSides = static_cast<uint16_t>(border->sides);
        out.borderVariant = border->variant;
        out.thickness = border->thickness;
        out.borderKind = static_cast<int16_t>(border->kind);
        out.lineCount = border->lineCount;
    }
    VqItem* child = GetFirstChild();
    // A frame without children reports a stretching content aligned to the start on both axes.
    out.contentStretches = 1;
    out.alignH = 1;
    out.alignV = 1;
    if (child) {
        Hint left, top, right, bottom;
        child->GetGeometryHints(left, top, right, bottom);
        // One edge that follows from the child's size is enough to make the content not stretch.
        for (const Hint* h : {&left, &top, &right, &bottom}) {
            if (h->kind == Hint::kSize)
                out.contentStretches = 0;
        }
        out.alignH = static_cast<int16_t>(AlignmentFromHints(left, right));
        out.alignV = static_cast<int16_t>(AlignmentFromHints(top, bottom));
    }
    if (auto* wrap = Find<VqTextWrapAttribute>(*this))
        out.textWrap = wrap->value;
    if (auto* rule = Find<VqExclusionRuleAttribute>(*this))
        out.exclusionRule = static_cast<int16_t>(rule->value);
    if (auto* caption = Find<VqCaptionPositionAttribute>(*this))
        out.captionPosition = static_cast<int16_t>(caption->value);
    out.keepAspectRatio = static_cast<int16_t>(GetAspectRatio(nullptr));
    const Quad& margins = GetInnerMargins();
    const Quad& standoff = GetTextStandoff();
    const int32_t m[4] = {margins.left, margins.top, margins.right, margins.bottom};
    const int32_t s[4] = {standoff.left, standoff.top, standoff.right, standoff.bottom};
    for (int i = 0; i < 4; ++i) {
        out.innerMargins[i] = m[i];
        out.textStandoff[i] = s[i];
    }
    out.foreColor = ColorOr(*this, VqForeColorAttribute::kId, out.foreColor);
    out.shadowColor = ColorOr(*this, VqShadowColorAttribute::kId, out.shadowColor);
    out.highlightColor = ColorOr(*this, VqHighlightColorAttribute::kId, out.highlightColor);
    // Unlike the three colours above, a missing back or face colour reads as NO_COLOR and not as
    // the creation default, so such a frame counts as unfilled.
    out.backColor = ColorOr(*this, VqBackColorAttribute::kId, NO_COLOR);
    out.faceColor = ColorOr(*this, VqFaceColorAttribute::kId, NO_COLOR);
}

// ---- Re-hinting the first child ----

void VqFrameContainer::RehintChild(VqItem* child, const GeometryRecord& record) {
    // The record goes into a geometry property, which is resolved against the child into four
    // complete hints; only then is the child changed, with all four edges in one call.
    VqGeometryProp block;
    GeometryRecordToProp(record, block);
    Hint left, top, right, bottom;
    ResolveGeometryProp(child, block, left, top, right, bottom, true);
    GeometryRecord written;
    GeometryPropToRecord(block, written);
    child->SetGeometryHints(left, top, right, bottom, 1, 1);
}

GeometryRecord AlignmentRecord(int horizontal, int32_t align) {
    uint16_t startKind = 1;
    int32_t startValue = 0;
    uint16_t endKind = 3;
    // Per axis the flags name start kind, start value, end kind and end value: 0x01, 0x02, 0x10
    // and 0x20 horizontally, 0x04, 0x08, 0x40 and 0x80 vertically. So 0x13 asks for left kind,
    // left value and right kind, and 0xC4 for top kind, bottom kind and bottom value. The value of
    // the edge that takes the size's kind is left unasked.
    int32_t flags = 0;
    if (align == 2) {
        startKind = 2;
        startValue = 5000;
        flags = horizontal ? 0x13 : 0x4C;
    } else if (align == 3) {
        // The end edge at 0, the start from the size.
        startKind = 3;
        endKind = 1;
        flags = horizontal ? 0x31 : 0xC4;
    } else {
        flags = horizontal ? 0x13 : 0x4C;
    }
    GeometryRecord record;
    if (horizontal) {
        record.leftKind = startKind;
        record.leftValue = startValue;
        record.rightKind = endKind;
        record.rightValue = 0;
    } else {
        record.topKind = startKind;
        record.topValue = startValue;
        record.bottomKind = endKind;
        record.bottomValue = 0;
    }
    record.asked = flags;
    return record;
}

GeometryRecord FormerKindsRecord(int horizontal, int32_t startKind, int32_t endKind) {
    GeometryRecord record;
    if (horizontal) {
        record.leftKind = static_cast<uint16_t>(startKind);
        record.rightKind = static_cast<uint16_t>(endKind);
        // Just the two kind bits; the values in the record stay unasked, so the child's positions
        // are not overwritten with zeros.
        record.asked = 0x11;
    } else {
        record.topKind = static_cast<uint16_t>(startKind);
        record.bottomKind = static_cast<uint16_t>(endKind);
        record.asked = 0x44;
    }
    return record;
}

void VqFrameContainer::ApplyAlignment(VqItem* child, int horizontal, int32_t align) {
    Hint left, top, right, bottom;
    child->GetGeometryHints(left, top, right, bottom);
    const Hint& start = horizontal ? left : top;
    const Hint& end = horizontal ? right : bottom;
    // Must be read before the first RehintChild, because the alignment record gives one edge the
    // size's kind and a stretched child could no longer be recognised. For a child with both edges
    // of kind 1 and align 3, the first pass asks for kinds 3 and 1, and the second asks for 1 and
    // 1 again.
    const bool stretched = start.kind != Hint::kSize && end.kind != Hint::kSize;
    const int32_t formerStart = start.kind;
    const int32_t formerEnd = end.kind;
    RehintChild(child, AlignmentRecord(horizontal, align));
    if (stretched)
        RehintChild(child, FormerKindsRecord(horizontal, formerStart, formerEnd));
}

void VqFrameContainer::ApplyStretch(VqItem* child, int32_t stretches) {
    Hint left, top, right, bottom;
    child->GetGeometryHints(left, top, right, bottom);
    GeometryRecord record;
    // The four kind bits without any value bit, for both axes at once.
    record.asked = 0x55;
    if (stretches) {
        record.leftKind = record.topKind = record.rightKind = record.bottomKind = 1;
    } else {
        record.leftKind = static_cast<uint16_t>(left.kind);
        record.topKind = static_cast<uint16_t>(top.kind);
        record.rightKind = static_cast<uint16_t>(right.kind);
        record.bottomKind = static_cast<uint16_t>(bottom.kind);
        // Two edges of the same fixed kind would keep the child stretched, so the far edge changes
        // to the size's kind: left 1 and right 1 become 1 and 3. Mixed pairs keep their kinds.
        if (right.kind == left.kind && (left.kind == 1 || left.kind == 2))
            record.rightKind = 3;
        if (bottom.kind == top.kind && (top.kind == 1 || top.kind == 2))
            record.bottomKind = 3;
    }
    RehintChild(child, record);
}

// ---- Applying ----

void VqFrameContainer::ApplyStyle(const ContainerStyle& style) {
    // Only fields whose bit is in the mask are applied. The three marks collect what the changes
    // call for: layoutMark a redraw of the view, exclusionMark a message about the text flow,
    // sizeMark a new fit of the child. They are acted on once, at the end.
    const uint32_t mask = style.requestMask;
    bool layoutMark = false;
    bool exclusionMark = false;
    bool sizeMark = false;
    // Bounds, content and size are taken before anything changes: the end of the function compares
    // the new size with startSize and hands startContent to the child.
    VqRect startBounds;
    GetBounds(startBounds);
    VqRect startContent;
    GetContentRect(startBounds, startContent);
    VqPoint startSize;
    GetSize(startSize);
    ContainerStyle defaults;
    GetDefaultStyle(defaults);
    // A snapshot from before the changes; the check on the border sides needs the former kind,
    // which the kind step may already have overwritten in the attribute.
    ContainerStyle current;
    GetStyle(current);
    foDocument* document = GetFoDocument();
    VqItem* child = GetFirstChild();
    // Laying the frame out again redraws the view around every item of the document; the
    // style change redraws the whole view at its end anyway, so that redraw waits for it.
    DocumentLayoutBatch layout(this);

    auto* border = Find<VqBorderStyleAttribute>(*this);
    // The new attribute starts with the creation defaults, so a request for the thickness alone
    // gives a border whose other fields look as GetStyle reported them before.
    if (!border && (mask & ContainerStyle::kBorderFields)) {
        border = new VqBorderStyleAttribute(defaults.borderVariant, defaults.thickness,
                                            defaults.borderKind, defaults.lineCount,
                                            defaults.borderSides);
        SetAttribute(border);
    }
    if (border && (mask & ContainerStyle::kBorderKind)) {
        border->kind = style.borderKind;
        // One hex digit stands for each side, so 0x1111 is all four. Kinds other than 1 start with
        // the complete border.
        if (style.borderKind != 1)
            border->sides = 0x1111;
        // The tool built for the former kind must not draw the new one, so it is taken from the
        // container and deleted.
        delete TakeDrawTool();
        sizeMark = true;
    }
    if (border && (mask & ContainerStyle::kBorderSides)) {
        const uint16_t sides = style.borderSides;
        // None or all four sides are accepted for any kind; a partial set such as 0x0011 is also
        // accepted when the frame had kind 1 before this call. This step follows the kind step, so
        // requested sides replace the 0x1111 set there.
        const bool accepted = sides == 0x1111 || sides == 0 ||
                              ((mask & ContainerStyle::kBorderVariant) && style.borderKind == 1) ||
                              current.borderKind == 1;
        if (accepted) {
            border->sides = sides;
            sizeMark = true;
        }
    }
    if (border && (mask & ContainerStyle::kLineCount)) {
        // An unsigned compare: a negative count from a file is as wrong as a huge one.
        border->lineCount = static_cast<uint32_t>(style.lineCount) > ContainerStyle::kMaxLineCount
                                ? static_cast<int32_t>(ContainerStyle::kMaxLineCount)
                                : style.lineCount;
        sizeMark = true;
    }
    // The variant does not enter GetBorderWidth, so unlike its neighbours it leaves sizeMark
    // alone.
    if (border && (mask & ContainerStyle::kBorderVariant))
        border->variant = static_cast<uint16_t>(style.borderVariant);
    if (border && (mask & ContainerStyle::kThickness)) {
        border->thickness = style.thickness;
        sizeMark = true;
    }
    if (mask & ContainerStyle::kCaptionPosition) {
        // The attribute has to be stored before UpdateCaption runs, since that call makes the
        // caption match the stored position and deletes a caption the position drops.
        if (auto* caption = Find<VqCaptionPositionAttribute>(*this))
            caption->value = style.captionPosition;
        else
            SetAttribute(new VqCaptionPositionAttribute(style.captionPosition));
        layoutMark = true;
        UpdateCaption();
        if (document)
            document->NotifyExclusionItemChanged(this, 9, 0, nullptr);
    }
    if (mask & ContainerStyle::kExclusionRule) {
        if (auto* rule = Find<VqExclusionRuleAttribute>(*this))
            rule->value = style.exclusionRule;
        else
            SetAttribute(new VqExclusionRuleAttribute(style.exclusionRule));
        layoutMark = exclusionMark = true;
    }
    if (mask & ContainerStyle::kTextWrap) {
        if (auto* wrap = Find<VqTextWrapAttribute>(*this))
            wrap->value = style.textWrap;
        else
            SetAttribute(new VqTextWrapAttribute(style.textWrap));
        layoutMark = exclusionMark = sizeMark = true;
        if (document)
            document->NotifyExclusionItemChanged(this, 10, 0, nullptr);
    }
    if (mask & ContainerStyle::kKeepAspectRatio) {
        // A fresh attribute replaces the old one, so a formerly stored ratio goes back to (0, 0).
        // The child's own setting is switched off at the same time, leaving the frame in charge of
        // the proportions.
        SetAttribute(new VqKeepAspectRatioAttribute(style.keepAspectRatio, VqPoint(0, 0)));
        if (document && child)
            child->SetAttribute(new VqKeepAspectRatioAttribute(0, VqPoint(0, 0)));
    }
    child = GetFirstChild();
    if (child && document) {
        // Stretching comes last because ApplyStretch reads the hints the alignment steps leave. If
        // alignment gives a stretched child its kinds 1 and 1 back, a request not to stretch still
        // turns the far edge into kind 3.
        if (mask & ContainerStyle::kAlignH)
            ApplyAlignment(child, 1, style.alignH);
        if (mask & ContainerStyle::kAlignV)
            ApplyAlignment(child, 0, style.alignV);
        if (mask & ContainerStyle::kContentStretches)
            ApplyStretch(child, style.contentStretches);
    }
    if (mask & ContainerStyle::kInnerMargins) {
        // Inner margins narrow the content rectangle just as the border does, so the child has to
        // be fitted again.
        SetInnerMargins({style.innerMargins[0], style.innerMargins[1], style.innerMargins[2],
                         style.innerMargins[3]});
        sizeMark = true;
    }
    if (mask & ContainerStyle::kTextStandoff) {
        SetTextStandoff({style.textStandoff[0], style.textStandoff[1], style.textStandoff[2],
                         style.textStandoff[3]});
        layoutMark = exclusionMark = sizeMark = true;
    }
    // Colours set no mark: they change no geometry, and the Invalidate at the end repaints the
    // frame anyway.
    if (mask & ContainerStyle::kForeColor)
        StoreColorAttribute(*this, VqForeColorAttribute::kId, style.foreColor);
    if (mask & ContainerStyle::kBackColor)
        StoreColorAttribute(*this, VqBackColorAttribute::kId, style.backColor);
    if (mask & ContainerStyle::kFaceColor)
        StoreColorAttribute(*this, VqFaceColorAttribute::kId, style.faceColor);
    if (mask & ContainerStyle::kShadowColor)
        StoreColorAttribute(*this, VqShadowColorAttribute::kId, style.shadowColor);
    if (mask & ContainerStyle::kHighlightColor)
        StoreColorAttribute(*this, VqHighlightColorAttribute::kId, style.highlightColor);

    VqPoint size;
    GetSize(size);
    // Catches a size that changed as a side effect of the steps above although no field asked for
    // it.
    if (!(size == startSize) || sizeMark)
        layoutMark = true;
    if (sizeMark) {
        child = GetFirstChild();
        if (child) {
            VqPoint childSize;
            child->GetSize(childSize);
            // With a stored ratio of (0, 0) the child is asked for size (0, 0) instead of its
            // present size. Its own ratio is reset first, so the request is not bound to the old
            // proportions.
            auto* keep = Find<VqKeepAspectRatioAttribute>(*this);
            if (keep && keep->GetRatio() == VqPoint(0, 0))
                childSize = keep->GetRatio();
            child->ResetAspectRatio();
            child->RequestSize(childSize, 1, 0, &startContent);
        }
        GetSize(size);
        // The border or margins may have changed although the outer size did not, so the layout is
        // refreshed explicitly in that case.
        if (size == startSize)
            RefreshLayout(1);
    }
    if (layoutMark && document) {
        if (exclusionMark && GetWindow(0))
            document->NotifyExclusionItemChanged(this, 2, 0, nullptr);
        document->InvalidateView(1);
    }
    layout.Finish();
    Invalidate(0, nullptr);
    // There may be no tool at this point, for instance after the kind step deleted it.
    if (foContainerDrawTool* tool = GetDrawTool(0))
        tool->MarkDirty();
    // Only a frame that is itself in the selection reports its new style.
    if (document && document->GetSelection().Contains(this))
        document->SendStyleInfo(this, 0);
}

// ---- Requests ----

bool VqFrameContainer::HandleRequest(PropertyRequest& request) {
    // The container answers first, and its answer is kept for other request classes and for
    // requests without data.
    bool answered = foContainer::HandleRequest(request);
    if (request.requestClass != kRequestContainerStyle || !request.data)
        return answered;
    auto& block = *static_cast<ContainerStyle*>(request.data);
    const auto undoName = static_cast<int16_t>(request.undoName);
    // A set request does not touch the frame directly; it becomes a command that the document
    // executes under the request's undo name.
    if (!request.get) {
        VqDocument* document = GetDocument(1);
        VqItemCommands& commands = GetItemCommands();
        VqKitText* text = embeddedText_.Get();
        // Position 3 drops the caption, so text in it would be lost with it. An empty caption
        // needs no such care and takes the plain style change below.
        if ((block.requestMask & ContainerStyle::kCaptionPosition) && block.captionPosition == 3 &&
            text) {
            // Reports through extra that the request's context contains the caption that is about
            // to go.
            if (request.context && request.context->Contains(text))
                request.extra = 1;
            text->SelectAll(0);
            if (!text->IsEmpty()) {
                // Both commands go into one list, so they form a single undo step. The text
                // deletion comes first because it needs the caption, which the style change
                // removes. release gives the list up to the document.
                auto list = std::make_unique<VqCommandList>(undoName);
                list->AddCommand(commands.NewTextDeletionCommand(text, undoName));
                list->AddCommand(commands.NewFrameStyleChange(this, block, undoName));
                document->ExecuteCommand(list.release());
                return true;
            }
        }
        document->ExecuteCommand(commands.NewFrameStyleChange(this, block, undoName));
        return true;
    }
    ContainerStyle mine;
    GetStyle(mine);
    const uint32_t asked = block.requestMask;
    bool reported = false;
    // Handles one plain field: a bit that was not asked for leaves the block untouched and does
    // not count as reported.
    auto field = [&](uint32_t bit, auto& target, const auto& value) {
        if (asked & bit) {
            Agree(block, bit, target, value);
            reported = true;
        }
    };
    // Sides are compared one by one, so their result is kept in sideUniformity and their bit in
    // uniformMask is cleared from the first answer on.
    if (asked & ContainerStyle::kBorderSides) {
        if (!(block.answeredMask & ContainerStyle::kBorderSides)) {
            block.borderSides = mine.borderSides;
            block.answeredMask |= ContainerStyle::kBorderSides;
            block.sideUniformity = 0x1111;
            block.uniformMask &= ~ContainerStyle::kBorderSides;
        } else {
            // A block with 0x1111 and a frame with 0x1011 differ in 0x0100, which takes that
            // side's digit out of sideUniformity and leaves 0x1011.
            const uint16_t differ = block.borderSides ^ mine.borderSides;
            // The cast back to 16 bits ends the loop: after 0xF000 the shifted mask becomes 0.
            for (uint16_t nibble = 0x000F; nibble; nibble = static_cast<uint16_t>(nibble << 4)) {
                if (differ & nibble)
                    block.sideUniformity &= static_cast<uint16_t>(~nibble);
            }
        }
        reported = true;
    }
    field(ContainerStyle::kBorderKind, block.borderKind, mine.borderKind);
    field(ContainerStyle::kBackColor, block.backColor, mine.backColor);
    field(ContainerStyle::kContentStretches, block.contentStretches, mine.contentStretches);
    field(ContainerStyle::kCaptionPosition, block.captionPosition, mine.captionPosition);
    field(ContainerStyle::kKeepAspectRatio, block.keepAspectRatio, mine.keepAspectRatio);
    if (asked & ContainerStyle::kInnerMargins) {
        AgreeQuad(block, ContainerStyle::kInnerMargins, block.innerMargins, mine.innerMargins);
        reported = true;
    }
    field(ContainerStyle::kTextWrap, block.textWrap, mine.textWrap);
    if (asked & ContainerStyle::kTextStandoff) {
        AgreeQuad(block, ContainerStyle::kTextStandoff, block.textStandoff, mine.textStandoff);
        reported = true;
    }
    field(ContainerStyle::kExclusionRule, block.exclusionRule, mine.exclusionRule);
    field(ContainerStyle::kAlignH, block.alignH, mine.alignH);
    field(ContainerStyle::kAlignV, block.alignV, mine.alignV);
    field(ContainerStyle::kLineCount, block.lineCount, mine.lineCount);
    field(ContainerStyle::kBorderVariant, block.borderVariant, mine.borderVariant);
    field(ContainerStyle::kThickness, block.thickness, mine.thickness);
    field(ContainerStyle::kForeColor, block.foreColor, mine.foreColor);
    field(ContainerStyle::kShadowColor, block.shadowColor, mine.shadowColor);
    field(ContainerStyle::kHighlightColor, block.highlightColor, mine.highlightColor);
    field(ContainerStyle::kFaceColor, block.faceColor, mine.faceColor);
    // True when the container had already answered or at least one asked field was merged here,
    // whether or not the values agreed.
    return answered || reported;
}
