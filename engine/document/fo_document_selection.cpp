// What the engine document answers about its selection as a whole.
#include "fo_document.h"

#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_selection.h"

int foDocument::IsAllSelected() {
    if (VqKitText* main = GetMainText(); main && !main->IsAllSelected())
        return 0;
    VqSelection& selection = GetSelection();
    const VqItemList children = GetChildren();
    VqTListIterator<VqObject> it(children.Elements());
    for (VqObject* object = it.First(); object; object = it.Next()) {
        if (!selection.Contains(static_cast<VqItem*>(object)))
            return 0;
    }
    return 1;
}
