// The document's routing of mouse and key messages and its import of one item.
#include "vq_document.h"

#include "vq_command_list.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_factory.h"
#include "vq_item_list.h"
#include "vq_item_edit_commands.h"
#include "vq_property_blocks.h"
#include "vq_selection.h"

#include <memory>

namespace {
constexpr uint32_t kFirstMouseMessage = 0x200;     // WM_MOUSEMOVE
constexpr uint32_t kLastMouseMessage = 0x209;      // WM_MBUTTONDBLCLK
constexpr uint32_t kLeftButtonDown = 0x201;        // WM_LBUTTONDOWN
constexpr uint32_t kLeftButtonDoubleClick = 0x203; // WM_LBUTTONDBLCLK
constexpr int16_t kUndoImport = 21;
} // namespace

void VqDocument::HandleMouseMessage(VqItemEvent& event) {
    VqItemList targets;
    if (event.message >= kFirstMouseMessage && event.message <= kLastMouseMessage) {
        VqItem* target = GetMouseCapture();
        if (!target && !captureOwner_.IsSet())
            target = HitTest(event.GetPoint());
        if (target) {
            if (event.message == kLeftButtonDown || event.message == kLeftButtonDoubleClick) {
                // The press selects its item before the item sees the press.
                VqItemEvent select(kEventSelectRequest, nullptr, 0, 0);
                select.SetTarget(target);
                DispatchEvent(target, select);
            }
            targets.AddTail(target);
        }
    } else {
        targets = GetSelection().GetItems();
    }

    BeginCommandGroup(-1);
    try {
        if (targets.GetCount() == 1) {
            VqItem* target = targets.GetHead();
            if (!event.GetTarget())
                event.SetTarget(target);
            DispatchEvent(target, event);
        } else if (targets.GetCount() > 1) {
            VqItemListIterator it(&targets);
            for (VqItem* target = it.First(); target; target = it.Next()) {
                VqItemEvent copy(event.message, event.window, event.wParam, event.lParam,
                                 event.point);
                copy.SetTarget(target);
                DispatchEvent(target, copy);
                if (copy.handled)
                    event.handled = 1;
            }
        }
    } catch (...) {
        EndCommandGroup(false);
        throw;
    }
    EndCommandGroup(false);
}

bool VqDocument::ImportItem(VqImportExportProp& block) {
    VqItemFactory& factory = GetItemFactory();
    factory.resolutionX = GetResolutionX();
    factory.resolutionY = GetResolutionY();
    VqItem* item = nullptr;
    if (block.file)
        item = factory.CreateFromFile(*block.file);
    else if (block.stream)
        item = factory.CreateFromStream(block.stream,
                                        GetEngineServices().SniffStreamFormat(block.stream));
    if (!item)
        return false;
    bool adopted = false; // once the adopt command holds the item, it frees it
    try {
        auto list = std::make_unique<VqCommandList>(kUndoImport);
        if (!CanAcceptNewItem(item, list.get())) {
            delete item;
            return true;
        }
        list->AddCommand(new VqAdoptItemCommand(this, item, kUndoImport));
        adopted = true;
        if (block.dropPoint) {
            VqPoint point = *block.dropPoint;
            if (VqWindow* window = GetWindow(0))
                point = PointFromWindow(point, *window);
            PlaceNewItem(item, list.get(), &point);
        } else {
            PlaceNewItem(item, list.get(), nullptr);
        }
        if (list->GetCount() != 0)
            ExecuteCommand(list.release());
        return true;
    } catch (...) {
        if (!adopted)
            delete item;
        return false;
    }
}
