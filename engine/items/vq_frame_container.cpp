// VqFrameContainer: class, caption ownership, child texts, colours, drawing, events,
// notifications and the tree and window passes.
#include "vq_frame_container.h"

#include "fo_document.h"
#include "vq_class_info.h"
#include "vq_command.h"
#include "vq_container_attributes.h"
#include "vq_container_draw_tool.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_commands.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_property_request.h"
#include "vq_selection.h"

#include <memory>

namespace {
constexpr uint32_t kLeftButtonDown = 0x0201;
constexpr uint32_t kLeftButtonDoubleClick = 0x0203;
constexpr uint32_t kNewCreationDefaults = 1281;
constexpr int16_t kUndoFrameStyle = 16;

// The nothrow form gives null when memory runs out instead of throwing.
VqObject* CreateFrame(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqFrameContainer();
}
const ClassInfo gFrameClass(ClassKey(VqFrameContainer::kClassId), CreateFrame);
} // namespace

VqFrameContainer::VqFrameContainer() = default;

// The copy gets a caption of its own, because each frame deletes its caption in its destructor.
// SetText is not used, so the new text has no parent or window yet; OnAttachedToParent catches up
// once the frame is placed.
VqFrameContainer::VqFrameContainer(const VqFrameContainer& other) : foContainer(other) {
    VqKitText* source = other.embeddedText_.Get();
    if (!source)
        return;
    std::unique_ptr<VqKitText> copy(dynamic_cast<VqKitText*>(source->Clone()));
    if (!copy)
        return;
    // The shared record comes from the host text found for the new frame, not from the source's
    // caption.
    if (VqKitText* host = FindHostText())
        copy->sharedTextRecord = host->textRecord;
    copy->isContainerText = 1;
    copy->ownerContainer = this;
    copy->SetHolder(this);
    embeddedText_.Set(copy.release());
}

// A pending reference is dropped first, so that the text deleted at the end is one this frame
// really owns.
VqFrameContainer::~VqFrameContainer() {
    DropPendingCaption();
    VqKitText* text = embeddedText_.Get();
    try {
        DeleteChildren();
        if (text && text->IsAttached())
            text->DisposeTextObject();
        LeaveExclusions();
    } catch (...) {
        // A destructor never throws.
    }
    // Standing outside the try block, the delete runs even if the cleanup threw. The reference is
    // emptied first, so nothing can reach the dying text through this frame.
    embeddedText_.Set(nullptr);
    delete text;
}

VqObject* VqFrameContainer::Clone() const {
    return new VqFrameContainer(*this);
}

const ClassInfo& VqFrameContainer::GetClassInfo() const {
    return gFrameClass;
}

// A missing attribute counts as 3, the value that UpdateCaption and HasCaption treat as no
// caption.
int32_t VqFrameContainer::GetCaptionPosition() const {
    auto* position =
        dynamic_cast<VqCaptionPositionAttribute*>(FindAttribute(VqCaptionPositionAttribute::kId));
    return position ? position->value : 3;
}

// ---- Caption ----

void VqFrameContainer::DropPendingCaption() {
    // What a read named is not this frame's until AdoptLoadedText has checked it: a damaged
    // archive may name any object there, or one that the read frees first.
    if (!captionPending_)
        return;
    captionPending_ = false;
    embeddedText_.Set(nullptr);
}

// Takes ownership of the text; null just removes the current caption. Passing the caption already
// held is allowed and only attaches it again, as UpdateCaption does for an unattached one.
void VqFrameContainer::SetText(VqKitText* text) {
    // Owns the new text until the frame's reference takes over, so it is freed if detaching the
    // old caption throws.
    std::unique_ptr<VqKitText> taken(text);
    DropPendingCaption();
    VqKitText* current = embeddedText_.Get();
    if (current && current != text)
        delete DetachText();
    if (!text)
        return;
    embeddedText_.Set(taken.release());
    text->SetHolder(this);
    // The caption's parent is the frame's own parent, not the frame; the link back to the frame
    // runs through the holder and ownerContainer.
    text->SetParent(GetParent(0));
    text->isContainerText = 1;
    text->ownerContainer = this;
    if (VqWindow* window = GetWindow(0))
        text->AttachToWindow(*window);
    // The caption is laid out before it grows, so that growing starts from its place at the frame.
    LayoutText(0);
    text->OnAttachedToParent();
    text->SetAutoGrow(1);
    text->AutoGrow();
}

