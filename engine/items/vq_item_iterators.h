// The item's own iterators over its children. None owns what it yields.
#pragma once

#include "vq_item.h"
#include "vq_item_iterator.h"

// The children, head (front-most) first; an item without children yields nothing.
class VqItem::ChildIterator : public VqItemListIterator {
public:
    explicit ChildIterator(const VqItem* item)
        : VqItemListIterator(item ? item->GetChildList() : nullptr) {}
};

// The children with hidden ones skipped in all four directions.
class VqItem::NoHiddenVisOrderIterator : public VqItemListIterator {
public:
    explicit NoHiddenVisOrderIterator(const VqItem* item);
    VqItem* First() override;
    VqItem* Next() override;
    VqItem* Last() override;
    VqItem* Previous() override;
    VqDocument* GetDocument() const { return document_; }

private:
    VqItem* SkipForward(VqItem* item);
    VqItem* SkipBackward(VqItem* item);
    VqDocument* document_;
};

// The children in visual order as the item's document orders them (outside a document, a
// plain ChildIterator). Owns and deletes the wrapped iterator.
class VqItem::VisOrderIterator : public VqItemIterator {
public:
    explicit VisOrderIterator(VqItem* item);
    VisOrderIterator(const VisOrderIterator&) = delete;
    VisOrderIterator& operator=(const VisOrderIterator&) = delete;
    ~VisOrderIterator() override;
    VqItem* First() override;
    VqItem* Next() override;
    VqItem* Last();
    VqItem* Previous();

private:
    VqItemIterator* wrapped_;
};

// Every entry of the item's stream set, by index.
class VqItem::StreamIterator : public VqExceptionAware {
public:
    explicit StreamIterator(const VqItem& item) : it_(item.streams_) {}
    VqStream* First() { return it_.First(nullptr); }
    VqStream* Next() { return it_.Next(nullptr); }

private:
    VqStreamComplex::Iterator it_;
};

// The entries of the stream set that are shared streams.
class VqItem::SharedStreamIterator : public VqExceptionAware {
public:
    explicit SharedStreamIterator(const VqItem& item) : it_(item.streams_) {}
    VqSharedStream* First();
    VqSharedStream* Next();

private:
    VqSharedStream* Skip(VqStream* stream);
    VqStreamComplex::Iterator it_;
};
