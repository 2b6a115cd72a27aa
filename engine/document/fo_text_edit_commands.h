// The undoable text edits: insertion, deletion and paste in a text item, each wrapping the undo
// records of the text kit (pgPrepareUndo before the change, pgUndo to reverse it and answer
// the record that reverses it again) into an engine command, so that text changes share the
// document's undo history with item changes.
//
// Items anchored to a text position (frames, separators and pictures that flow with a
// paragraph) move when the text changes; every text command records where they were anchored
// before its change and puts them back when it is undone (foSubCmdAnchorFrames).
//
// Lifetimes: the commands hold their text, and the anchor records their items, by liveness-
// checked references. A command whose text is gone answers CanRedo and CanUndo false, and a Do
// or Undo reached anyway raises VqNullObject without touching anything; an anchor record whose
// item is gone is skipped. A text without a kit record makes Do and Undo raise VqNullObject;
// the command keeps the state it had.
//
// Sizes: each command adds to its size the kit memory that its undo records took (the kit's
// running total before and after making them), so the stacks' size limits count that memory.
// Threads: the user-interface thread.
#pragma once

#include "pgkit.h"
#include "vq_command.h"
#include "vq_item.h"
#include "vq_kit_text.h"
#include "vq_text_commands.h"

#include <cstdint>
#include <memory>
#include <vector>

class VqMemoryStream;
class VqStream;

// Where one anchored item stood: the anchor offset of its vertical position attribute and the
// value of its top-edge hint.
struct foRecordedAnchorInfo {
    int32_t anchorOffset = -1;
    int32_t topOffset = 0;
    VqItem::VqItemRef item; // skipped once the item is gone
};

// The anchor bookkeeping of a text command.
class foSubCmdAnchorFrames : public VqExceptionAware {
public:
    foSubCmdAnchorFrames() = default;
    foSubCmdAnchorFrames(const foSubCmdAnchorFrames&) = delete;
    foSubCmdAnchorFrames& operator=(const foSubCmdAnchorFrames&) = delete;

    // Drops the records, then records every item anchored to text (as the text's engine
    // document collects them) that has a vertical position attribute. Nothing without an
    // engine document.
    void Record(VqKitText& text);
    // Puts every recorded item that still lives back at its anchor offset and top offset.
    // An item that changed gets both keep flags of its attribute set, so the next placement
    // keeps what was restored, and its hints written back with layout.
    void Restore();
    // 244 + 12 per record.
    uint32_t GetSize() const;
    size_t GetCount() const { return records_.size(); }

private:
    std::vector<std::unique_ptr<foRecordedAnchorInfo>> records_;
};

// The kit object of a text, read through its locked record; a text without a record or kit
// object raises VqNullObject.
KitRef RequireKitObject(const VqKitText& text);
// Clears the kit's last error of object, so that a call answering 0 can tell a failure from a
// call that had nothing to do.
void ClearKitError(KitRef object);
// Raises the failure the kit noted since ClearKitError: VqAllocationException for memory,
// VqErrorException with the kit's code otherwise; nothing when none was noted.
void RaiseKitError(KitRef object);

// The common part of the commands that change a text through one kit undo record: the text
// (held by a checked reference), the record (disposed with the command) and the kit memory the
// record holds. Redo needs the text; undo needs the text and a record.
class foKitRecordTextCommand : public VqCommand {
public:
    ~foKitRecordTextCommand() override;
    bool CanRedo() override;
    bool CanUndo() override;

    KitRef GetUndoRecord() const { return record_; }

protected:
    foKitRecordTextCommand(VqKitText* text, int16_t undoNameId)
        : VqCommand(undoNameId), text_(text) {}

    // Selects the text alone, swaps the record for its reverse, grows or shrinks the box and
    // puts the anchored items back as anchors recorded them.
    void Reverse(foSubCmdAnchorFrames& anchors);

    VqKitTextRef text_;
    KitRef record_ = 0;
    uint32_t kitMemory_ = 0;
};

