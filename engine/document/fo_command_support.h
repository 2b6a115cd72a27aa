// What the style, separator and link commands share: a lock of a text's kit record that answers
// its kit object, the meter of the kit memory that making an undo record takes (a command counts
// it in its size, so the stacks' limits see what the kit keeps for it), and the document's full
// layout after a change of its main text.
#pragma once

#include "vq_kit_text.h"

#include <cstddef>
#include <cstdint>

class foDocument;

// Locks the text's kit record for its lifetime. A text without a record or without a kit object
// raises VqNullObject at construction.
class KitTextLock {
public:
    explicit KitTextLock(const VqKitText& text);
    KitTextLock(const KitTextLock&) = delete;
    KitTextLock& operator=(const KitTextLock&) = delete;

    KitRef Object() const { return object_; }

private:
    VqKitText::RtfUser user_;
    KitRef object_;
};

// The kit's running total of allocated bytes in the engine record (0 without one).
size_t KitMemoryTotal();

// Notes the total at construction; Growth answers how much it rose since (0 when it fell).
class KitMemoryMeter {
public:
    KitMemoryMeter() : before_(KitMemoryTotal()) {}
    uint32_t Growth() const;

private:
    size_t before_;
};

// Applies an undo record (redo wanted, draw mode 0) and answers its reverse. A record the kit
// refuses stays as it was and raises VqNullObject; so does a missing one.
void SwapKitRecord(KitRef object, KitRef& record);

// The document laid out again after a change of its main text's flow: the main text fitted to
// the view, the size recalculated and the view redrawn where the size changed (UpdateLayout
// without a view size, with redraw, not forced). Nothing without a window.
void UpdateDocumentLayout(foDocument& document);

// Holds the layout of the document an item belongs to (or of the item, when it is an engine
// document) for a command step that moves or resizes many items: the document's size is
// recalculated once, by Finish, rather than after each item. Leaving by an exception ends the
// hold too, with the recalculation, so the size still follows the content (a failure of that
// recalculation while the first one unwinds is dropped). A document that goes away meanwhile is not
// touched; an item outside an engine document makes it do nothing.
class DocumentLayoutBatch {
public:
    explicit DocumentLayoutBatch(VqItem* item);
    DocumentLayoutBatch(const DocumentLayoutBatch&) = delete;
    DocumentLayoutBatch& operator=(const DocumentLayoutBatch&) = delete;
    ~DocumentLayoutBatch();
    // Ends the hold and runs what waited for it (may raise; the host may act meanwhile).
    void Finish();

private:
    VqItem::VqItemRef document_;
    bool held_ = false;
};
