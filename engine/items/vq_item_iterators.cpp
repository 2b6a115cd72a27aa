/*
 * Walks an item's children or its streams, leaving out entries that do not qualify. The filters
 * keep stepping the underlying walk in the same direction until an entry fits or null ends it. The
 * visual-order walk passes its calls to an iterator chosen once, at construction.
 */
#include "vq_item_iterators.h"

#include "vq_document.h"
#include "vq_stream_surrogate.h"

VqItem::NoHiddenVisOrderIterator::NoHiddenVisOrderIterator(const VqItem* item)
    : VqItemListIterator(item ? item->GetChildList() : nullptr),
      document_(item ? item->GetDocument(0) : nullptr) {}

VqItem* VqItem::NoHiddenVisOrderIterator::SkipForward(VqItem* item) {
    // The qualified call avoids this class's own Next, which would enter SkipForward again for
    // each hidden child.
    while (item && item->IsHidden())
        item = VqItemListIterator::Next();
    return item;
}

VqItem* VqItem::NoHiddenVisOrderIterator::SkipBackward(VqItem* item) {
    while (item && item->IsHidden())
        item = VqItemListIterator::Previous();
    return item;
}

VqItem* VqItem::NoHiddenVisOrderIterator::First() {
    return SkipForward(VqItemListIterator::First());
}

VqItem* VqItem::NoHiddenVisOrderIterator::Next() {
    return SkipForward(VqItemListIterator::Next());
}

VqItem* VqItem::NoHiddenVisOrderIterator::Last() {
    return SkipBackward(VqItemListIterator::Last());
}

VqItem* VqItem::NoHiddenVisOrderIterator::Previous() {
    return SkipBackward(VqItemListIterator::Previous());
}

VqItem::VisOrderIterator::VisOrderIterator(VqItem* item) : wrapped_(nullptr) {
    VqDocument* document = item ? item->GetDocument(0) : nullptr;
    // A null item has no document and gets a ChildIterator, which yields nothing.
    wrapped_ = document ? document->NewVisOrderIterator(item) : new ChildIterator(item);
}

VqItem::VisOrderIterator::~VisOrderIterator() {
    delete wrapped_;
}

VqItem* VqItem::VisOrderIterator::First() {
    return wrapped_ ? wrapped_->First() : nullptr;
}

VqItem* VqItem::VisOrderIterator::Next() {
    return wrapped_ ? wrapped_->Next() : nullptr;
}

VqItem* VqItem::VisOrderIterator::Last() {
    // The document may supply an iterator that only goes forward; Last and Previous then answer
    // null.
    auto* list = dynamic_cast<VqItemListIterator*>(wrapped_);
    return list ? list->Last() : nullptr;
}

VqItem* VqItem::VisOrderIterator::Previous() {
    auto* list = dynamic_cast<VqItemListIterator*>(wrapped_);
    return list ? list->Previous() : nullptr;
}

VqSharedStream* VqItem::SharedStreamIterator::Skip(VqStream* stream) {
    while (stream && !dynamic_cast<VqSharedStream*>(stream))
        stream = it_.Next(nullptr);
    // The loop ends only on a shared stream or null, so the static cast holds.
    return static_cast<VqSharedStream*>(stream);
}

VqSharedStream* VqItem::SharedStreamIterator::First() {
    return Skip(it_.First(nullptr));
}

VqSharedStream* VqItem::SharedStreamIterator::Next() {
    return Skip(it_.Next(nullptr));
}
