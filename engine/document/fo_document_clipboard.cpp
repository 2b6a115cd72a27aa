// The engine document's paste, copy, cut and delete of the selection, and the data it hands to
// a drag. Every change is built as commands in a list held by its owner until the document runs
// it, so a failure on the way leaves the document as it was.
#include "fo_document.h"

#include "fo_command_support.h"
#include "fo_container.h"
#include "vq_class_info.h"
#include "vq_clipboard.h"
#include "vq_clipboard_header_item.h"
#include "vq_clipboard_routines.h"
#include "vq_command_list.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_commands.h"
#include "vq_item_edit_commands.h"
#include "vq_item_factory.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_text.h"
#include "vq_text_commands.h"
#include "vq_wait_cursor_user.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {
constexpr int16_t kUndoPaste = 5;
constexpr int16_t kUndoCut = 3;
constexpr int16_t kUndoFrameDelete = 14;
constexpr uint16_t kArchivedItemsFormat = 2;
constexpr int32_t kCascade = 16;

// Owns the items of a list (and the list) until they are handed over one by one.
struct OwnedItems {
    std::unique_ptr<VqItemList> list;
    ~OwnedItems() {
        if (list)
            list->DeleteAllItems();
    }
};

// Appends the command, which the list owns from then on; a failed append deletes it.
void Append(VqCommandList& list, VqCommand* made) {
    std::unique_ptr<VqCommand> command(made);
    list.AddCommand(command.release());
}

// Adopt commands take over their item only once made.
void AppendAdopt(VqCommandList& list, VqItem* parent, std::unique_ptr<VqItem>& item) {
    std::unique_ptr<VqCommand> command(new VqAdoptItemCommand(parent, item.get(), kUndoPaste));
    item.release();
    list.AddCommand(command.release());
}

// The selected items in selection order while each one's parent is the document (or, with
// separators, while it is a separator); the first other one ends the walk.
VqItemList TakeSelectedItems(foDocument& document, bool separators) {
    VqItemList taken;
    const VqItemList selected = document.GetSelection().GetItems();
    VqItemListIterator it(&selected);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        const bool child = item->GetParent(0) == &document;
        if (!child && !(separators && dynamic_cast<VqSeparator*>(item)))
            break;
        taken.AddTail(item);
    }
    return taken;
}

// A clipboard text item: the class of the import filters, recognised by its class identifier
// so that programs without those filters still link the document.
VqText* AsClipboardText(VqItem* item) {
    if (item->GetClassInfo().Id() != VqText::kClassId)
        return nullptr;
    return static_cast<VqText*>(item);
}

int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
} // namespace

int foDocument::Paste() {
    const VqWaitCursorUser wait;
    VqEngineServices& services = GetEngineServices();
    services.SetPrivateClipboardText(0);
    VqClipboard* clipboard = nullptr;
    try {
        clipboard = &services.GetClipboard();
    } catch (const VqNullObject&) {
        throw VqErrorException(-1);
    }

    OwnedItems contents{std::unique_ptr<VqItemList>(clipboard->GetContents())};
    if (!contents.list)
        return 0;
    if (contents.list->IsEmpty())
        throw VqClipboardException(11);
    const bool privateFormat = clipboard->IsFormatAvailable(clipboard->GetPrivateFormat());
    if (privateFormat) {
        // The engine's own list starts with its header.
        std::unique_ptr<VqItem> header(contents.list->GetHead());
        contents.list->Remove(header.get());
    }
    if (contents.list->IsEmpty())
        return 0;

    // Centred in the view, which is no larger than the document in a direction it does not
    // grow; the vertical scroll position counts, the horizontal one does not.
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    GetViewSize(viewWidth, viewHeight);
    VqPoint documentSize;
    GetSize(documentSize);
    if (!GrowsHorizontally())
        viewWidth = std::min(viewWidth, documentSize.x);
    if (!GrowsVertically())
        viewHeight = std::min(viewHeight, documentSize.y);
    VqRect first;
    contents.list->GetHead()->GetBounds(first);
    const int64_t width = static_cast<int64_t>(first.right) - first.left;
    const int64_t height = static_cast<int64_t>(first.bottom) - first.top;
    const VqWindow* window = GetWindow(0);
    const int64_t scrollY = window ? window->GetOrigin().y : 0;
    int64_t x = viewWidth / 2 + (-width) / 2;
    if (x + width > viewWidth)
        x = viewWidth - width;
    int64_t y = viewHeight / 2 + scrollY + (-height) / 2;
    if (y + height > viewHeight)
        y = viewHeight - height;
    x = std::max<int64_t>(x, 0);
    y = std::max<int64_t>(y, 0);

    VqKitText* active = GetActiveText();
    auto list = std::make_unique<PgCommandList>(kUndoPaste);
    while (!contents.list->IsEmpty()) {
        std::unique_ptr<VqItem> item(contents.list->GetHead());
        contents.list->Remove(item.get());
        if (VqText* text = AsClipboardText(item.get())) {
            if (!active)
                continue;
            const int32_t kind = text->GetContentKind();
            const int32_t index = kind == VqText::kPlainAndRtf ? 1 : 0;
            const int32_t plain = kind == VqText::kRtf || kind == VqText::kPlainAndRtf ? 0 : 1;
            VqStream* stream = text->GetStream(index, 0);
            if (!stream)
                continue;
            Append(*list,
                   GetTextCommands().NewTextPasteCommand(active, *stream, plain, kUndoPaste));
            continue;
        }
        const VqPoint at{Clamp32(x), Clamp32(y)};
        VqItemFactory& factory = GetItemFactory();
        factory.resolutionX = GetResolutionX();
        factory.resolutionY = GetResolutionY();
        // The factory takes the item over whatever it answers.
        std::unique_ptr<VqItem> adopted(factory.AdoptItem(item.release()));
        if (adopted && privateFormat) {
            if (dynamic_cast<VqSeparator*>(adopted.get())) {
                // A separator belongs to a text: the one being edited, unless that lies in a
                // container, else the main text.
                VqKitText* target = active;
                if (!target || target->IsContainerText() ||
                    dynamic_cast<foContainer*>(target->GetParent(0)))
                    target = GetMainText();
                if (target) {
                    adopted->SetLocation(target == GetMainText() ? at : VqPoint{0, 0}, 1, 1);
                    AppendAdopt(*list, target, adopted);
                }
            } else {
                adopted->SetLocation(at, 1, 1);
                AppendAdopt(*list, this, adopted);
            }
        } else if (adopted) {
            VqItem* placed = adopted.get();
            AppendAdopt(*list, this, adopted);
            PlaceNewItem(placed, list.get(), &at);
        }
        x += kCascade;
        y += kCascade;
    }
    if (list->GetCount() == 0)
        return 0;
    // Each adoption would lay the whole document out again; the paste lays it out once.
    DocumentLayoutBatch layout(this);
    ExecuteCommand(list.release());
    layout.Finish();
    return 1;
}

