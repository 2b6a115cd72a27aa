// VqSeparator: line geometry, style, colours, drawing, clipboard, requests and its own archive
// fields.
#include "vq_separator.h"

#include "fo_document.h"
#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_container_draw_tool.h"
#include "vq_document_defaults.h"
#include "vq_dword_array.h"
#include "vq_engine_services.h"
#include "vq_item_commands.h"
#include "vq_layout_attributes.h"
#include "vq_property_request.h"
#include "vq_selection.h"
#include "vq_units.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {
constexpr uint32_t kNewCreationDefaults = 1281;
// Undo name for the style changes started by SetColor and by creation defaults; a property request
// brings its own.
constexpr int16_t kUndoSeparatorStyle = 31;
constexpr int32_t kHandleSize = 8;

// Bits of the flag word in the archive, which tells the loader what follows. They are stored, so
// changing a value would make existing archives read wrongly.
enum SeparatorFlag : uint32_t {
    kFacePayload = 0x20,
    kShadowPayload = 0x40,
    kHighlightPayload = 0x80,
    kEqualStandoff = 0x100,
    kVerticalPosition = 0x200,
};

VqObject* CreateSeparator(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqSeparator();
}
const ClassInfo gSeparatorClass(ClassKey(VqSeparator::kClassId), CreateSeparator);

// The cast gives null when the attribute under that id has another class, so callers test the
// result.
template <class A> A* Find(const VqItem& item) {
    return dynamic_cast<A*>(item.FindAttribute(A::kId));
}

uint32_t ColorOr(const VqItem& item, int16_t id) {
    auto* color = dynamic_cast<VqColorAttribute*>(item.FindAttribute(id));
    return color ? color->GetColorRef() : NO_COLOR;
}

// Merges one item's value into a block shared by several items. The first answer stores its value
// and sets both bits; a later different one clears only the uniform bit. With thicknesses 20, 40
// and 20 the field stays 20, and the third item does not make it uniform again.
template <class V> void Agree(ContainerStyle& block, uint32_t bit, V& field, const V& value) {
    if (!(block.answeredMask & bit)) {
        field = value;
        block.answeredMask |= bit;
        block.uniformMask |= bit;
    } else if (!(field == value)) {
        block.uniformMask &= ~bit;
    }
}

// The attribute is held by a smart pointer while it is read, so an exception in Serialize does not
// leak it; after that the raw pointer goes to the item.
template <class A> void ReadColor(VqItem& item, VqArchive& archive) {
    auto color = std::make_unique<A>();
    color->Serialize(archive);
    item.SetAttribute(color.release());
}
} // namespace

VqSeparator::VqSeparator() {
    SetGeometryHints(VqGeometryHint(1, 0), VqGeometryHint(4, 0, 1), VqGeometryHint(1, 0),
                     VqGeometryHint(3, 0), 0, 0);
    SetAttribute(new VqTextWrapAttribute(2));
}

// The copy is given a new text wrap attribute of 2, just as a fresh separator is.
VqSeparator::VqSeparator(const VqSeparator& other) : foContainer(other) {
    SetAttribute(new VqTextWrapAttribute(2));
}

VqSeparator::~VqSeparator() {
    // This runs while the object is still a whole VqSeparator. An exception that escaped from here
    // would end the process.
    try {
        LeaveExclusions();
    } catch (...) {
        // A destructor never throws.
    }
}

VqObject* VqSeparator::Clone() const {
    return new VqSeparator(*this);
}

const ClassInfo& VqSeparator::GetClassInfo() const {
    return gSeparatorClass;
}

int VqSeparator::IsLineItem() {
    return 1;
}

int32_t VqSeparator::GetCumulativeScale() const {
    return kHandleSize;
}

int32_t VqSeparator::GetRequestMask(int32_t) {
    return kKindSeparator;
}

// ---- Line geometry ----

int32_t VqSeparator::LineHeight(const ContainerStyle& style) const {
    // The thickness is converted for both axes and the larger pixel count wins, with at least 1 so
    // that a very thin line keeps some height.
    const int32_t units = PointsToUnits(style.thickness);
    const int64_t t =
        std::max(std::max(UnitsToPixelsX(units), 1), std::max(UnitsToPixelsY(units), 1));
    // 64 bits hold the product below even for extreme thicknesses and counts; the clamp then
    // brings it into range.
    int64_t h = 0;
    switch (style.lineKind) {
    case 3:
    case 4:
        // Two strokes and 2 pixels more: t = 3 gives 8.
        h = 2 * t + 2;
        break;
    case 5:
    case 6:
        h = t + 4;
        break;
    case 7:
        h = t + 2;
        break;
    default:
        // Each line is t high and so is each gap between lines: t = 2 with 3 lines gives 2 * 5 =
        // 10. A count of 0 gives -t, which the clamp raises to 0.
        h = t * (2 * static_cast<int64_t>(style.lineCount) - 1);
        break;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(h, 0, kSizeLimit));
}

