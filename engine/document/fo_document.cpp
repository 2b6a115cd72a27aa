#include "fo_document.h"

#include "fo_container.h"
#include "vq_document_defaults.h"
#include "fo_exclusion_manager.h"
#include "vq_exception.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_fo_item_factory.h"
#include "vq_class_info.h"

#include <new>

namespace {
VqObject* CreateFoDocument(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) foDocument(96, 96);
}
const ClassInfo gFoDocumentClass(ClassKey(foDocument::kClassId), CreateFoDocument);
} // namespace

foDocument::foDocument(int32_t resolutionX, int32_t resolutionY)
    : VqDocument(resolutionX, resolutionY) {
    exclusionManager_ = new FoExclusionManager(this);
}

foDocument::foDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqDocument(window, resolutionX, resolutionY) {
    exclusionManager_ = new FoExclusionManager(this);
}

foDocument::foDocument(const foDocument& other) : VqDocument(other), flags_(other.flags_) {
    exclusionManager_ = new FoExclusionManager(this);
}

foDocument::~foDocument() {
    DeleteExclusionManager();
}

VqObject* foDocument::Clone() const {
    return new foDocument(*this);
}

const ClassInfo& foDocument::GetClassInfo() const {
    return gFoDocumentClass;
}

// Being built: raises VqNullObject until its body lands.
void foDocument::SetCursor(int16_t) {
    throw VqNullObject();
}

void foDocument::DeleteExclusionManager() noexcept {
    FoExclusionManager* manager = exclusionManager_;
    exclusionManager_ = nullptr;
    delete manager;
}

int foDocument::IsPrinting() {
    return HasFlag(kPrinting) ? 1 : 0;
}

VqKitText* foDocument::GetMainText() {
    mainText_.Resolve(0);
    return mainText_.Get();
}

int foDocument::GetDocumentSize(int32_t& width, int32_t& height) {
    width = documentWidth_;
    height = documentHeight_;
    return width != 0 || height != 0 ? 1 : 0;
}

void foDocument::SyncContainerTexts() {
    const VqItemList children = GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        if (auto* container = dynamic_cast<foContainer*>(child))
            container->SyncTextAreas();
    }
}

void foDocument::InsetByMargins(VqRect& rect) {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    GetMargins(left, top, right, bottom);
    if (static_cast<int64_t>(rect.Width()) > static_cast<int64_t>(left) + right) {
        rect.left += left;
        rect.right -= right;
    }
    if (static_cast<int64_t>(rect.Height()) > static_cast<int64_t>(top) + bottom) {
        rect.top += top;
        rect.bottom -= bottom;
    }
    if (rect.left < 0) {
        rect.right -= rect.left;
        rect.left = 0;
    }
    if (rect.top < 0) {
        rect.bottom -= rect.top;
        rect.top = 0;
    }
}

int foDocument::IsEditStateSet() const {
    return handle_ && handle_->editingOff ? 1 : 0;
}

VqItemFactory* foDocument::NewItemFactory() {
    return new VqFoItemFactory(handle_);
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
