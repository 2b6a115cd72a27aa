// The formatting commands of text items.
//
// PgCmdStyleChange records the text's formatting in a kit undo record before the caller
// changes it (the caller applies the change right after executing the command); Undo and every
// later Do swap the formatting through that record.
//
// PgCmdColumnStyleChange sets a text's column rule (style form) or its column count and gap
// (count form), keeping the old values from construction, and lays the text out again.
//
// Both hold their text through a reference: once the text is gone CanUndo and CanRedo answer
// false, and Do or Undo called anyway raise (VqNullObject, PgCmdException 101) without touching
// anything. Threads: the user-interface thread.
#pragma once

#include "column_style_record.h"
#include "pgkit.h"
#include "vq_command.h"
#include "vq_kit_text.h"

class PgCmdStyleChange : public VqCommand {
public:
    PgCmdStyleChange(VqKitText* text, int16_t undoNameId);
    // Disposes the kit record.
    ~PgCmdStyleChange() override;
    // First: a kit undo record of the formatting (VqAllocationException when the kit has no
    // memory for it). Later: Undo.
    void Do() override;
    // Swaps the formatting through the record, then redraws the text, grows it to its content
    // and reports its settings to an engine document.
    void Undo() override;
    bool CanRedo() override;
    bool CanUndo() override;
    // 28 and the kit memory the record took.
    uint32_t GetSize() override;

    KitRef GetKitRecord() const { return record_; }

private:
    VqKitTextRef text_;
    KitRef record_ = 0;
    uint32_t memory_ = 0;
};

class PgCmdColumnStyleChange : public VqCommand {
public:
    // Style form: applies the fields style.mask names.
    PgCmdColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style, int16_t undoNameId);
    // Count form: a gap of 0 becomes 4.
    PgCmdColumnStyleChange(VqKitText* text, int16_t count, int16_t gap, int16_t undoNameId);
    void Do() override;
    void Undo() override;
    bool CanRedo() override;
    bool CanUndo() override;
    // 96.
    uint32_t GetSize() override;

    const ColumnStyleRecord& GetOldStyle() const { return oldStyle_; }
    int16_t GetOldCount() const { return oldCount_; }
    int16_t GetOldGap() const { return oldGap_; }
    int16_t GetNewGap() const { return newGap_; }

    // Stores count and gap in the text's kit record and in the item's own copies.
    static void SetColumns(VqKitText& text, int16_t count, int16_t gap);

private:
    void Apply(const ColumnStyleRecord& style, int16_t count, int16_t gap);

    ColumnStyleRecord newStyle_;
    ColumnStyleRecord oldStyle_;
    int16_t newCount_ = 1;
    int16_t oldCount_ = 1;
    int16_t newGap_ = 0;
    int16_t oldGap_ = 0;
    int32_t styleForm_;
    VqKitTextRef text_;
};