// Centres the line vertically across the full width of the bounds. With a height of 20 and a line
// of 10 the offset is 5. A line taller than the bounds starts at their top and reaches below them,
// which is how ApplyStyle notices that the item must grow. Kind 1 has no line and gives an empty
// rectangle.
void VqSeparator::GetLineRect(VqRect& out) {
    ContainerStyle style;
    GetStyle(style);
    if (style.lineKind == 1) {
        out = VqRect();
        return;
    }
    VqRect bounds;
    GetBounds(bounds);
    const int32_t h = LineHeight(style);
    const int32_t spare = bounds.Height() - h;
    const int32_t offset = spare > 0 ? spare / 2 : 0;
    out = VqRect(bounds.left, bounds.top + offset, bounds.right, bounds.top + offset + h);
}

void VqSeparator::GetContentRect(const VqRect& rect, VqRect& out) const {
    foContainer::GetContentRect(rect, out);
    ContainerStyle style;
    // GetStyle is not declared const, hence the cast; it fills the local block.
    const_cast<VqSeparator*>(this)->GetStyle(style);
    const int32_t quarter = LineHeight(style) / 4;
    out = VqRect(out.left + 1, out.top + quarter, out.right - 1, out.bottom - quarter);
}

// Grows by half the line height, while GetContentRect shrinks by a quarter: for a line of 10 that
// is 5 against 2. The two are therefore not inverses of each other.
void VqSeparator::GetOuterRect(const VqRect& rect, VqRect& out) const {
    ContainerStyle style;
    const_cast<VqSeparator*>(this)->GetStyle(style);
    const int32_t half = LineHeight(style) / 2;
    out = MapRect(VqRect(rect.left - 1, rect.top - half, rect.right + 1, rect.bottom + half));
}

// ---- Style ----

void VqSeparator::GetDefaultStyle(ContainerStyle& out) {
    // Without a window the handle stays null, and the services are asked for their defaults with
    // that.
    VqEngineServices& services = GetEngineServices();
    foDocumentDefaults* handle = nullptr;
    if (VqWindow* window = GetWindow(0))
        handle = services.HandleFromWindow(window->GetHandle(), 1);
    services.GetSeparatorCreationDefaults(handle, out);
}

// Builds the style in layers: creation defaults first, then the line attribute if there is one.
// Alignment, standoff and colours are overwritten in any case, so a default colour never shows
// through: a missing colour attribute reads as NO_COLOR.
void VqSeparator::GetStyle(ContainerStyle& out) {
    GetDefaultStyle(out);
    if (auto* line = Find<VqLineStyleAttribute>(*this)) {
        out.borderVariant = line->variant;
        out.lineValueA = static_cast<int16_t>(line->valueA);
        out.lineValueB = static_cast<int16_t>(line->valueB);
        out.lineKind = static_cast<int16_t>(line->kind);
        out.thickness = line->thickness;
        out.lineCount = line->lineCount;
    }
    out.alignH = 2;
    out.alignV = 2;
    const Quad& standoff = GetTextStandoff();
    out.lineStandoff[0] = standoff.left;
    out.lineStandoff[1] = standoff.top;
    out.lineStandoff[2] = standoff.right;
    out.lineStandoff[3] = standoff.bottom;
    out.foreColor = ColorOr(*this, VqForeColorAttribute::kId);
    out.shadowColor = ColorOr(*this, VqShadowColorAttribute::kId);
    out.highlightColor = ColorOr(*this, VqHighlightColorAttribute::kId);
    out.faceColor = ColorOr(*this, VqFaceColorAttribute::kId);
}

