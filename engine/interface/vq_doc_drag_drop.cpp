/*
 * Moves engine items and foreign data in and out of a document window. An incoming drop goes from
 * HandleReceive, which picks a flavor with FavoriteFlavorIterator, to ReceiveFlavor, which wraps
 * the bytes in a memory stream. Archived items then pass through InsertItemsAtPoint as one command
 * list, while other types go to the document as an import property request. On the sending side
 * AddItemToDrag fills a table that HandleSend later searches by token, so the table must belong to
 * the drag that is running. HandOver sets the rectangle and the flag that HandleInput watches, and
 * must do so before the drag runs.
 */
#include "vq_doc_drag_drop.h"

#include "data_type_table.h"
#include "engine_codes.h"
#include "engine_input.h"
#include "fo_command_support.h"
#include "fo_document.h"
#include "fo_document_alive.h"
#include "vq_alloc.h"
#include "vq_clipboard_routines.h"
#include "vq_command_list.h"
#include "vq_document.h"
#include "vq_file_spec.h"
#include "vq_item.h"
#include "vq_item_edit_commands.h"
#include "vq_item_factory.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_region.h"
#include "vq_selection.h"
#include "vq_t_list.h"
#include "vq_temp_stream_attacher.h"
#include "vq_wait_cursor_user.h"
#include "vq_window.h"

// Windows last: its GetClassInfo macro would rename the engine's own.
#include "dndkit.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

