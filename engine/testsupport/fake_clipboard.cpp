#include "fake_clipboard.h"

#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_list.h"

#include <new>

namespace {
// A new list of clones of the list's items, in order.
std::unique_ptr<VqItemList> CloneItems(const VqItemList& items) {
    auto clones = std::make_unique<VqItemList>();
    try {
        VqTListIterator<VqObject> it(items.Elements());
        for (VqObject* object = it.First(); object; object = it.Next()) {
            std::unique_ptr<VqObject> copy(object->Clone());
            auto* clone = dynamic_cast<VqItem*>(copy.get());
            if (!clone)
                throw VqAllocationException();
            clones->AddTail(clone);
            copy.release();
        }
    } catch (...) {
        clones->DeleteAllItems();
        throw;
    }
    return clones;
}
} // namespace

FakeClipboard::FakeClipboard()
    : items_(std::make_unique<VqItemList>()), foreign_(std::make_unique<VqItemList>()) {}

FakeClipboard::~FakeClipboard() {
    Clear();
    foreign_->DeleteAllItems();
}

void FakeClipboard::PutItems(const VqItemList& items) {
    formats.clear();
    if (items.GetCount() == 0) {
        ++putCount;
        return;
    }
    std::unique_ptr<VqItemList> clones = CloneItems(items);
    Clear();
    items_ = std::move(clones);
    formats.insert(kPrivateFormat);
    ++putCount;
}

VqItemList* FakeClipboard::GetContents() {
    ++contentsCount;
    if (failOnContents)
        throw VqClipboardException(9);
    if (emptyContents)
        return new VqItemList();
    const VqItemList& source = IsFormatAvailable(kPrivateFormat) ? *items_ : *foreign_;
    if (source.IsEmpty())
        return nullptr;
    return CloneItems(source).release();
}

void FakeClipboard::Clear() {
    items_->DeleteAllItems();
}

void FakeClipboard::OfferForeign(VqItem* prototype, uint32_t format) {
    std::unique_ptr<VqItem> owner(prototype);
    foreign_->AddTail(prototype);
    owner.release();
    formats.erase(kPrivateFormat);
    formats.insert(format);
}

void FakeClipboard::ClearForeign() {
    foreign_->DeleteAllItems();
    formats.clear();
}
