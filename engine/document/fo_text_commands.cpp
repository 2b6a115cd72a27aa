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
    return new foTextInsertionCommand(text, insertion, undoNameId);
}

VqTypingCommand* foTextCommands::NewTypingCommand(VqKitText* text, char key) {
    return new foTypingCommand(text, key);
}

VqTypingCommand* foTextCommands::NewForwardDeleteTypingCommand(VqKitText* text) {
    return new foForwardDeleteTypingCommand(text);
}

// ---- Style, column, separator and link makers: they come with their commands ----

VqCommand* foTextCommands::NewStyleChange(VqKitText*, int16_t) {
    throw VqNullObject();
}

VqCommand* foTextCommands::NewColumnStyleChange(VqKitText*, int16_t, int16_t, int16_t) {
    throw VqNullObject();
}

VqCommand* foTextCommands::NewColumnStyleChange(VqKitText*, const ColumnStyleRecord&, int16_t) {
    throw VqNullObject();
}

VqCommand* foTextCommands::NewInsertSeparatorCommand(VqKitText*, int16_t) {
    throw VqNullObject();
}

VqCommand* foTextCommands::NewCreateAndInsertTextHyperlink(VqKitText*, const HyperlinkInfo&) {
    throw VqNullObject();
}

int foTextCommands::GetTextHyperlinkRange(VqKitText*, int32_t& start, int32_t& end) {
    start = end = 0;
    return 0;
}