// Hands ownership to the caller, who must delete the text or place it elsewhere. Gives null when
// there is no caption or only a pending reference, which is cleared without deleting anything.
VqKitText* VqFrameContainer::DetachText() {
    DropPendingCaption();
    VqKitText* text = embeddedText_.Get();
    if (!text)
        return nullptr;
    // The area is invalidated while the text is still attached; once its text object is disposed
    // of and the window is gone, the old spot could not be repainted from here.
    if (text->IsAttached())
        text->Invalidate(0, nullptr);
    // The document is told before the parent link is cut further down, while the text can still
    // find it.
    if (text->GetDocument(0))
        text->OnDetachedFromDocument();
    text->OnDetachedFromParent();
    if (text->IsAttached())
        text->DisposeTextObject();
    text->DetachFromWindow();
    text->SetParent(nullptr);
    text->ownerContainer = nullptr;
    // Clearing the holder lets another frame adopt the text: AdoptLoadedText refuses one that is
    // held elsewhere.
    text->SetHolder(nullptr);
    embeddedText_.Set(nullptr);
    return text;
}

// Brings the caption text into line with the position attribute: position 3 removes it, any other
// value creates, attaches or regrows it. Without a document nothing happens, and
// OnAttachedToParent tries again when the frame gets a parent.
void VqFrameContainer::UpdateCaption(bool read) {
    foDocument* document = GetFoDocument();
    if (!document)
        return;
    const int32_t position = GetCaptionPosition();
    if (position == 3) {
        if (VqKitText* text = embeddedText_.Get()) {
            // The selection moves to the frame before the text is detached, so it does not go on
            // pointing at a text that is about to be deleted.
            VqSelection& selection = document->GetSelection();
            if (document->HasFlag(foDocument::kInteractive) && selection.Contains(text))
                selection.Select(this, 0);
            VqKitText* dropped = DetachText();
            if (!read)
                delete dropped;
        }
        LayoutText(0);
        return;
    }
    // Position 1 gives direction 2; positions 0 and 2 both give 1.
    const int32_t direction = position == 1 ? 2 : 1;
    VqKitText* text = embeddedText_.Get();
    const bool hadText = text != nullptr;
    if (text) {
        text->growDirection = direction;
        text->SetAutoGrow(1);
        if (text->IsAttached()) {
            text->AutoGrow();
            text->Invalidate(0, nullptr);
        } else {
            SetText(text);
        }
    } else {
        std::unique_ptr<VqKitText> made(VqKitText::NewCaptionText());
        // The direction has to be set before SetText, which already grows the text.
        made->growDirection = direction;
        SetText(made.release());
        text = embeddedText_.Get();
    }
    if (!text)
        return;
    VqPoint size;
    text->GetSize(size);
    // A height below 1 is repaired for any caption, but a merely low one is raised only when the
    // text was just created, so an existing small caption keeps its size.
    if (size.y < 1 || (!hadText && size.y < kNewCaptionHeight)) {
        text->SetSize(VqPoint(size.x, kNewCaptionHeight), 0, 0);
        TextDefaultsRecord info;
        // The default text info is fetched before the content is emptied and applied again
        // afterwards.
        text->GetDefaultTextInfo(info);
        text->SetText("", 0);
        text->ApplyTextInfo(info);
    }
    LayoutText(0);
    text->AutoGrow();
    // Every run that leaves a caption in place also ends with that caption selected.
    document->GetSelection().Select(text, 0);
    if (text->GetPaintWindow(0))
        text->Invalidate(0, nullptr);
}

