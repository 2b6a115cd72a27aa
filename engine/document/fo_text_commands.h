// foTextCommands: the engine's makers of the text commands, installed process-wide through
// SetTextCommands by the engine (and by tests that want the real commands). Every maker answers
// a new command owned by the caller. Threads: the user-interface thread.
#pragma once

#include "vq_text_commands.h"

class foTextCommands : public VqTextCommands {
public:
    // ---- Insertions, deletions, pastes and typing (fo_text_commands.cpp) ----
    VqCommand* NewTextInsertionCommand(VqKitText* text, const TextInsertion& insertion,
                                       int16_t undoNameId) override;
    VqTypingCommand* NewTypingCommand(VqKitText* text, char key) override;
    VqTypingCommand* NewForwardDeleteTypingCommand(VqKitText* text) override;

    // ---- Style, column, separator and link makers (fo_text_commands_style.cpp) ----
    VqCommand* NewStyleChange(VqKitText* text, int16_t undoNameId) override;
    VqCommand* NewColumnStyleChange(VqKitText* text, int16_t count, int16_t gap,
                                    int16_t undoNameId) override;
    VqCommand* NewColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style,
                                    int16_t undoNameId) override;
    VqCommand* NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) override;
    VqCommand* NewCreateAndInsertTextHyperlink(VqKitText* text,
                                               const HyperlinkInfo& target) override;
    int GetTextHyperlinkRange(VqKitText* text, int32_t& start, int32_t& end) override;
    // ---- End of the style makers ----

    // The process's one set of real makers.
    static foTextCommands& Instance();
};
