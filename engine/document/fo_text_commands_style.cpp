/*
 * Creates the commands for styles, columns, separators and links, and looks up a text's hyperlink
 * range without a command.
 */
#include "fo_text_commands.h"

#include "fo_link_commands.h"
#include "fo_separator_commands.h"
#include "fo_text_style_commands.h"

VqCommand* foTextCommands::NewStyleChange(VqKitText* text, int16_t undoNameId) {
    return new PgCmdStyleChange(text, undoNameId);
}

VqCommand* foTextCommands::NewColumnStyleChange(VqKitText* text, int16_t count, int16_t gap,
                                                int16_t undoNameId) {
    return new PgCmdColumnStyleChange(text, count, gap, undoNameId);
}

VqCommand* foTextCommands::NewColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style,
                                                int16_t undoNameId) {
    return new PgCmdColumnStyleChange(text, style, undoNameId);
}

VqCommand* foTextCommands::NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) {
    return new foInsertSeparatorCommand(text, undoNameId);
}

VqCommand* foTextCommands::NewCreateAndInsertTextHyperlink(VqKitText* text,
                                                           const HyperlinkInfo& target) {
    return new CreateAndInsertTextHyperlink(text, target);
}

int foTextCommands::GetTextHyperlinkRange(VqKitText* text, int32_t& start, int32_t& end) {
    // Both ends are cleared first, so a null text answers 0 with the range 0 to 0.
    start = end = 0;
    // The leading :: is needed because this member hides the free function of the same name. The
    // null test must stay ahead of the dereference.
    return text && ::GetTextHyperlinkRange(*text, start, end) ? 1 : 0;
}