// Inserts a copy of an insertion record's characters (kit verb 7); undo and redo swap the
// kit record for its reverse.
class foTextInsertionCommand : public foKitRecordTextCommand {
public:
    // A length below 1 raises VqCommandException with code 6; characters null with a positive
    // length raises VqNullObject. The characters are copied (length + 1 bytes, zero-filled).
    foTextInsertionCommand(VqKitText* text, const TextInsertion& insertion, int16_t undoNameId);

    // The first Do inserts and drops the copy of the characters (also when it fails); later
    // ones are redos through the held record.
    void Do() override;
    // Selects the text alone, swaps the record, grows or shrinks the box, restores anchors.
    void Undo() override;
    // 48 + kit memory + the anchors' size.
    uint32_t GetSize() override;

    bool HoldsCharacters() const { return characters_ != nullptr; }

private:
    TextInsertion insertion_;
    std::unique_ptr<char[]> characters_; // until the first Do ends
    foSubCmdAnchorFrames anchors_;       // as they stood before the change
    foSubCmdAnchorFrames redoAnchors_;   // as they stood after it, taken at each undo
};

// Deletes the text's current selection (kit verb 3, pgCut keeping no scrap); an empty
// selection still makes a record and runs the cut.
class foTextDeletionCommand : public foKitRecordTextCommand {
public:
    foTextDeletionCommand(VqKitText* text, int16_t undoNameId);

    void Do() override;
    void Undo() override;
    // 16 + kit memory + the anchors' size.
    uint32_t GetSize() override;

private:
    foSubCmdAnchorFrames anchors_;     // as they stood before the change
    foSubCmdAnchorFrames redoAnchors_; // as they stood after it, taken at each undo
};

// Pastes a stream (plain characters or RTF) or a kit scrap at the text's selection. The first
// Do remembers the selection and the style, paragraph and font records at its start; a stream
// is first turned into a scrap (BuildScrap) after the selection was cut with its own record.
// Undo reverses the paste and the cut and puts the remembered records back at the start.
// The base's record is the paste's (its undo after a Do, its redo after an Undo); the cut's
// record alternates with it.
class foTextPasteCommand : public foKitRecordTextCommand {
public:
    // A copy of the stream's bytes is kept (the caller keeps its stream); plain 1 for
    // characters, 0 for RTF.
    foTextPasteCommand(VqKitText* text, VqStream& stream, int32_t plain, int16_t undoNameId);
    // scrap: a kit scrap made with pgCopy, which the command takes over (disposed with it).
    foTextPasteCommand(VqKitText* text, KitRef scrap, int16_t undoNameId);
    ~foTextPasteCommand() override;

    // An RTF read failure raises the reader's exception; whatever the reader had inserted is
    // taken out again and the cut put back, so the text is as it was.
    void Do() override;
    void Undo() override;
    // The text is there and the command was done (an empty paste makes no kit record).
    bool CanUndo() override;
    // 2908 + the source's length + the anchors' size + the scrap's kit size.
    uint32_t GetSize() override;

    KitRef GetScrap() const { return scrap_; }

private:
    // The stream's bytes inserted at the selection start, the source emptied, the inserted
    // range cut out again as the scrap.
    void BuildScrap(VqKitText& text, KitRef object);

    std::unique_ptr<VqMemoryStream> source_;
    int32_t plain_ = 1;
    int32_t selectionStart_ = 0;
    int32_t selectionEnd_ = 0;
    KitRef scrap_ = 0;
    int32_t done_ = 0;
    KitRef cutRecord_ = 0; // the cut of a selection a stream replaced, 0 when none
    KitStyle style_{};
    KitStyle styleMask_{};
    KitPar par_{};
    KitPar parMask_{};
    KitFont font_{};
    KitFont fontMask_{};
    foSubCmdAnchorFrames anchors_;     // as they stood before the change
    foSubCmdAnchorFrames redoAnchors_; // as they stood after it, taken at each undo
};
