// VqTypingCommand: the command of one run of keystrokes in a text item, so that one undo step
// takes back a whole word rather than one character. The text keeps its current typing command
// (VqKitText::typingCommand, not owned: the document's command stack owns it once executed) and
// offers each new key to it first.
//
// A run is open from construction until EndTypingRun; a key joins it only while CanAppendKey
// says so (same kind of key, a caret, nothing else reached the stack since it was stacked).
// While attached the command names its text as the text names it; DetachFromText ends that,
// and a command destroyed while attached tells its text to forget it. Threads: the
// user-interface thread.
#pragma once

#include "vq_command.h"

class VqTypingCommand : public VqCommand {
public:
    using VqCommand::VqCommand;

    // Whether key may join the run: the run is open, key is of the kind of the run's keys
    // (ordinary, backspace, forward delete), the text's selection is a caret and the command
    // stack changed in nothing since the command was stacked.
    virtual bool CanAppendKey(char key) = 0;
    // Types key as the next keystroke of the run (a forward-delete run types another forward
    // delete whatever the key). May raise (a kit that cannot record the keystroke).
    virtual void AppendKey(char key) = 0;
    // Closes the run: no further key joins it.
    virtual void EndTypingRun() = 0;
    // The text no longer names this command as its current one.
    virtual void DetachFromText() = 0;
};
