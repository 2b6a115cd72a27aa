// foDocument's undo and redo: the step runs under the layout hold, then the texts it reflowed
// are laid out at once. The kit only marks what an undone edit or a restored size invalidates;
// without this the stale lines would stay until the text is next drawn, and everything that
// reads them before (hit tests, heights, the document's size) would see the old layout.
#include "fo_command_support.h"
#include "fo_document.h"
#include "fo_document_alive.h"
#include "vq_item_iterators.h"
#include "vq_kit_text.h"

#include <memory>
#include <vector>

namespace {
using TextRefs = std::vector<std::unique_ptr<VqKitTextRef>>;

void CollectTexts(VqItem& item, TextRefs& texts) {
    VqItem::ChildIterator it(&item);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        if (auto* text = dynamic_cast<VqKitText*>(child))
            texts.push_back(std::make_unique<VqKitTextRef>(text));
        CollectTexts(*child, texts);
    }
}
} // namespace

void foDocument::StepHistory(bool redo) {
    DocumentLayoutBatch batch(this);
    VqDocument::StepHistory(redo);
    DocumentAlive alive(this);
    // References, not pointers: laying one text out places its anchored items and may call the
    // host, which can remove texts or the document itself.
    TextRefs texts;
    CollectTexts(*this, texts);
    for (const auto& ref : texts) {
        if (!alive())
            return;
        VqKitText* text = ref->Get();
        // Only the paragraphs the kit marked are laid out; a clean text costs a check.
        if (KitRef object = text ? text->GetKitObject() : 0)
            pgPaginateNow(object, -1, 0);
    }
    if (!alive())
        return;
    FinishTextLayout();
    batch.Finish();
}