// In a document that is not interactive, the position alone decides, so the answer can be 1 while
// no text exists; callers therefore check embeddedText_ as well. Otherwise the text must exist and
// be attached.
int VqFrameContainer::HasCaption() {
    if (GetCaptionPosition() == 3)
        return 0;
    foDocument* document = GetFoDocument();
    if (document && !document->HasFlag(foDocument::kInteractive))
        return 1;
    VqKitText* text = embeddedText_.Get();
    return text && text->IsAttached() ? 1 : 0;
}

// ---- Child texts ----

VqTList<VqKitText>* VqFrameContainer::GetChildTexts() {
    // The caller owns the returned list. The caption is appended last, after the texts the base
    // found, and the base must supply a list even if it is empty.
    std::unique_ptr<VqTList<VqKitText>> texts(foContainer::GetChildTexts());
    if (HasCaption()) {
        if (VqKitText* text = embeddedText_.Get())
            texts->Append(text);
    }
    return texts.release();
}

VqItemList* VqFrameContainer::CopyChildList() const {
    std::unique_ptr<VqItemList> list(foContainer::CopyChildList());
    auto* self = const_cast<VqFrameContainer*>(this);
    VqKitText* text = embeddedText_.Get();
    if (text && self->HasCaption()) {
        // Here the base may give no list at all; one is made only if there is a caption to put
        // into it, so a frame with neither still answers null.
        if (!list)
            list = std::make_unique<VqItemList>();
        list->AddTail(text);
    }
    return list.release();
}

void VqFrameContainer::SyncTextAreas() {
    if (auto* first = dynamic_cast<VqKitText*>(GetFirstChild()))
        first->SyncAreaBounds();
    VqKitText* text = embeddedText_.Get();
    if (text && text->IsAttached())
        text->SyncAreaBounds();
}

namespace {
// Goes through GetChildTexts, so the caption is included whenever HasCaption says so. The
// temporary list is freed even if apply throws.
template <class F> void ForEachText(VqFrameContainer& frame, F apply) {
    std::unique_ptr<VqTList<VqKitText>> texts(frame.GetChildTexts());
    VqTListIterator<VqKitText> it(*texts);
    for (VqKitText* text = it.First(); text; text = it.Next())
        apply(*text);
}
} // namespace

void VqFrameContainer::SetTextsPageColor(uint32_t color, int32_t redraw) {
    ForEachText(*this, [&](VqKitText& text) { text.SetPageColor(color, redraw); });
}

void VqFrameContainer::SetTextsInvisiblesVisibility(int32_t visible) {
    ForEachText(*this, [&](VqKitText& text) { text.SetInvisiblesVisibility(visible); });
}

void VqFrameContainer::SetTextsKitFlag40(int32_t on) {
    ForEachText(*this, [&](VqKitText& text) { text.SetTextKitFlag40(on); });
}

void VqFrameContainer::SetTextsScalingFactor(int32_t numerator, int32_t denominator) {
    ForEachText(*this, [&](VqKitText& text) { text.SetScalingFactor(numerator, denominator); });
}

void VqFrameContainer::UpdateExclusionRect() {
    LayoutText(0);
    if (VqKitText* text = embeddedText_.Get())
        text->AutoGrow();
}

// While the caption is selected the frame shows no feedback of its own, even where the base would.
int VqFrameContainer::ShowsSelectionFeedback() {
    if (!foContainer::ShowsSelectionFeedback())
        return 0;
    VqKitText* text = embeddedText_.Get();
    VqDocument* document = GetDocument(0);
    if (text && document && document->GetSelection().Contains(text))
        return 0;
    return 1;
}

// ---- Colours ----

uint32_t VqFrameContainer::GetColor(int16_t index) {
    // An index other than these five gives 0.
    ContainerStyle style;
    GetStyle(style);
    switch (index) {
    case kFore:
        return style.foreColor;
    case kBack:
        return style.backColor;
    case kHighlight:
        return style.highlightColor;
    case kShadow:
        return style.shadowColor;
    case kFace:
        return style.faceColor;
    default:
        return 0;
    }
}