int foDocument::CopyToClipboard(int32_t keep) {
    const VqWaitCursorUser wait;
    VqEngineServices& services = GetEngineServices();
    if (VqKitText* text = GetActiveText()) {
        KitRef scrap = 0;
        if (!text->CopySelection(0, &scrap))
            return 0;
        services.SetPrivateClipboardText(scrap);
        if (!keep)
            ExecuteCommand(GetItemCommands().NewTextDeletionCommand(text, kUndoCut));
        return 1;
    }
    if (GetSelection().GetCount() == 0)
        return 0;
    std::unique_ptr<VqItem> header(services.NewClipboardHeaderItem(0));
    VqItemList items = TakeSelectedItems(*this, true);
    if (items.IsEmpty())
        return 0;
    items.AddHead(header.get());
    services.GetClipboard().PutItems(items);
    services.SetPrivateClipboardText(0);
    if (!keep)
        ClearSelection();
    return 1;
}

void foDocument::ClearSelection() {
    const VqItemList selected = GetSelection().GetItems();
    VqItem* first = selected.GetHead();
    // Frames only: a separator is a container too, but it belongs to its text and goes with
    // the text's characters.
    if (!first || !dynamic_cast<foContainer*>(first) || dynamic_cast<VqSeparator*>(first))
        return;
    VqItem* parent = first->GetParent(0);
    if (!parent)
        return;
    ExecuteCommand(GetItemCommands().NewFrameDeleteCommand(parent, selected, kUndoFrameDelete));
    InvalidateView(1);
}

VqTList<uint16_t>* foDocument::GetDataFormats() {
    if (TakeSelectedItems(*this, false).IsEmpty())
        return nullptr;
    auto formats = std::make_unique<VqTList<uint16_t>>(10);
    auto code = std::make_unique<uint16_t>(kArchivedItemsFormat);
    formats->Append(code.get());
    code.release();
    return formats.release();
}

VqStream* foDocument::GetDataStream(uint16_t format) {
    if (format != kArchivedItemsFormat || GetSelection().GetCount() == 0)
        return nullptr;
    const VqItemList taken = TakeSelectedItems(*this, false);
    if (taken.IsEmpty())
        return nullptr;
    // The clones and the header go once the stream holds their archived copies.
    OwnedItems copies{std::make_unique<VqItemList>()};
    VqItemListIterator it(&taken);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        std::unique_ptr<VqObject> clone(item->Clone());
        auto* copy = dynamic_cast<VqItem*>(clone.get());
        if (!copy)
            throw VqNullObject();
        copies.list->AddTail(copy);
        clone.release();
    }
    auto header = std::make_unique<VqClipboardHeaderItem>(0);
    copies.list->AddHead(header.get());
    header.release();
    SetContainerGeometryFromBounds(*copies.list);
    return SerializeSelectedItems(*copies.list);
}
