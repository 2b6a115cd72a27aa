#include "fake_clipboard.h"

#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_item_list.h"

#include <new>

namespace {
VqObject* CreateHeaderItem(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) FakeClipboardHeaderItem(1);
}
const ClassInfo gHeaderItemClass(ClassKey(FakeClipboardHeaderItem::kClassId), CreateHeaderItem);
} // namespace

const ClassInfo& FakeClipboardHeaderItem::GetClassInfo() const {
    return gHeaderItemClass;
}

FakeClipboard::FakeClipboard() : items_(std::make_unique<VqItemList>()) {}

FakeClipboard::~FakeClipboard() {
    Clear();
}

void FakeClipboard::PutItems(const VqItemList& items) {
    if (items.GetCount() == 0) {
        ++putCount;
        return;
    }
    auto clones = std::make_unique<VqItemList>();
    try {
        VqTListIterator<VqObject> it(items.Elements());
        for (VqObject* object = it.First(); object; object = it.Next()) {
            auto* clone = dynamic_cast<VqItem*>(object->Clone());
            if (!clone)
                throw VqAllocationException();
            clones->AddTail(clone);
        }
    } catch (...) {
        clones->DeleteAllItems();
        throw;
    }
    Clear();
    items_ = std::move(clones);
    ++putCount;
}

void FakeClipboard::Clear() {
    items_->DeleteAllItems();
}