// Starts from the complete current style and changes one colour in it, so the command carries the
// other values along unchanged. If RequestStyleColor refuses, neither the texts nor the frame are
// touched.
void VqFrameContainer::SetColor(int16_t index, uint32_t color) {
    ContainerStyle style;
    GetStyle(style);
    if (!RequestStyleColor(style, index, color,
                           ContainerStyle::kForeColor | ContainerStyle::kBackColor |
                               ContainerStyle::kHighlightColor | ContainerStyle::kShadowColor |
                               ContainerStyle::kFaceColor))
        return;
    foDocument* document = GetFoDocument();
    if (index == kBack) {
        // A frame without a back colour lets the document show through, so its texts get the
        // document's background as page colour. With no document, NO_COLOR itself is passed on.
        uint32_t page = color;
        if (color == NO_COLOR && document)
            page = document->GetBackgroundColor(0);
        SetTextsPageColor(page, 1);
    }
    VqDocument* owner = GetDocument(1);
    owner->ExecuteCommand(GetItemCommands().NewFrameStyleChange(this, style, kUndoFrameStyle));
}

// ---- Drawing ----

foContainerDrawTool* VqFrameContainer::NewDrawTool() {
    ContainerStyle style;
    GetStyle(style);
    // Border kinds outside 1 to 7 keep this class. Several kinds share a tool: 2 and 3 the bevel,
    // 4 to 6 the bar.
    int32_t toolClass = foContainerDrawTool::kSimpleContainer;
    switch (style.borderKind) {
    case 1:
        toolClass = foContainerDrawTool::kPlainFrame;
        break;
    case 2:
    case 3:
        toolClass = foContainerDrawTool::kBevelFrame;
        break;
    case 4:
    case 5:
    case 6:
        toolClass = foContainerDrawTool::kBarFrame;
        break;
    case 7:
        toolClass = foContainerDrawTool::kShadowFrame;
        break;
    default:
        break;
    }
    // Held until it is handed over: setting its level may raise.
    std::unique_ptr<foContainerDrawTool> tool(
        GetEngineServices().NewContainerDrawTool(this, toolClass));
    if (tool)
        tool->SetDrawLevel(GetDrawLevel());
    return tool.release();
}

void VqFrameContainer::DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) {
    foContainer::DrawFirstPass(window, record);
    // The caption is drawn after the frame's own pass. The position is checked as well, since a
    // text can still be held although the attribute already says 3.
    VqKitText* text = embeddedText_.Get();
    if (!text || !text->IsAttached() || GetCaptionPosition() == 3)
        return;
    if (record)
        text->DrawReversed(window, record);
    else
        text->Draw(window);
}

int VqFrameContainer::IsVisible(VqWindow& window) {
    VqRect paint;
    GetPaintBounds(paint);
    if (window.RectVisible(RectToWindow(paint, window)))
        return 1;
    // The caption may reach outside the frame's paint bounds, so it can be visible when the frame
    // itself is not.
    VqKitText* text = embeddedText_.Get();
    if (text && HasCaption()) {
        VqRect bounds;
        text->GetBounds(bounds);
        return window.RectVisible(text->RectToWindow(bounds, window));
    }
    return 0;
}

// A frame without a back colour covers nothing, so its region is empty. Otherwise the border is
// left out: bounds 0, 0, 200, 100 with a width of 3 give 3, 3, 197, 97 before conversion to the
// window.
void VqFrameContainer::GetBackgroundRegion(VqWindow& window, VqRegion& region) {
    if (GetColor(kBack) == NO_COLOR) {
        region.SetEmpty();
        return;
    }
    VqRect bounds;
    GetBounds(bounds);
    const int32_t width = GetBorderWidth(nullptr, 0, 1);
    const VqRect inside(bounds.left + width, bounds.top + width, bounds.right - width,
                        bounds.bottom - width);
    region.SetRect(RectToWindow(inside, window));
}

// ---- Hit testing and events ----

