/*
 * Inserts a separator into a text at the start of its selection, as a command that can be undone
 * and redone. The first Do inserts one or two paragraph marks, each under its own kit record, then
 * makes the separator and the adopt command that joins it to the text; a redo swaps the kit
 * records back in and reuses both objects. Either way Settle then styles, anchors, places and
 * selects the separator. Undo works backwards, taking the separator out before the marks it is
 * anchored to. Text, document and separator are held through references, because the host may
 * delete them between or during calls.
 */
#include "fo_separator_commands.h"

#include "fo_command_support.h"
#include "fo_document.h"
#include "vq_container_style.h"
#include "vq_exception.h"
#include "vq_geometry_hint.h"
#include "vq_layout_attributes.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_wait_cursor_user.h"

foInsertSeparatorCommand::foInsertSeparatorCommand(VqKitText* text, int16_t undoNameId)
    : VqCommand(undoNameId), text_(text) {
    // Taken now, so that the layout can still be updated through the document after the text has
    // gone.
    if (text)
        document_.Set(text->GetFoDocument());
}

foInsertSeparatorCommand::~foInsertSeparatorCommand() {
    if (first_)
        pgDisposeUndo(first_);
    if (second_)
        pgDisposeUndo(second_);
}

VqKitText& foInsertSeparatorCommand::Text() const {
    VqKitText* text = text_.Get();
    if (!text)
        throw VqNullObject();
    return *text;
}

VqSeparator* foInsertSeparatorCommand::GetSeparator() const {
    return dynamic_cast<VqSeparator*>(separator_.Get());
}

bool foInsertSeparatorCommand::CanRedo() {
    VqKitText* text = text_.Get();
    if (!text || text->IsContainerText())
        return false;
    // After the first Do the selection no longer matters: a redo needs just the adopt command and
    // the separator, as the anchor is already fixed.
    if (!firstPending_)
        return adopt_ && GetSeparator();
    VqDocument* document = text->GetDocument(0);
    return document && document->GetSelection().IsOnlySelected(text);
}

bool foInsertSeparatorCommand::CanUndo() {
    // The second record is not asked for, because the second mark is inserted only when the anchor
    // needs it.
    return adopt_ && first_ && text_.Get() && GetSeparator();
}

void foInsertSeparatorCommand::Do() {
    if (!CanRedo())
        return;
    VqCommand::Do();
    const VqWaitCursorUser wait;
    VqKitText& text = Text();
    if (firstPending_) {
        InsertParagraphMarks(text);
        auto made = std::make_unique<VqSeparator>();
        try {
            separator_.Set(made.get());
            adopt_ = std::make_unique<VqAdoptItemCommand>(&text, made.get(), GetUndoNameId());
        } catch (...) {
            // The separator goes with the pointer; the reference must not keep its address.
            separator_.Set(nullptr);
            throw;
        }
        // The adopt command holds the separator from here on: a failure below leaves one owner.
        made.release();
        // Cleared only once the adopt command exists, so the redo path never meets a null adopt_.
        firstPending_ = 0;
    } else {
        const KitTextLock lock(text);
        // The first mark goes in before the second, whose position was counted with the first
        // already in the text; Undo swaps them in the opposite order.
        SwapKitRecord(lock.Object(), first_);
        if (second_)
            SwapKitRecord(lock.Object(), second_);
    }
    try {
        adopt_->Do();
        Settle(text);
    } catch (...) {
        // A separator that could not join, be styled or placed leaves the text again: the
        // command, which the failure destroys, takes it along.
        try {
            // The failure may have come before the separator joined, so the adopt is undone only
            // if the text really is its parent. A second failure here is swallowed so that the
            // caller gets the original one.
            VqSeparator* separator = GetSeparator();
            if (separator && separator->GetParent(0) == &text)
                adopt_->Undo();
        } catch (...) {
        }
        throw;
    }
}

// Styles, anchors and places the separator, selects it and lays the document out.
void foInsertSeparatorCommand::Settle(VqKitText& text) {
    VqSeparator* separator = GetSeparator();
    if (!separator)
        throw VqNullObject();
    ContainerStyle style;
    separator->GetDefaultStyle(style);
    style.requestMask = 0xFFFFFFFFu;
    separator->ApplyStyle(style);

    auto* position = dynamic_cast<VqVerticalPositionAttribute*>(separator->FindAttribute(56));
    if (!position) {
        separator->SetAttribute(new VqVerticalPositionAttribute(-1));
        // Looked up again so that the anchor below is written to the attribute the separator
        // actually holds.
        position = dynamic_cast<VqVerticalPositionAttribute*>(separator->FindAttribute(56));
        if (!position)
            throw VqNullObject();
    }
    // The position after the first mark, kept in the command, so a redo anchors at the same place
    // without reading the selection.
    position->anchor = anchorStart_;
    position->reanchorPending = 1;
    PlaceSeparator(text, *separator);

    // The selection tells the host, which may delete the text meanwhile: the document is taken
    // again through its reference and the text is not touched after.
    if (VqDocument* document = text.GetDocument(0))
        document->GetSelection().Select(separator, 0);
    if (auto* document = dynamic_cast<foDocument*>(document_.Get()))
        UpdateDocumentLayout(*document);
}

