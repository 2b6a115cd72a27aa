// The typing commands: one command per run of keystrokes in a text item, so that one undo
// step takes back a whole word or sentence. The kit accumulates the run's keystrokes in one
// undo record: every keystroke prepares the record with the run's verb and the record held so
// far, which extends it.
//
// Key kinds: a key equal to the kit's backspace character is kind 2, one equal to its
// forward-delete character kind 4, any other kind 1; the key byte is widened with its sign
// first, so a byte with the high bit set is always an ordinary key. The kinds are the kit's
// typing verbs and the commands' undo names.
//
// A forward-delete run is redone by deleting again from the selection its first Do found,
// not by the kit's redo record.
//
// The text is held by a liveness-checked reference: a command whose text is gone answers
// CanRedo and CanUndo false and never touches it. Threads: the user-interface thread.
#pragma once

#include "fo_text_edit_commands.h"
#include "vq_exception.h"
#include "vq_typing_command.h"

class foTypingCommand : public VqTypingCommand {
public:
    // The undo name is the key's kind.
    foTypingCommand(VqKitText* text, char key);
    // Disposes the record; tells a text that still names the command to forget it.
    ~foTypingCommand() override;

    // The first Do types the key (a key over a selection closes the run); later ones redo.
    void Do() override;
    // The text still lives.
    bool CanRedo() override;
    // Takes the run back and reports the text's style to the host.
    void Undo() override;
    bool CanUndo() override;
    // A kit record is held.
    bool HasEffect() override;
    // 16 + kit memory + the anchors' size.
    uint32_t GetSize() override;
    // Remembers the stack's change count.
    void OnStacked(VqCommandStack* stack) override;

    bool CanAppendKey(char key) override;
    void AppendKey(char key) override;
    void EndTypingRun() override { open_ = 0; }
    void DetachFromText() override { attached_ = 0; }

    // The kind of a key (1 ordinary, 2 backspace, 4 forward delete) under the kit's settings.
    static int16_t KindOf(char key);

    KitRef GetUndoRecord() const { return record_; }
    int IsOpen() const { return open_; }
    int IsUndone() const { return undone_; }

protected:
    VqKitText& Text() const;
    // Types key_ into the text and extends the run's record over it.
    void AddKeystroke(VqKitText& text);

    VqKitTextRef text_;
    char key_;
    KitRef record_ = 0;
    uint32_t kitMemory_ = 0;
    int32_t undone_ = 0;
    int32_t open_ = 1;
    int32_t changeCount_ = 0;
    int32_t attached_ = 1;
    foSubCmdAnchorFrames anchors_;     // as they stood before the run
    foSubCmdAnchorFrames redoAnchors_; // as they stood after it, taken at each undo
};

class foForwardDeleteTypingCommand : public foTypingCommand {
public:
    explicit foForwardDeleteTypingCommand(VqKitText* text);

    // A redo selects the recorded range again and deletes as many times as the run did.
    void Do() override;
    // Whatever the key: one more forward delete.
    void AppendKey(char key) override;

    uint32_t GetKeystrokes() const { return keystrokes_; }

private:
    int32_t selectionStart_ = -1;
    int32_t selectionEnd_ = -1;
    uint32_t keystrokes_ = 1;
};