// Applies just the fields named in requestMask. The stored values change first; size, repaint and
// notices come after, because they read the new values back through GetStyle and GetLineRect.
void VqSeparator::ApplyStyle(const ContainerStyle& style) {
    const uint32_t mask = style.requestMask;
    ContainerStyle defaults;
    GetDefaultStyle(defaults);
    auto* line = Find<VqLineStyleAttribute>(*this);
    // The first change to a line field creates the attribute from the creation defaults, so fields
    // outside the mask keep the values GetStyle reported before. From then on these fields no
    // longer follow the defaults.
    if (!line && (mask & ContainerStyle::kLineFields)) {
        line = new VqLineStyleAttribute(defaults.lineKind, defaults.borderVariant,
                                        defaults.thickness, defaults.lineCount, defaults.lineValueA,
                                        defaults.lineValueB, 100);
        SetAttribute(line);
    }
    if (line && (mask & ContainerStyle::kLineKind)) {
        line->kind = style.lineKind;
        // NewDrawTool picks the tool's class by line kind, so a tool made for the old kind cannot
        // be kept.
        delete TakeDrawTool();
    }
    // For example, -1 compares as 4294967295 and is stored as kMaxLineCount.
    if (line && (mask & ContainerStyle::kLineCount)) {
        // An unsigned compare: a negative count is as wrong as a huge one.
        line->lineCount = static_cast<uint32_t>(style.lineCount) > ContainerStyle::kMaxLineCount
                              ? static_cast<int32_t>(ContainerStyle::kMaxLineCount)
                              : style.lineCount;
    }
    if (line && (mask & ContainerStyle::kBorderVariant))
        line->variant = static_cast<int16_t>(style.borderVariant);
    if (line && (mask & ContainerStyle::kThickness))
        line->thickness = style.thickness;
    if (line && (mask & ContainerStyle::kLineValueB))
        line->valueB = style.lineValueB;
    if (line && (mask & ContainerStyle::kLineValueA))
        line->valueA = style.lineValueA;
    foDocument* document = GetFoDocument();
    if (mask & ContainerStyle::kLineStandoff) {
        SetTextStandoff({style.lineStandoff[0], style.lineStandoff[1], style.lineStandoff[2],
                         style.lineStandoff[3]});
        // The document is told after the standoff is stored, so anything it recomputes in answer
        // finds the new distances.
        if (document) {
            document->NotifyExclusionItemChanged(this, 2, 1, nullptr);
            document->InvalidateView(1);
        }
    }
    if (mask & ContainerStyle::kForeColor)
        StoreColorAttribute(*this, VqForeColorAttribute::kId, style.foreColor);
    if (mask & ContainerStyle::kShadowColor)
        StoreColorAttribute(*this, VqShadowColorAttribute::kId, style.shadowColor);
    if (mask & ContainerStyle::kHighlightColor)
        StoreColorAttribute(*this, VqHighlightColorAttribute::kId, style.highlightColor);
    if (mask & ContainerStyle::kFaceColor)
        StoreColorAttribute(*this, VqFaceColorAttribute::kId, style.faceColor);
    // The item grows when its line no longer fits but is not shrunk for a thinner one: at height
    // 6, three lines of 2 pixels need 10, so the height becomes 10. If it fits, a repaint is
    // enough.
    if (GetWindow(0)) {
        VqRect bounds;
        GetBounds(bounds);
        VqRect lineRect;
        GetLineRect(lineRect);
        if (bounds.Height() < lineRect.Height())
            SetSize(VqPoint(bounds.Width(), lineRect.Height()), 1, 1);
        else
            Invalidate(1, nullptr);
    }
    if (document && document->GetSelection().IsOnlySelected(this))
        document->SendStyleInfo(this, 0);
    // The tool is asked for here and not kept from earlier, since a change of kind has deleted the
    // old one.
    if (foContainerDrawTool* tool = GetDrawTool(0))
        tool->MarkDirty();
}

// ---- Colours ----

uint32_t VqSeparator::GetColor(int16_t index) {
    ContainerStyle style;
    GetStyle(style);
    switch (index) {
    case kBack:
        return NO_COLOR;
    case kHighlight:
        return style.highlightColor;
    case kShadow:
        return style.shadowColor;
    case kFace:
        return style.faceColor;
    // An index not listed above reads as the fore colour.
    default:
        return style.foreColor;
    }
}

void VqSeparator::SetColor(int16_t index, uint32_t color) {
    ContainerStyle style;
    GetStyle(style);
    // A separator has no back colour.
    if (!RequestStyleColor(style, index, color,
                           ContainerStyle::kForeColor | ContainerStyle::kHighlightColor |
                               ContainerStyle::kShadowColor | ContainerStyle::kFaceColor))
        return;
    // With a document the change runs as a command that carries the undo name; a separator outside
    // any document is changed directly.
    if (VqDocument* document = GetDocument(0))
        document->ExecuteCommand(
            GetItemCommands().NewSeparatorStyleChange(this, style, kUndoSeparatorStyle));
    else
        ApplyStyle(style);
}

