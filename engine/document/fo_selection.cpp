/*
 * Rules on what may join an engine document's selection and which frames count as selected, with
 * changes passed to the host. The main text is fetched from the document at each request, so no
 * stale pointer is kept. Without a document, the main-text rules and the events stop, while those
 * for separators and frame texts still apply.
 */
#include "fo_selection.h"

#include "fo_document.h"
#include "vq_frame_container.h"
#include "vq_kit_text.h"
#include "vq_separator.h"

namespace {
VqItem* FirstItemOf(foDocument* document) {
    if (VqKitText* main = document ? document->GetMainText() : nullptr)
        return main;
    return document;
}

bool IsSeparator(VqItem* item) {
    return dynamic_cast<VqSeparator*>(item) != nullptr;
}

bool IsFrameText(VqItem* item) {
    auto* text = dynamic_cast<VqKitText*>(item);
    return text && text->IsContainerText();
}
} // namespace

foSelection::foSelection(foDocument* document)
    : VqSelection(FirstItemOf(document)), document_(document) {}

foSelection::~foSelection() = default;

bool foSelection::AdjustSelect(VqItem*& item, int32_t& extend) {
    VqItem* main = document_ ? document_->GetMainText() : nullptr;
    VqItem* first = GetFirst();
    if (main && item == main) {
        item = nullptr;
        return true;
    }
    // Tested after the item itself, so picking the main text while it is already selected is
    // refused, not turned into a new lone selection.
    if (main && first == main) {
        extend = 0;
        return true;
    }
    // A null first passes as neither kind, since dynamic_cast of null gives null.
    if (IsSeparator(item) || IsSeparator(first) || IsFrameText(first) || IsFrameText(item)) {
        item = nullptr;
        return true;
    }
    return false;
}

bool foSelection::AdjustIsSelected(VqItem* item, int& answer) {
    auto* frame = dynamic_cast<VqFrameContainer*>(item);
    if (!frame)
        return false;
    VqKitText* text = frame->GetText();
    if (!text || !IsSelectedOrAncestor(text))
        return false;
    answer = 1;
    return true;
}

void foSelection::NotifyChanged() {
    if (document_)
        document_->NotifyHost(503, nullptr);
}
