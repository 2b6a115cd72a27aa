#include "document_drag.h"

#include "engine_input.h"
#include "fo_document.h"
#include "vq_doc_drag_drop.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_region.h"
#include "vq_selection.h"

// windows.h: its GetClassInfo macro would rename the engine's method.
#include "test_support.h"
#undef GetClassInfo

namespace {

// The engine's pointer seam has no context: it reads the drag script in force.
dndtest::ScriptSeam* gScript = nullptr;

int ScriptCursor(tagPOINT* point) {
    if (!gScript)
        return 0;
    *point = gScript->cursor;
    return 1;
}
HWND WindowFromScript(int32_t x, int32_t y) {
    return gScript ? gScript->WindowAt(POINT{x, y}) : nullptr;
}
uint32_t DoubleClick() {
    return 500;
}
const EngineInput kScriptedInput{&ScriptCursor, &WindowFromScript, &DoubleClick};

// Installs both seams for the life of the object.
class SeamsInForce {
public:
    explicit SeamsInForce(dndtest::ScriptSeam* seam) {
        gScript = seam;
        dnd::SetSeam(seam);
        EngineInput::Install(&kScriptedInput);
    }
    ~SeamsInForce() {
        EngineInput::Install(nullptr);
        dnd::SetSeam(nullptr);
        gScript = nullptr;
    }
    SeamsInForce(const SeamsInForce&) = delete;
    SeamsInForce& operator=(const SeamsInForce&) = delete;
};

} // namespace

int32_t DragSelection(foDocument& document, HWND target, int32_t x, int32_t y,
                      const std::function<void(uint32_t drag)>& prepare) {
    VqDocDragDrop* source = document.GetDropTarget();
    if (!source)
        return -1;
    HWND own = source->GetWindowHandle();
    RECT ownClient{};
    GetClientRect(own, &ownClient);
    // The script tells windows apart by their screen column: the start lies in the document's
    // window at a column the target point does not share.
    POINT start{2, 2};
    ClientToScreen(own, &start);
    POINT end{x, y};
    ClientToScreen(target, &end);
    if (end.x == start.x)
        ++start.x;
    dndtest::ScriptSeam seam;
    seam.cursor = start;
    seam.windowsByX[start.x] = own;
    seam.windowsByX[end.x] = target;
    SeamsInForce seams(&seam);

    if (source->BeginDrag() != 0)
        return -1;
    VqRect united;
    bool any = false;
    const VqItemList selected = document.GetSelection().GetItems();
    VqItemListIterator it(&selected);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        source->AddItemToDrag(item);
        VqRect bounds;
        item->GetBounds(bounds);
        if (any)
            united.Union(bounds);
        else
            united = bounds;
        any = true;
    }
    if (prepare)
        prepare(source->GetDrag());
    seam.MoveTo(end.x, end.y);
    seam.MoveTo(end.x, end.y);
    seam.Release(end.x, end.y);
    const int32_t result = source->HandOver(VqRect(0, 0, ownClient.right, ownClient.bottom),
                                            VqRegion(any ? united : VqRect()));
    source->EndDrag();
    return result;
}