// ---- Drawing ----

foContainerDrawTool* VqSeparator::NewDrawTool() {
    ContainerStyle style;
    GetStyle(style);
    int32_t toolClass = -1;
    switch (style.lineKind) {
    case 2:
        toolClass = foContainerDrawTool::kPlainSeparator;
        break;
    case 3:
    case 4:
        toolClass = foContainerDrawTool::kBevelSeparator;
        break;
    case 5:
    case 6:
    case 7:
        toolClass = foContainerDrawTool::kBarSeparator;
        break;
    // Kind 1 and unknown kinds have no tool, so callers must accept null. This also keeps the
    // initial -1 from reaching the services.
    default:
        return nullptr;
    }
    // Held until it is handed over: setting its level may raise.
    std::unique_ptr<foContainerDrawTool> tool(
        GetEngineServices().NewContainerDrawTool(this, toolClass));
    if (tool)
        tool->SetDrawLevel(GetDrawLevel());
    // Ownership passes to the caller.
    return tool.release();
}

void VqSeparator::DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) {
    // A separator that reaches below its parent's content is skipped whole instead of being drawn
    // in part. With a content bottom of 100, a bottom of 100 is drawn and 101 is not. Without a
    // parent there is no such limit.
    if (VqItem* parent = GetParent(0)) {
        VqRect parentBounds;
        parent->GetBounds(parentBounds);
        VqRect content;
        parent->GetContentRect(parentBounds, content);
        VqRect bounds;
        GetBounds(bounds);
        if (bounds.bottom > content.bottom)
            return;
    }
    foContainer::DrawFirstPass(window, record);
}

// ---- Notifications, clipboard ----

void VqSeparator::HandleNotification(VqItemEvent& event, int32_t kind) {
    // The base sees every event first; only the creation defaults message goes on from here.
    foContainer::HandleNotification(event, kind);
    if (event.message != kNewCreationDefaults)
        return;
    // For this message lParam carries a pointer to the creation record, of which only the
    // separator part is used.
    const auto* info = reinterpret_cast<const CreationInfo*>(event.lParam);
    if (!info)
        return;
    if (VqDocument* document = GetDocument(0))
        document->ExecuteCommand(
            GetItemCommands().NewSeparatorStyleChange(this, info->separator, kUndoSeparatorStyle));
    else
        ApplyStyle(info->separator);
}

int VqSeparator::RenderClipboardFormat(uint32_t) {
    return 0;
}

void VqSeparator::GetClipboardFormats(VqDWordArray& formats) {
    foContainer::GetClipboardFormats(formats);
    // The size is read again for the second value, so it lands behind the first.
    formats.PutAt(formats.GetSize(), 2);
    formats.PutAt(formats.GetSize(), 8);
}

// ---- Requests ----

bool VqSeparator::HandleRequest(PropertyRequest& request) {
    // The base runs first for every request, and its answer is what a read returns at the end.
    const bool answered = foContainer::HandleRequest(request);
    if (request.requestClass != kRequestContainerStyle || !request.data)
        return answered;
    auto& block = *static_cast<ContainerStyle*>(request.data);
    // A write becomes an undoable command with the requester's undo name and counts as answered,
    // whatever the base said.
    if (!request.get) {
        VqDocument* document = GetDocument(1);
        document->ExecuteCommand(GetItemCommands().NewSeparatorStyleChange(
            this, block, static_cast<int16_t>(request.undoName)));
        return true;
    }
    // A read may pass through several items with the same block, so values are merged through
    // Agree and not simply stored.
    ContainerStyle mine;
    GetStyle(mine);
    const uint32_t asked = block.requestMask;
    // Fields the requester did not ask for keep their value and their bits.
    auto field = [&](uint32_t bit, auto& target, const auto& value) {
        if (asked & bit)
            Agree(block, bit, target, value);
    };
    field(ContainerStyle::kLineKind, block.lineKind, mine.lineKind);
    field(ContainerStyle::kLineValueA, block.lineValueA, mine.lineValueA);
    field(ContainerStyle::kLineValueB, block.lineValueB, mine.lineValueB);
    field(ContainerStyle::kBorderVariant, block.borderVariant, mine.borderVariant);
    field(ContainerStyle::kThickness, block.thickness, mine.thickness);
    field(ContainerStyle::kLineCount, block.lineCount, mine.lineCount);
    field(ContainerStyle::kForeColor, block.foreColor, mine.foreColor);
    field(ContainerStyle::kShadowColor, block.shadowColor, mine.shadowColor);
    field(ContainerStyle::kHighlightColor, block.highlightColor, mine.highlightColor);
    field(ContainerStyle::kFaceColor, block.faceColor, mine.faceColor);
    field(ContainerStyle::kAlignH, block.alignH, mine.alignH);
    field(ContainerStyle::kAlignV, block.alignV, mine.alignV);
    // The standoff is a plain array, which Agree can neither assign nor compare by value, so the
    // same merge is written out here.
    if (asked & ContainerStyle::kLineStandoff) {
        const uint32_t bit = ContainerStyle::kLineStandoff;
        if (!(block.answeredMask & bit)) {
            std::copy(std::begin(mine.lineStandoff), std::end(mine.lineStandoff),
                      block.lineStandoff);
            block.answeredMask |= bit;
            block.uniformMask |= bit;
        } else if (!std::equal(std::begin(mine.lineStandoff), std::end(mine.lineStandoff),
                               block.lineStandoff)) {
            block.uniformMask &= ~bit;
        }
    }
    // The style fields do not count the separator as an answering item.
    return answered;
}

