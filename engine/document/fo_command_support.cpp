/*
 * Gives undoable commands their shared steps: locking a text's kit object, measuring the kit
 * memory a step took, swapping an undo record for its reverse, and holding a document's layout
 * while many items change. The layout batch pairs one HoldLayout with one ReleaseLayout, made by
 * Finish on the normal path and by the destructor otherwise.
 */
#include "fo_command_support.h"

#include "fo_document.h"
#include "vq_engine_services.h"
#include "vq_exception.h"

#include <limits>

// object_ is read from user_, so user_ has to be built first. When the constructor raises, user_
// is already complete and its destructor still runs.
KitTextLock::KitTextLock(const VqKitText& text) : user_(text, 1, 0), object_(user_.KitObject()) {
    if (!object_)
        throw VqNullObject();
}

size_t KitMemoryTotal() {
    VqEngineServices* services = FindEngineServices();
    KitMemGlobals* mem = services ? services->GetKitMemGlobals() : nullptr;
    return mem ? mem->allocatedBytes : 0;
}

uint32_t KitMemoryMeter::Growth() const {
    const size_t after = KitMemoryTotal();
    // Tested before subtracting, since size_t would wrap when the total fell: 500 down to 300
    // gives 0, not a huge number.
    if (after <= before_)
        return 0;
    const size_t growth = after - before_;
    return growth > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(growth);
}

void SwapKitRecord(KitRef object, KitRef& record) {
    if (!record)
        throw VqNullObject();
    const KitRef reverse = pgUndo(object, record, 1, 0);
    if (!reverse)
        throw VqNullObject();
    record = reverse;
}

void UpdateDocumentLayout(foDocument& document) {
    document.UpdateLayout(nullptr, 1, 0);
}

namespace {
foDocument* EngineDocumentOf(VqItem* item) {
    if (!item)
        return nullptr;
    if (auto* document = dynamic_cast<foDocument*>(item))
        return document;
    return dynamic_cast<foDocument*>(item->GetDocument(0));
}
} // namespace

DocumentLayoutBatch::DocumentLayoutBatch(VqItem* item) : document_(EngineDocumentOf(item)) {
    if (auto* document = static_cast<foDocument*>(document_.Get())) {
        document->HoldLayout();
        held_ = true;
    }
}

DocumentLayoutBatch::~DocumentLayoutBatch() {
    if (!held_)
        return;
    try {
        if (auto* document = static_cast<foDocument*>(document_.Get()))
            document->ReleaseLayout();
    } catch (...) {
        // The step is failing already; its own exception is the one that tells.
    }
}

void DocumentLayoutBatch::Finish() {
    if (!held_)
        return;
    // Cleared before the release: if that raises, the destructor must not release a second time.
    held_ = false;
    if (auto* document = static_cast<foDocument*>(document_.Get()))
        document->ReleaseLayout();
}
