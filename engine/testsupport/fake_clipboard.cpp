/*
 * Keeps two item lists, one of clones put here and one of foreign prototypes, while the set of
 * offered formats decides which of them a paste clones.
 */
#include "fake_clipboard.h"

#include "vq_clipboard_routines.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_list.h"

#include <new>

namespace {
std::unique_ptr<VqItemList> CloneList(const VqItemList& items) {
    return std::unique_ptr<VqItemList>(CloneItems(items));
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
    // The items held stay, but as no format is offered any more, GetContents turns to the foreign
    // prototypes.
    if (items.GetCount() == 0) {
        ++putCount;
        return;
    }
    // Cloned before Clear, so the list passed in may be the held one itself, and a failed clone
    // leaves the held items in place.
    std::unique_ptr<VqItemList> clones = CloneList(items);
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
    return CloneItems(source);
}

void FakeClipboard::Clear() {
    items_->DeleteAllItems();
}

void FakeClipboard::OfferForeign(VqItem* prototype, uint32_t format) {
    // Frees the prototype if AddTail raises.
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
