// The engine document's arrangement of the selection: align to the first selected item, centre
// in the view, give the first one's size. Each is one undo step of one command per item.
//
// Coordinates are added and halved in 64 bits and the results saturated to 32 bits, so items
// placed far out (hostile bounds near INT_MIN or INT_MAX) give offsets that stay in range rather
// than wrapped ones.
#include "fo_document.h"

#include "fo_command_support.h"
#include "vq_command_list.h"
#include "vq_exception.h"
#include "vq_item_edit_commands.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_selection.h"
#include "vq_window.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace {

int32_t Saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// (a + b) / 2, rounded toward zero.
int64_t Middle(int32_t a, int32_t b) {
    return (static_cast<int64_t>(a) + b) / 2;
}

// How far an item with bounds r moves so that it stands as the type says against the
// reference bounds ref.
VqPoint AlignOffset(int32_t type, const VqRect& ref, const VqRect& r) {
    int64_t dx = 0;
    int64_t dy = 0;
    switch (type) {
    case 1: // left edges
        dx = static_cast<int64_t>(ref.left) - r.left;
        break;
    case 2: // right edges
        dx = static_cast<int64_t>(ref.right) - r.right;
        break;
    case 3: // tops
        dy = static_cast<int64_t>(ref.top) - r.top;
        break;
    case 4: // bottoms
        dy = static_cast<int64_t>(ref.bottom) - r.bottom;
        break;
    case 5: // horizontal centres
        dx = Middle(ref.left, ref.right) - Middle(r.left, r.right);
        break;
    case 6: // vertical centres
        dy = Middle(ref.top, ref.bottom) - Middle(r.top, r.bottom);
        break;
    case 7: // against the reference's left side
        dx = static_cast<int64_t>(ref.left) - r.right;
        break;
    case 8: // against its right side
        dx = static_cast<int64_t>(ref.right) - r.left;
        break;
    case 9: // on top of it
        dy = static_cast<int64_t>(ref.top) - r.bottom;
        break;
    case 10: // below it
        dy = static_cast<int64_t>(ref.bottom) - r.top;
        break;
    default:
        break;
    }
    return {Saturate(dx), Saturate(dy)};
}

// The list of one arrangement: the document is laid out once when its moves are done or
// undone, not after each item.
class ArrangeCommandList final : public PgCommandList {
public:
    ArrangeCommandList(foDocument& document, int16_t undoNameId)
        : PgCommandList(undoNameId), document_(&document) {}
    void Do() override {
        DocumentLayoutBatch layout(document_.Get());
        PgCommandList::Do();
        layout.Finish();
    }
    void Undo() override {
        DocumentLayoutBatch layout(document_.Get());
        PgCommandList::Undo();
        layout.Finish();
    }

private:
    VqItem::VqItemRef document_;
};

// Hands the command to the list; one the list could not take goes again.
void Append(VqCommandList& list, std::unique_ptr<VqCommand> command) {
    list.AddCommand(command.release());
}

} // namespace

void foDocument::AlignSelection(int32_t type) {
    if (type < 1 || type > 10)
        throw VqException();
    // A copy: the commands may change the selection while they run.
    const VqItemList items = GetSelection().GetItems();
    VqItem* reference = items.GetHead();
    if (!reference || items.GetCount() < 2)
        return;
    VqRect ref;
    reference->GetBounds(ref);
    auto list =
        std::make_unique<ArrangeCommandList>(*this, static_cast<int16_t>(type <= 6 ? 19 : 46));
    VqItemListIterator it(&items);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        if (item == reference)
            continue;
        VqRect bounds;
        item->GetBounds(bounds);
        Append(*list,
               std::make_unique<VqItemMoveCommand>(item, AlignOffset(type, ref, bounds), 22));
    }
    ExecuteCommand(list.release());
    InvalidateView(1);
}

void foDocument::CenterSelectionInView(int32_t type) {
    if (type < 11 || type > 13)
        throw VqException();
    const VqItemList items = GetSelection().GetItems();
    if (items.GetCount() == 0)
        return;
    const VqRect view = GetWindow(1)->Bounds();
    const int64_t width = static_cast<int64_t>(view.right) - view.left;
    const int64_t height = static_cast<int64_t>(view.bottom) - view.top;
    auto list = std::make_unique<ArrangeCommandList>(*this, static_cast<int16_t>(18));
    VqItemListIterator it(&items);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        VqRect bounds;
        item->GetBounds(bounds);
        VqPoint location;
        item->GetLocation(location);
        // The target lies in document coordinates, whatever the scroll position.
        const int64_t x = (static_cast<int64_t>(bounds.left) - bounds.right + width) / 2;
        const int64_t y = (static_cast<int64_t>(bounds.top) - bounds.bottom + height) / 2;
        VqPoint offset;
        if (type != 13)
            offset.x = Saturate(x - location.x);
        if (type != 12)
            offset.y = Saturate(y - location.y);
        Append(*list, std::make_unique<VqItemMoveCommand>(item, offset, 22));
    }
    ExecuteCommand(list.release());
    InvalidateView(1);
}

void foDocument::MakeSelectionSameSize(int32_t type) {
    if (type < 1 || type > 3)
        throw VqException();
    const VqItemList items = GetSelection().GetItems();
    VqItem* reference = items.GetHead();
    if (!reference || items.GetCount() < 2)
        return;
    VqPoint size;
    reference->GetSize(size);
    auto list = std::make_unique<ArrangeCommandList>(*this, static_cast<int16_t>(20));
    VqItemListIterator it(&items);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        if (item == reference)
            continue;
        VqRect bounds;
        item->GetBounds(bounds);
        if (type & 1)
            bounds.right = Saturate(static_cast<int64_t>(bounds.left) + size.x);
        if (type & 2)
            bounds.bottom = Saturate(static_cast<int64_t>(bounds.top) + size.y);
        Append(*list, std::make_unique<VqSetItemBoundsCommand>(item, bounds, 23, 1));
    }
    ExecuteCommand(list.release());
    InvalidateView(1);
}
