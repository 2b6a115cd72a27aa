// Turning the selected characters of the main text into a new text frame, as one undo step:
// the characters (with their links) leave the main text and reappear in the frame's text.
#include "fo_document.h"

#include "hyperlink_info_holder.h"
#include "text_defaults_record.h"
#include "vq_command_list.h"
#include "vq_exception.h"
#include "vq_frame_container.h"
#include "vq_item_commands.h"
#include "vq_item_edit_commands.h"
#include "vq_item_factory.h"
#include "vq_selection.h"
#include "vq_text_commands.h"
#include "vq_text_hyper_link.h"

#include "pgkit.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr int16_t kUndoTextToFrame = 21;
constexpr int16_t kUndoCut = 3;
constexpr int16_t kUndoMovedText = 13;
constexpr int32_t kMinimumWidth = 120;
constexpr int32_t kMinimumHeight = 110;

void Append(VqCommandList& list, VqCommand* made) {
    std::unique_ptr<VqCommand> command(made);
    list.AddCommand(command.release());
}

// A link that moves with the text: its target and its range within the moved characters.
struct MovedLink {
    HyperlinkInfoHolder target;
    int32_t start;
    int32_t end;
};

// The frame's rectangle in the document: the measured line or range (page pixels of the text
// kit, which are window pixels without scrolling) moved into the document, kept m pixels off
// the top and left edges and at least the minimum frame size.
VqRect FrameRect(VqKitText& text, int32_t start, int32_t end, int32_t m, const VqWindow* window) {
    VqRect rect;
    if (start == end) {
        const int32_t size = text.GetTextSize();
        int32_t from = start;
        int32_t to = start + 1;
        if (to > size) {
            from = size > 0 ? size - 1 : 0;
            to = size;
        }
        const VqRect line = text.GetTextRect(from, to);
        rect = {m, line.top, m + kMinimumWidth, line.top + kMinimumHeight};
    } else {
        const VqRect range = text.GetTextRect(start, end);
        rect = {m, range.top, range.right - 2 * m, range.bottom};
    }
    if (window)
        rect = window->RectFromWindow(rect);
    if (rect.top < m) {
        rect.top += m;
        rect.bottom += m;
    }
    if (rect.left < m) {
        rect.left += m;
        rect.right += m;
    }
    if (rect.right - rect.left < kMinimumWidth)
        rect.right = rect.left + kMinimumWidth;
    if (rect.bottom - rect.top < kMinimumHeight)
        rect.bottom = rect.top + kMinimumHeight;
    return rect;
}
} // namespace

void foDocument::MoveSelectedTextToFrame() {
    VqKitText* active = GetActiveText();
    if (!active)
        return;
    const int32_t m = GetCumulativeScale();
    VqWindow* window = GetWindow(0);

    // The new text shares the main text's style references; the factory frames it.
    VqKitText* main = GetMainText();
    std::unique_ptr<VqKitText> made(window ? new VqKitText(0, *window) : new VqKitText());
    made->SetGeometryHintValues(1, 0, 0, 0, 0, 1, 0);
    if (main)
        made->sharedTextRecord = main->textRecord;
    VqKitText* text = made.get();
    VqItemFactory& factory = GetItemFactory();
    factory.resolutionX = GetResolutionX();
    factory.resolutionY = GetResolutionY();
    std::unique_ptr<VqItem> adopted(factory.AdoptItem(made.release()));
    auto* frame = dynamic_cast<VqFrameContainer*>(adopted.get());
    if (!frame)
        return;

    int32_t start = 0;
    int32_t end = 0;
    active->GetSelection(start, end);
    const VqRect rect = FrameRect(*active, start, end, m, window);

    auto list = std::make_unique<PgCommandList>(kUndoTextToFrame);
    std::vector<MovedLink> links;
    if (start != end) {
        VqTList<VqTextHyperLink> found(10);
        active->FindHyperlinksInRange(found, start, end);
        VqTListIterator<VqTextHyperLink> it(found);
        for (VqTextHyperLink* link = it.First(); link; link = it.Next()) {
            int32_t a = 0;
            int32_t b = 0;
            link->GetRange(a, b);
            // The part of the link that moves, counted from the first moved character.
            a = std::clamp(a, start, end) - start;
            b = std::clamp(b, start, end) - start;
            links.push_back({link->Info(), a, b});
            Append(*list, GetItemCommands().NewRemoveTextHyperlinkCommand(link));
        }
        Append(*list, GetItemCommands().NewTextDeletionCommand(active, kUndoCut));
    }
    {
        std::unique_ptr<VqCommand> adopt(new VqAdoptItemCommand(this, frame, kUndoTextToFrame));
        adopted.release();
        list->AddCommand(adopt.release());
    }
    KitRef scrap = 0;
    if (start != end) {
        const select_pair range{start, end};
        scrap = pgCopy(active->GetKitObject(), &range);
    }
    if (scrap) {
        Append(*list, GetTextCommands().NewTextPasteCommand(text, scrap, kUndoMovedText));
        for (const MovedLink& link : links) {
            if (link.start < link.end)
                Append(*list, GetTextCommands().NewCreateAndInsertTextHyperlinkInRange(
                                  text, link.target.Peek(), link.start, link.end));
        }
    }

    // The adopt command holds the frame from here; its reference tells whether it lived on.
    VqItem::VqItemRef frameRef(frame);
    VqItem::VqItemRef textRef(text);
    ExecuteCommand(list.release());
    frame = dynamic_cast<VqFrameContainer*>(frameRef.Get());
    text = dynamic_cast<VqKitText*>(textRef.Get());
    if (!frame || !text || frame->GetParent(0) != this)
        return;
    frame->SetBounds(rect, 1, 1);
    if (!scrap && text->GetKitObject()) {
        TextDefaultsRecord defaults{};
        text->GetDefaultTextInfo(defaults);
        text->ApplyTextInfo(defaults);
    }
    text->AutoGrow(1, 1, 1);
    if (VqKitText* current = GetMainText())
        current->UpdateScrollRanges(1);
    GetSelection().Select(frame, 0);
    InvalidateView(1);
}