namespace {

constexpr int32_t kNothingImported = -1857;
constexpr int32_t kNoSuchData = -108;
constexpr uint16_t kModifierEnded = DRAG_MODIFIER_ENDED;
constexpr int16_t kUndoDrop = 2001;
constexpr int16_t kEventDropResult = 300;
constexpr int32_t kCascade = 10;
constexpr uint32_t kPictHeader = 512;
constexpr uint32_t kArchivedItemsId = 2;
// A dropped path is read into a buffer of MAX_PATH characters, its last one the terminator.
constexpr uint32_t kPathLimit = MAX_PATH - 1;

// All four edges count as inside, so a point with x equal to rect.right passes, unlike with the
// Windows PtInRect.
bool Within(const VqRect& rect, const VqPoint& point) {
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
           point.y <= rect.bottom;
}

VqRect FromRECT(const RECT& r) {
    return VqRect(r.left, r.top, r.right, r.bottom);
}

RECT ToRECT(const VqRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

// A block from the foundation's allocation functions, freed unless handed on.
struct AllocatedBlock {
    // Freed by the destructor on every path out of the owning scope; Release empties it once
    // something else has taken the block over.
    void* data;
    ~AllocatedBlock() { VqFree(data); }
    void* Release() { return std::exchange(data, nullptr); }
};

// The half-way point toward zero that the scroll into view compares with the view.
int32_t Centre(int32_t low, int32_t high) {
    // The sum is formed in 64 bits so that two large coordinates cannot overflow. Division
    // truncates toward zero: -3 and 0 give -1.
    return static_cast<int32_t>((static_cast<int64_t>(low) + high) / 2);
}

// How far the view moves so that a centre outside it comes to its nearest edge.
int32_t ScrollDelta(int32_t centre, int32_t low, int32_t high) {
    // The sign is edge minus centre: with a view from 0 to 400, a centre at 600 gives -200 and a
    // centre at -50 gives 50.
    if (centre > high)
        return high - centre;
    if (centre < low)
        return low - centre;
    return 0;
}

} // namespace

// ---- VqDocDragDrop ----

VqDocDragDrop::VqDocDragDrop(VqDocument* document)
    : KezDragDrop(document->GetWindow(1)), document_(document),
      rectangle_(GetWindow()->RawBounds()) {}

VqDocDragDrop::~VqDocDragDrop() = default;

int32_t VqDocDragDrop::HandleTracking(uint32_t, int32_t, HWND__*) {
    return IsDropEnabled() ? 0 : DRAG_RESULT_REFUSE;
}

int32_t VqDocDragDrop::HandleInput(uint32_t, tagPOINT* mouse, uint16_t* modifiers) {
    if (!mouse || !modifiers)
        return 0;
    VqWindow& window = *GetWindow();
    // The mouse arrives in screen coordinates, but RawBounds and rectangle_ are in window
    // coordinates, so the point is converted before either test.
    const VqPoint client = window.ScreenToClient(VqPoint(mouse->x, mouse->y));
    const bool inside =
        EngineInput::Current().windowFromPoint(mouse->x, mouse->y) == GetWindowHandle() &&
        Within(window.RawBounds(), client) && Within(rectangle_, client);
    // The drag starts inside the window, so being inside means nothing until one call has seen the
    // pointer outside. That call only sets the flag; a later call can end the drag. HandOver
    // clears the flag for the next run.
    if (!hasLeft_) {
        if (!inside)
            hasLeft_ = 1;
        return 0;
    }
    // The bit is added to the modifiers the caller passed in; the others stay as they are.
    if (inside)
        *modifiers |= kModifierEnded;
    return 0;
}

VqItem* VqDocDragDrop::ItemFromToken(uint32_t token) const {
    // Tokens run from 1 to Count, and zero is refused first so that token - 1 cannot wrap. A table
    // left from an earlier drag is refused too. The test for drag 0 is needed because itemsDrag_
    // starts at 0 and would otherwise match when no drag exists.
    if (token == 0 || token > items_.Count() || itemsDrag_ != GetDrag() || GetDrag() == 0)
        return nullptr;
    return items_.At(token - 1);
}

int32_t VqDocDragDrop::HandleSend(uint32_t drag, uint32_t token, uint32_t type) {
    VqItem* item = drag ? ItemFromToken(token) : nullptr;
    if (!item)
        return 0;
    const uint32_t id = DataTypeTable::DataTypeForFourCC(type);
    // Archived items come from the document rather than from the item behind the token, which is
    // how one flavor can carry the whole selection. Other ids are asked of the item itself.
    VqStream* stream = id == kArchivedItemsId ? document_->GetDataStream(kArchivedItemsId)
                                              : item->GetDataStream(static_cast<uint16_t>(id));
    if (!stream)
        return kNoSuchData;
    const VqTempStreamAttacher holder(stream);
    VqStream::Buffer contents(stream, 0xFFFFFFFF, 0);
    return SetDragItemFlavorData(drag, token, type, contents.GetData(0), stream->Length());
}

void VqDocDragDrop::AddItemToDrag(VqItem* item) {
    if (!item)
        return;
    // The first item added under a new drag number empties the table, so tokens start again at 1
    // and those of the previous drag lose their meaning.
    if (itemsDrag_ != GetDrag()) {
        items_.Clear();
        itemsDrag_ = GetDrag();
    }
    items_.Add(item);
    // Read after the Add, so the first item gets token 1 and 0 stays free to mean no item.
    const uint32_t token = static_cast<uint32_t>(items_.Count());

    // The janitor owns the id list from here and frees it when the function ends, also when a call
    // below throws.
    VqDataTypeListJanitor janitor(item->GetDataFormats());
    if (VqTList<uint16_t>* ids = janitor.GetList()) {
        VqTListIterator<uint16_t> it(ids);
        for (uint16_t* id = it.First(); id; id = it.Next())
            if (*id != 0)
                AddFlavor(token, DataTypeTable::FourCCForDataType(*id));
    }

    VqWindow* window = item->GetWindow(1);
    VqRect bounds;
    item->GetBounds(bounds);
    // The bounds go from item to window to screen coordinates, the space in which HandOver later
    // compares and moves them.
    const RECT screen = ToRECT(window->ClientRectToScreen(item->RectToWindow(bounds, *window)));
    SetDragItemBounds(GetDrag(), token, &screen);
}

// Works in two passes: the first builds the union of the items' bounds, the second shifts each
// item by one common offset. The union must be complete before anything moves. Items with left
// edges 10 and 50 and a frame starting at 100 get an offset of 90 and end at 100 and 140.
int32_t VqDocDragDrop::HandOver(const VqRect& limits, const VqRegion& region) {
    const uint32_t drag = GetDrag();
    uint16_t count = 0;
    if (CountDragItems(drag, &count) != 0 || count == 0)
        return 0;
    // The items keep their places relative to each other; their union follows the frame.
    VqRect all;
    bool any = false;
    for (uint16_t i = 1; i <= count; ++i) {
        uint32_t item = 0;
        RECT bounds{};
        if (GetDragItemReferenceNumber(drag, i, &item) != 0 ||
            GetDragItemBounds(drag, item, &bounds) != 0)
            continue;
        // The first bounds are taken as they are, which keeps the default rectangle out of the
        // union.
        if (!any)
            all = FromRECT(bounds);
        else
            all.Union(FromRECT(bounds));
        any = true;
    }
    const VqRect frame = region.GetBox();
    const VqPoint offset(frame.left - all.left, frame.top - all.top);
    // Without one readable item there is no union and the offset means nothing, so the pass is
    // skipped.
    for (uint16_t i = 1; any && i <= count; ++i) {
        uint32_t item = 0;
        RECT bounds{};
        if (GetDragItemReferenceNumber(drag, i, &item) != 0 ||
            GetDragItemBounds(drag, item, &bounds) != 0)
            continue;
        const RECT moved = ToRECT(FromRECT(bounds) + offset);
        SetDragItemBounds(drag, item, &moved);
    }
    // Both fields must be set before RunDrag, because HandleInput reads them while the drag is
    // running.
    rectangle_ = limits;
    hasLeft_ = 0;
    return RunDrag(region);
}

int32_t VqDocDragDrop::HandleReceive(uint32_t drag) {
    POINT mouse{};
    POINT pinned{};
    GetDragMouse(drag, &mouse, &pinned);
    const VqPoint dropPoint = GetWindow()->ScreenToClient(VqPoint(mouse.x, mouse.y));

    bool imported = false;
    bool stop = false;
    try {
        uint16_t count = 0;
        // Each call below runs only if the one before it answered 0, so an early refusal falls
        // through to FinishDrop with nothing imported and stop unset.
        int32_t last = CountDragItems(drag, &count);
        uint32_t first = 0;
        RECT bounds{};
        if (last == 0 && count != 0 && document_)
            last = GetDragItemReferenceNumber(drag, 1, &first);
        if (last == 0 && count != 0 && document_)
            last = GetDragItemBounds(drag, first, &bounds);
        if (last == 0 && count != 0 && document_) {
            FavoriteFlavorIterator favourite(drag, first);
            // Only the first item is looked at in this case. If its archive cannot be received
            // there is no fallback to other flavors, as the remaining items are part of the same
            // selection.
            if (favourite.First() == DataTypeTable::kArchivedItems) {
                // The first item carries the whole selection of the engine that sent it.
                if (ReceiveFlavor(drag, first, DataTypeTable::kArchivedItems, dropPoint))
                    imported = true;
                else
                    stop = true;
            } else {
                // Item i lands (i - 1) * 10 pixels right and down of the drop point, so the third
                // is at +20, +20. An item that could not be imported still uses up its step.
                VqPoint cascade;
                for (uint16_t i = 1; i <= count && last == 0; ++i) {
                    uint32_t item = 0;
                    last = GetDragItemReferenceNumber(drag, i, &item);
                    if (last == 0)
                        last = GetDragItemBounds(drag, item, &bounds);
                    // A refusal by the drag manager ends the loop, but items imported before it
                    // stay and the drop still counts as a success.
                    if (last != 0)
                        break;
                    const VqPoint point(dropPoint.x + cascade.x, dropPoint.y + cascade.y);
                    FavoriteFlavorIterator flavors(drag, item);
                    bool done = false;
                    for (uint32_t type = flavors.First();
                         !done && !stop && DataTypeTable::DataTypeForFourCC(type) != 0;
                         type = flavors.Next()) {
                        // The first flavor that imports ends the walk for this item. A file that
                        // fails before anything was imported sets stop, which also keeps the walk
                        // from starting for later items. Once something has been imported, a
                        // failed file just falls through to the item's next flavor.
                        if (ReceiveFlavor(drag, item, type, point))
                            done = imported = true;
                        else if (type == DataTypeTable::kFile && !imported)
                            stop = true;
                    }
                    cascade = VqPoint(cascade.x + kCascade, cascade.y + kCascade);
                }
            }
        }
    } catch (...) {
        stop = true;
    }
    // Worked out before FinishDrop, since it reads the document, which the host may delete there.
    // One successful import outweighs a later failure.
    const uint16_t code = !imported && stop ? ImportFailureCode() : ENGINE_OK;
    FinishDrop(code);
    // The host may have deleted the document, and this object with it.
    return imported ? 0 : kNothingImported;
}

// HandleReceive calls this outside its own try block, so an exception is turned into a code here.
uint16_t VqDocDragDrop::ImportFailureCode() const {
    try {
        return ImportErrorCode(document_->GetItemFactory().GetError());
    } catch (...) {
        return ENGINE_ERR_NOT_APPLICABLE;
    }
}

void VqDocDragDrop::FinishDrop(uint16_t code) {
    auto* document = dynamic_cast<foDocument*>(document_);
    if (!document)
        return;
    try {
        // The host's handler can delete the document, so alive is asked right after the call and
        // before the document is touched again.
        DocumentAlive alive(document);
        uint16_t data = code;
        // The host gets the address of a local copy; whatever it writes there is not read back.
        document->NotifyHost(kEventDropResult, &data);
        if (!alive())
            return;
        VqItem* first = document->GetSelection().GetFirst();
        VqWindow* window = document->GetWindow(0);
        if (!first || !window)
            return;
        VqRect bounds;
        first->GetBounds(bounds);
        const VqRect inWindow = first->RectToWindow(bounds, *window);
        // Only the item's centre is brought to the view's edge. An item whose centre is already in
        // view gives 0 even if its borders stick out.
        const VqRect view = window->RawBounds();
        const int32_t dx =
            ScrollDelta(Centre(inWindow.left, inWindow.right), view.left, view.right);
        const int32_t dy =
            ScrollDelta(Centre(inWindow.top, inWindow.bottom), view.top, view.bottom);
        document->ScrollTo(3, dx, dy);
    } catch (...) {
        // The drop is done; a failed scroll leaves the view where it was.
    }
}

int VqDocDragDrop::ReceiveFlavor(uint32_t drag, uint32_t item, uint32_t type,
                                 const VqPoint& point) {
    uint32_t size = 0;
    if (GetFlavorDataSize(drag, item, type, &size) != 0 || size == 0)
        return 0;
    const bool picture = type == DataTypeTable::kPicture;
    // The header is added to a 32-bit size below; without this limit the sum could wrap to a tiny
    // stream.
    if (picture && size > 0xFFFFFFFFu - kPictHeader)
        return 0;
    const VqWaitCursorUser wait;
    AllocatedBlock buffer{VqAlloc(size)};
    if (!buffer.data)
        return 0;
    uint32_t delivered = size;
    if (GetFlavorData(drag, item, type, buffer.data, &delivered, 0) != 0)
        return 0;
    // The drag manager may report another size than it announced. Fewer bytes shorten the data,
    // and a larger figure is cut to the block so that nothing past its end is read.
    delivered = std::min(delivered, size);

    VqMemoryStream* stream = nullptr;
    if (picture) {
        // The picture is copied behind the zero bytes, so the buffer keeps its block and frees it
        // on return. Seek(0) puts the reader at the start of the header, not after the last write.
        auto made = std::make_unique<VqMemoryStream>(delivered + kPictHeader, 0);
        const uint8_t zeros[kPictHeader] = {};
        made->Write(zeros, kPictHeader);
        made->Write(buffer.data, delivered);
        made->Seek(0);
        stream = made.release();
    } else {
        // The block is released only after the stream exists; if creating it throws, the buffer
        // still frees the block.
        stream = new VqMemoryStream(buffer.data, delivered, 1, VqStream::kReadWrite);
        buffer.Release();
    }
    const VqTempStreamAttacher holder(stream);

    if (type == DataTypeTable::kArchivedItems) {
        std::unique_ptr<VqItemList> list(DeserializeItemList(*stream));
        if (!list)
            return 0;
        // Declared after list and so destroyed before it: items that were not taken are deleted
        // while the list still exists, also when the insertion throws.
        struct Leftovers {
            VqItemList& list;
            ~Leftovers() { list.DeleteAllItems(); }
        } leftovers{*list};
        return InsertItemsAtPoint(*list, point);
    }

    VqImportExportProp block;
    block.asked = VqImportExportProp::kImport;
    block.dropPoint = &point;
    VqFileSpec file;
    if (type == DataTypeTable::kFile) {
        // At most kPathLimit bytes are read into a zero-filled buffer, so the path ends in a zero
        // byte even when the data have none.
        char path[MAX_PATH] = {};
        stream->Seek(0);
        stream->Read(path, std::min(stream->Length(), kPathLimit));
        file = VqFileSpec(path);
        block.file = &file;
    } else {
        block.stream = stream;
    }
    // The request points to locals of this call (block, file, the drop point), so it is good only
    // during the dispatch.
    PropertyRequest request;
    request.fieldMask = -1;
    request.requestClass = kRequestImportExport;
    request.data = &block;
    request.get = 0;
    request.undoName = static_cast<uint16_t>(kUndoDrop);
    document_->DispatchPropertyRequest(request);
    return request.answered != 0 ? 1 : 0;
}

int VqDocDragDrop::InsertItemsAtPoint(VqItemList& list, VqPoint point) {
    // Dropped items are placed in document coordinates, wherever the view is scrolled.
    if (VqWindow* window = document_->GetWindow(0))
        point = document_->PointFromWindow(point, *window);
    auto commands = std::make_unique<VqCommandList>(kUndoDrop);
    // The head is the archive's header item; it stays in the list.
    VqItem* header = list.GetHead();
    // The item after the head is taken each time: a list of header, A, B yields A, then B, and
    // stops when only the header is left.
    while (list.GetCount() > 1) {
        VqItem* next = nullptr;
        {
            // The iterator lives in its own scope so that it is gone before Remove changes the
            // list under it.
            VqItemListIterator it(&list);
            it.First();
            next = it.Next();
        }
        if (!next || next == header)
            break;
        // The item must leave the list before the factory takes it over; otherwise ReceiveFlavor's
        // clean-up would delete it a second time.
        list.Remove(next);
        VqItemFactory& factory = document_->GetItemFactory();
        factory.resolutionX = document_->GetResolutionX();
        factory.resolutionY = document_->GetResolutionY();
        // The factory takes the item over whatever it answers.
        std::unique_ptr<VqItem> container(factory.AdoptItem(next));
        // A refused item is skipped without moving point, so the placed items leave no gap in the
        // cascade.
        if (!container)
            continue;
        VqItem* placed = container.get();
        // The container stays with its unique_ptr until the command exists, so a throwing
        // constructor does not leak it. From the release on, the command answers for it, and
        // placed is just a borrowed pointer.
        std::unique_ptr<VqCommand> adopt(
            new VqAdoptItemCommand(document_, container.get(), kUndoDrop));
        container.release();
        commands->AddCommand(adopt.release());
        placed->SetLocation(point, 1, 1);
        point = VqPoint(point.x + kCascade, point.y + kCascade);
    }
    if (commands->GetCount() == 0)
        return 0;
    // Each adoption would lay the whole document out again; the drop lays it out once.
    DocumentLayoutBatch layout(document_);
    document_->ExecuteCommand(commands.release());
    layout.Finish();
    return 1;
}

// ---- FavoriteFlavorIterator ----

FavoriteFlavorIterator::FavoriteFlavorIterator(uint32_t drag, uint32_t item)
    : drag_(drag), item_(item) {
    uint16_t count = 0;
    if (CountDragItemFlavors(drag, item, &count) != 0)
        return;
    // More flavors than types_ holds are cut off; the entries past the limit are not offered.
    count = std::min<uint16_t>(count, static_cast<uint16_t>(std::size(types_)));
    for (uint16_t i = 1; i <= count; ++i) {
        uint32_t type = 0;
        // The types read before the refusal stay usable.
        if (GetFlavorType(drag, item, i, &type) != 0)
            break;
        types_[count_++] = type;
    }
}

int FavoriteFlavorIterator::HasFlavor(uint32_t type) const {
    return std::find(types_, types_ + count_, type) != types_ + count_ ? 1 : 0;
}

uint32_t FavoriteFlavorIterator::First() {
    position_ = 0;
    return Next();
}

uint32_t FavoriteFlavorIterator::Next() {
    // Walks the table, not the item's own order: an item that offers table entries 5 and 2 yields
    // 2 first. After the last match position_ is kCount, so further calls keep answering kUnknown
    // until First starts over.
    for (size_t i = position_ + 1; i < DataTypeTable::kCount; ++i) {
        if (HasFlavor(DataTypeTable::At(i).type)) {
            position_ = static_cast<uint32_t>(i);
            return DataTypeTable::At(i).type;
        }
    }
    position_ = DataTypeTable::kCount;
    return DataTypeTable::kUnknown;
}

// ---- VqDataTypeListJanitor ----

VqDataTypeListJanitor::~VqDataTypeListJanitor() {
    if (released_ || !list_)
        return;
    // The ids are elements allocated one by one, so they are freed before the list that points to
    // them.
    list_->FreeAll();
    delete list_;
}