void foInsertSeparatorCommand::Undo() {
    if (!CanUndo())
        return;
    VqCommand::Undo();
    VqKitText& text = Text();
    adopt_->Undo();
    {
        const KitTextLock lock(text);
        if (second_)
            SwapKitRecord(lock.Object(), second_);
        SwapKitRecord(lock.Object(), first_);
    }
    // The items anchored after the marks go back up as the text is laid out again.
    text.PaginateNow(-1);
    if (auto* document = dynamic_cast<foDocument*>(document_.Get()))
        UpdateDocumentLayout(*document);
}

uint32_t foInsertSeparatorCommand::GetSize() {
    return 580 + (adopt_ ? adopt_->GetSize() : 0);
}

void foInsertSeparatorCommand::InsertMark(VqKitText& text, KitRef& record) {
    const KitTextLock lock(text);
    const KitGlobals* globals = text.KitCodes();
    const char mark = static_cast<char>(globals ? globals->parChar : 13);
    // A typing record held so far is extended by the kit.
    const KitRef made =
        pgPrepareUndo(lock.Object(), KIT_UNDO_TYPING, reinterpret_cast<void*>(record));
    if (!made)
        throw VqAllocationException();
    // Stored before the insertion, so that the destructor disposes the record even when pgInsert
    // fails.
    record = made;
    if (!pgInsert(lock.Object(), &mark, 1, anchorStart_, 2, 0, 0))
        throw VqAllocationException(0, 1);
    text.PaginateNow(pgTextSize(lock.Object()));
}

void foInsertSeparatorCommand::InsertParagraphMarks(VqKitText& text) {
    {
        const KitTextLock lock(text);
        pgGetSelection(lock.Object(), &anchorStart_, &anchorEnd_);
    }
    // Only the start of the selection counts, and the selected characters stay. In a long enough
    // text, a selection from 5 to 9 puts the mark at 5, and the anchor range then moves from 5-6
    // to 6-7, just behind the mark.
    anchorEnd_ = anchorStart_ + 1;
    text.ClampRange(anchorStart_, anchorEnd_, 0);
    InsertMark(text, first_);
    ++anchorStart_;
    ++anchorEnd_;
    text.ClampRange(anchorStart_, anchorEnd_, 0);

    const KitTextLock lock(text);
    const KitRef object = lock.Object();
    // The anchor needs a character behind it: at 11 in a text of 11 characters, 11 < 11 fails and
    // a second mark is inserted there.
    bool ownParagraph = anchorStart_ < pgTextSize(object);
    const int32_t exclusions = pgNumExclusions(object);
    // Exclusions are numbered from 1. One already attached at the anchor position also calls for
    // the second mark.
    for (int32_t i = 1; ownParagraph && i <= exclusions; ++i)
        ownParagraph = pgGetAttachedPar(object, i) != anchorStart_;
    if (!ownParagraph)
        InsertMark(text, second_);
}

void foInsertSeparatorCommand::PlaceSeparator(VqKitText& text, VqSeparator& separator) {
    KitRect rect{};
    {
        const KitTextLock lock(text);
        const select_pair range{anchorStart_, anchorEnd_};
        pgTextRect(lock.Object(), &range, 0, 0, &rect);
    }
    int32_t width = 0;
    int32_t gap = 0;
    text.GetColumnLayout(width, gap);
    // Computed in 64 bits so that the subtraction cannot overflow; a column no wider than both
    // insets still gives a width of 1.
    const int64_t inner = static_cast<int64_t>(width) - 2 * kInset;
    separator.SetSize({static_cast<int32_t>(inner > 1 ? inner : 1), kHeight}, 0, 1);
    // One below the anchor's rectangle, so a bottom of 140 gives 141; at INT32_MAX the addition
    // would overflow and is left out.
    const int32_t top = rect.bottom < INT32_MAX ? rect.bottom + 1 : rect.bottom;
    separator.SetLocation({kInset, top}, 1, 1);
    VqGeometryHint left, hintTop, right, bottom;
    // Read first so that the top and bottom hints are handed back as they were, with just the left
    // and right values changed.
    separator.GetGeometryHints(left, hintTop, right, bottom);
    left.value = kInset;
    right.value = kInset;
    separator.SetGeometryHints(left, hintTop, right, bottom, 0, 0);
}