VqItem* VqFrameContainer::HitTest(const VqPoint& point) {
    if (VqItem* hit = foContainer::HitTest(point))
        return hit;
    // The base knows nothing of the caption, so it is tried once the base has found no hit. The
    // point is in window coordinates and is converted for the containment test only.
    VqKitText* text = embeddedText_.Get();
    if (!text || !text->IsAttached())
        return nullptr;
    VqWindow* window = text->GetPaintWindow(0);
    if (window && text->ContainsPoint(text->PointFromWindow(point, *window)))
        return text->HitTest(point);
    return nullptr;
}

VqItem* VqFrameContainer::FindItemAtWindowPoint(VqWindow& window, const VqPoint& point) {
    // Texts are asked before the frame, so a point over both goes to the text; the frame answers
    // only where no text lies.
    std::unique_ptr<VqTList<VqKitText>> texts(GetChildTexts());
    VqTListIterator<VqKitText> it(*texts);
    for (VqKitText* text = it.First(); text; text = it.Next()) {
        if (text->ContainsPoint(text->PointFromWindow(point, window)))
            return text;
    }
    return ContainsPoint(PointFromWindow(point, window)) ? this : nullptr;
}

// A point is on the border if it lies within the frame's window rectangle widened by the handle
// size, but neither in the caption nor well inside a child. Space that no child covers therefore
// counts as border too.
int VqFrameContainer::IsOnBorder(const VqPoint& point) {
    VqWindow* window = GetPaintWindow(0);
    if (!window)
        return 0;
    // The caption is ruled out first, because it may overlap the widened strip around the frame.
    VqKitText* text = embeddedText_.Get();
    if (text && text->IsAttached() && text->ContainsPoint(text->PointFromWindow(point, *window)))
        return 0;
    const int32_t handle = GetCumulativeScale();
    VqRect bounds;
    GetBounds(bounds);
    VqRect outer = RectToWindow(bounds, *window);
    outer = VqRect(outer.left - handle, outer.top - handle, outer.right + handle,
                   outer.bottom + handle);
    if (point.x < outer.left || point.x >= outer.right || point.y < outer.top ||
        point.y >= outer.bottom)
        return 0;
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        VqRect childBounds;
        child->GetBounds(childBounds);
        VqRect r = child->RectToWindow(childBounds, *window);
        // Children shrink by one more than the frame grows, leaving a strip to grab. With handle
        // 4, a frame from 100 to 300 reaches from 96 to 304, and a child from 103 to 297 blocks
        // only 108 to 292: x = 106 is still border, while 110 is not, given a y inside the child.
        const int32_t in = handle + 1;
        r = VqRect(r.left + in, r.top + in, r.right - in, r.bottom - in);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return 0;
    }
    return 1;
}

// Button presses in a document start the resize tracker instead of reaching the base, unless the
// frame is the only selected item and the press is on its border. Kind 0, other messages and
// frames without a document go to the base.
void VqFrameContainer::HandleEvent(VqItemEvent& event, int32_t kind) {
    const bool press = event.message == kLeftButtonDown || event.message == kLeftButtonDoubleClick;
    VqDocument* document = GetDocument(0);
    if (!press || kind == 0 || !document) {
        foContainer::HandleEvent(event, kind);
        return;
    }
    if (document->GetSelection().IsOnlySelected(this) && IsOnBorder(event.GetPoint())) {
        foContainer::HandleEvent(event, kind);
        return;
    }
    document->RunResizeTracker(event.window, event.GetPoint());
    // The press is finished here: the result is set and the base is not called.
    event.SetResult(0);
}

