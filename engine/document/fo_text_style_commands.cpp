/*
 * Makes two kinds of formatting change on a text undoable. PgCmdStyleChange must be executed
 * before its caller changes the formatting: the first Do only captures the present state, and from
 * then on Do and Undo both exchange that state with the text's. PgCmdColumnStyleChange instead
 * carries the old and new values itself and writes one set or the other through Apply, so it must
 * be constructed while the text still has its old columns.
 */
#include "fo_text_style_commands.h"

#include "fo_document.h"
#include "fo_command_support.h"
#include "vq_exception.h"

#include <algorithm>

// ---- PgCmdStyleChange ----

PgCmdStyleChange::PgCmdStyleChange(VqKitText* text, int16_t undoNameId)
    : VqCommand(undoNameId), text_(text) {}

PgCmdStyleChange::~PgCmdStyleChange() {
    if (record_)
        pgDisposeUndo(record_);
}

bool PgCmdStyleChange::CanRedo() {
    return text_.Get() != nullptr;
}

bool PgCmdStyleChange::CanUndo() {
    return text_.Get() != nullptr;
}

void PgCmdStyleChange::Do() {
    // A held record means the formatting was captured by an earlier Do, so this is a redo.
    // Swapping works the same in both directions, which lets Undo serve for it.
    if (record_) {
        Undo();
        return;
    }
    VqKitText* text = text_.Get();
    if (!text)
        throw VqNullObject();
    VqCommand::Do();
    const KitTextLock lock(*text);
    const KitMemoryMeter meter;
    // Without the record the change that follows could not be taken back: refuse it.
    record_ = pgPrepareUndo(lock.Object(), KIT_UNDO_FORMAT, nullptr);
    if (!record_)
        throw VqAllocationException();
    memory_ = meter.Growth();
}

void PgCmdStyleChange::Undo() {
    VqKitText* text = text_.Get();
    if (!text)
        throw VqNullObject();
    VqCommand::Undo();
    {
        // The inner block ends the lock before the selection, growth and redraw calls below.
        const KitTextLock lock(*text);
        const KitMemoryMeter meter;
        SwapKitRecord(lock.Object(), record_);
        memory_ += meter.Growth();
    }
    int32_t start = 0;
    int32_t end = 0;
    text->GetSelection(start, end);
    // The detour through 0..0 makes the second call a real change of selection, unless the range
    // was 0..0 to begin with.
    text->SetSelection(0, 0, 1);
    text->ShowCaret(0);
    text->SetSelection(start, end, 1);
    text->AutoGrow(1, 0, 1);
    text->Invalidate(1, nullptr);
    if (foDocument* document = text->GetFoDocument())
        document->SendStyleInfo(text, 0);
}

uint32_t PgCmdStyleChange::GetSize() {
    return 28 + memory_;
}

// ---- PgCmdColumnStyleChange ----

PgCmdColumnStyleChange::PgCmdColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style,
                                               int16_t undoNameId)
    : VqCommand(undoNameId), newStyle_(style), styleForm_(1), text_(text) {
    if (VqKitText* resolved = text_.Get()) {
        resolved->GetDefaultColumnStyle(oldStyle_);
        resolved->GetColumnStyle(oldStyle_);
        // With the new style's mask, undo writes back the same fields that Do changes.
        oldStyle_.mask = style.mask;
    }
}

PgCmdColumnStyleChange::PgCmdColumnStyleChange(VqKitText* text, int16_t count, int16_t gap,
                                               int16_t undoNameId)
    : VqCommand(undoNameId), styleForm_(0), text_(text) {
    // Kept inside what the text can lay out and archive.
    newCount_ = std::clamp<int16_t>(count, 1, VqKitText::kMaxColumns);
    // Exactly 0 becomes 4 but a negative gap becomes 0: -3 gives 0, 0 gives 4, 10 stays 10.
    newGap_ = gap == 0 ? int16_t(4) : std::max<int16_t>(gap, 0);
    if (VqKitText* resolved = text_.Get()) {
        VqKitText::RtfUser user(*resolved, 0);
        if (user.Get()) {
            oldCount_ = user->columnCount;
            oldGap_ = user->columnGap;
        } else {
            // Without a kit record the item's own copies supply the old values, cut to what an
            // int16_t holds: a count of 0 is kept as 1, one of 40000 as 32767.
            oldCount_ = static_cast<int16_t>(std::clamp(resolved->columnCount, 1, 0x7FFF));
            oldGap_ = static_cast<int16_t>(std::clamp(resolved->columnGap, 0, 0x7FFF));
        }
    }
}

bool PgCmdColumnStyleChange::CanRedo() {
    return text_.Get() != nullptr;
}

bool PgCmdColumnStyleChange::CanUndo() {
    return text_.Get() != nullptr;
}

void PgCmdColumnStyleChange::Do() {
    Apply(newStyle_, newCount_, newGap_);
}

void PgCmdColumnStyleChange::Undo() {
    Apply(oldStyle_, oldCount_, oldGap_);
}

void PgCmdColumnStyleChange::SetColumns(VqKitText& text, int16_t count, int16_t gap) {
    // Written whether or not a kit record exists, since the constructor falls back on these
    // copies.
    text.columnCount = count;
    text.columnGap = gap;
    VqKitText::RtfUser user(text, 0);
    if (user.Get()) {
        user->columnCount = count;
        user->columnGap = gap;
    }
}

void PgCmdColumnStyleChange::Apply(const ColumnStyleRecord& style, int16_t count, int16_t gap) {
    VqKitText* text = text_.Get();
    if (!text)
        throw PgCmdException(101);
    if (styleForm_)
        text->SetColumnStyle(style);
    else
        SetColumns(*text, count, gap);
    text->InvalidateRange(0, -1);
    text->SyncAreaBounds(1);
    foDocument* document = text->GetFoDocument();
    // For a main text the layout of the whole document takes the place of growing the one item.
    if (document && text->IsMainText())
        UpdateDocumentLayout(*document);
    else
        text->AutoGrow(1, 0, 1);
    text->Invalidate(1, nullptr);
}

uint32_t PgCmdColumnStyleChange::GetSize() {
    return 96;
}
