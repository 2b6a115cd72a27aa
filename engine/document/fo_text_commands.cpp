/*
 * Creates the commands for text edits and hands them out as base class pointers; the text itself
 * changes only when a command's Do runs.
 */
#include "fo_text_commands.h"

#include "fo_text_edit_commands.h"
#include "fo_typing_command.h"
#include "vq_exception.h"

foTextCommands& foTextCommands::Instance() {
    static foTextCommands commands;
    return commands;
}

VqCommand* foTextCommands::NewTextInsertionCommand(VqKitText* text, const TextInsertion& insertion,
                                                   int16_t undoNameId) {
    // The constructor copies the characters, and raises for a length below 1.
    return new foTextInsertionCommand(text, insertion, undoNameId);
}

VqTypingCommand* foTextCommands::NewTypingCommand(VqKitText* text, char key) {
    return new foTypingCommand(text, key);
}

VqTypingCommand* foTextCommands::NewForwardDeleteTypingCommand(VqKitText* text) {
    return new foForwardDeleteTypingCommand(text);
}