// ---- Archive ----

void VqSeparator::SerializeFields(VqArchive& archive, uint32_t version) {
    // Reads in the order the saving branch writes: base fields, flag word, face, shadow,
    // highlight, top, bottom, position. A change to one branch must be matched in the other, or
    // every later field is read from the wrong place.
    if (archive.IsLoading()) {
        foContainer::SerializeFields(archive, version);
        const auto flags = static_cast<uint32_t>(archive.ReadVarInt(0));
        if (flags & kFacePayload)
            ReadColor<VqFaceColorAttribute>(*this, archive);
        if (flags & kShadowPayload)
            ReadColor<VqShadowColorAttribute>(*this, archive);
        if (flags & kHighlightPayload)
            ReadColor<VqHighlightColorAttribute>(*this, archive);
        // Starts from the current standoff, because only top and bottom are read here; left and
        // right are kept.
        Quad standoff = GetTextStandoff();
        standoff.top = ReadLengthY(archive);
        // Equal distances are stored once, so the bottom must not be read when the flag is set.
        standoff.bottom = flags & kEqualStandoff ? standoff.top : ReadLengthY(archive);
        SetTextStandoff(standoff);
        if (flags & kVerticalPosition) {
            auto position = std::make_unique<VqVerticalPositionAttribute>(-1);
            position->SerializeWithItem(archive, *this);
            SetAttribute(position.release());
        }
        return;
    }
    ContainerStyle style;
    GetStyle(style);
    const int16_t kind = style.lineKind;
    {
        // The inner block ends the guard's life as soon as the base has written, before the
        // colours are looked up below. Its last argument is true only for kind 1.
        AttributeSetAside fore(*this, VqForeColorAttribute::kId, kind == 1);
        foContainer::SerializeFields(archive, version);
    }
    auto* face = Find<VqFaceColorAttribute>(*this);
    auto* shadow = Find<VqShadowColorAttribute>(*this);
    auto* highlight = Find<VqHighlightColorAttribute>(*this);
    auto* position = GetVerticalPosition();
    // Among kinds 1 to 7 this leaves 3 to 6, the ones whose shadow and highlight are written.
    const bool edged = kind != 1 && kind != 2 && kind != 7;
    const Quad& standoff = GetTextStandoff();
    uint32_t flags = 0;
    // A face colour of NO_COLOR is left out, since a missing attribute reads as NO_COLOR anyway.
    if (face && kind != 1 && face->GetColorRef() != NO_COLOR)
        flags |= kFacePayload;
    if (shadow && edged)
        flags |= kShadowPayload;
    if (highlight && edged)
        flags |= kHighlightPayload;
    if (standoff.top == standoff.bottom)
        flags |= kEqualStandoff;
    if (position)
        flags |= kVerticalPosition;
    // The flags go before the payloads they announce. A kind 2 separator with a face colour, equal
    // standoffs and no position writes 0x20 + 0x100 = 0x120.
    archive.WriteVarInt(static_cast<int32_t>(flags), 0);
    if (flags & kFacePayload)
        face->Serialize(archive);
    if (flags & kShadowPayload)
        shadow->Serialize(archive);
    if (flags & kHighlightPayload)
        highlight->Serialize(archive);
    WriteLengthY(archive, standoff.top);
    if (!(flags & kEqualStandoff))
        WriteLengthY(archive, standoff.bottom);
    // Tests the same pointer that set kVerticalPosition, so flag and payload agree.
    if (position)
        position->SerializeWithItem(archive, *this);
}