void VqFrameContainer::HandleNotification(VqItemEvent& event, int32_t kind) {
    foContainer::HandleNotification(event, kind);
    if (event.message == kEventSelectionChanged || event.message == kEventDeselecting) {
        Invalidate(1, nullptr);
        return;
    }
    if (event.message != kNewCreationDefaults)
        return;
    // For this message lParam carries the address of a CreationInfo record; null means there is
    // nothing to apply.
    const auto* info = reinterpret_cast<const CreationInfo*>(event.lParam);
    if (!info)
        return;
    // The first child decides: a frame around a text takes the text-frame defaults, any other the
    // plain frame defaults.
    const ContainerStyle& block =
        dynamic_cast<VqKitText*>(GetFirstChild()) ? info->textFrame : info->frame;
    // Within a document the style change runs as a command; a frame outside one has nobody to
    // execute it and changes its style directly.
    if (VqDocument* document = GetDocument(0))
        document->ExecuteCommand(
            GetItemCommands().NewFrameStyleChange(this, block, kUndoFrameStyle));
    else
        ApplyStyle(block);
    VqKitText* text = embeddedText_.Get();
    if (text && text->IsAttached()) {
        text->ApplyTextInfoToAll(info->documentText);
        // Passed on to the caption's children only when the notification travels downwards.
        if (kind == kRouteNotifyDown)
            text->NotifyChildren(event, 1);
    }
}

void VqFrameContainer::EndRequest(PropertyRequest& request) {
    VqKitText* text = embeddedText_.Get();
    if (text && text->IsAttached())
        text->BroadcastPropertyRequest(request);
}

void VqFrameContainer::OnBecomePrimary() {
    foContainer::OnBecomePrimary();
    Invalidate(1, nullptr);
}

void VqFrameContainer::OnLosePrimary() {
    foContainer::OnLosePrimary();
    Invalidate(1, nullptr);
}

// ---- Data transfer ----

VqTList<uint16_t>* VqFrameContainer::GetDataFormats() {
    // The frame offers what its first child offers, with format 2 put in front; with no child, or
    // a child that gives no list, 2 is the only entry.
    VqItem* first = GetFirstChild();
    std::unique_ptr<VqTList<uint16_t>> formats(first ? first->GetDataFormats() : nullptr);
    if (!formats)
        formats = std::make_unique<VqTList<uint16_t>>();
    auto code = std::make_unique<uint16_t>(2);
    formats->Prepend(code.get());
    // Released only after Prepend has returned, so a throwing Prepend does not leak the entry.
    code.release();
    return formats.release();
}

VqStream* VqFrameContainer::GetDataStream(uint16_t format) {
    VqItem* first = GetFirstChild();
    return first ? first->GetDataStream(format) : nullptr;
}

VqItemIterator* VqFrameContainer::NewDataItemIterator() {
    return new ChildIterator(this);
}

// ---- Tree and window ----

void VqFrameContainer::OnAttachedToParent() {
    OnLayoutChanged();
    if (GetParent(0))
        UpdateCaption();
    // UpdateCaption may have created or deleted the text, so the pointer is fetched only now. The
    // text object is rebuilt before it grows.
    if (VqKitText* text = embeddedText_.Get()) {
        text->RebuildTextObject();
        text->AutoGrow();
    }
    // Goes straight to VqItem, bypassing foContainer's version, so anything added there would not
    // run for frames.
    VqItem::OnAttachedToParent();
}

// The frame's area is invalidated first, while it is still in the tree. The caption is no child,
// so it has to be told separately.
void VqFrameContainer::OnDetachedFromParent() {
    Invalidate(0, nullptr);
    if (VqKitText* text = embeddedText_.Get())
        text->OnDetachedFromParent();
    foContainer::OnDetachedFromParent();
}

void VqFrameContainer::OnDetachedFromDocument() {
    // The caption leaves the document with its frame, so the selection never keeps it.
    if (VqKitText* text = embeddedText_.Get()) {
        if (text->GetDocument(0))
            text->OnDetachedFromDocument();
    }
    foContainer::OnDetachedFromDocument();
}

// The base does not reach the caption, so each window change is forwarded to it by hand, after the
// frame's own.
void VqFrameContainer::AttachToWindow(const VqWindow& window) {
    foContainer::AttachToWindow(window);
    if (VqKitText* text = embeddedText_.Get())
        text->AttachToWindow(window);
}

void VqFrameContainer::DetachFromWindow() {
    foContainer::DetachFromWindow();
    if (VqKitText* text = embeddedText_.Get())
        text->DetachFromWindow();
}

int32_t VqFrameContainer::GetRequestMask(int32_t) {
    return kKindFrame;
}
