#include "fo_document.h"

#include "vq_exception.h"

foDocument::foDocument(int32_t resolutionX, int32_t resolutionY)
    : VqDocument(resolutionX, resolutionY) {}

foDocument::foDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqDocument(window, resolutionX, resolutionY) {}

foDocument::foDocument(const foDocument& other) : VqDocument(other), flags_(other.flags_) {}

foDocument::~foDocument() = default;

int foDocument::IsPrinting() {
    return HasFlag(kPrinting) ? 1 : 0;
}

void foDocument::NotifyExclusionItemChanged(VqItem*, int32_t, int32_t, const VqRect*) {
    // No exclusion manager exists yet: the notice has no receiver.
}

VqKitText* foDocument::GetMainText() {
    mainText_.Resolve(0);
    return mainText_.Get();
}

foDocumentDefaults* foDocument::GetDocumentDefaults(int required) const {
    if (!handle_ && required)
        throw VqNullObject();
    return handle_;
}

DocumentFlagJanitor::DocumentFlagJanitor(foDocument* document, uint32_t mask, int set)
    : document_(document), mask_(mask) {
    if (!document_)
        return;
    saved_ = document_->GetFlags() & mask_;
    const uint32_t flags = document_->GetFlags();
    document_->SetFlags(set ? flags | mask_ : flags & ~mask_);
}

DocumentFlagJanitor::~DocumentFlagJanitor() {
    if (document_)
        document_->SetFlags((document_->GetFlags() & ~mask_) | saved_);
}
