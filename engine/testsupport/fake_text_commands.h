// FakeTextCommands: the text command makers for tests. It installs itself for its lifetime (and
// puts back the makers it found). Every command logs "<kind> <values> <undo name>" when made:
// "style 15", "columns 2 10 37", "columnStyle 3 37" (the rule kind), and the edit commands'
// lines below. Do performs the change as
// the engine's commands do (the style command takes a kit undo record of the formatting, the
// column commands set the columns or the rule); Undo reverses it through the kit's undo or the
// values kept. Typing commands log "typing <key code>" and "forwardDelete".
#pragma once

#include "vq_text_commands.h"

#include <string>
#include <vector>

class FakeTextCommands : public VqTextCommands {
public:
    FakeTextCommands();
    FakeTextCommands(const FakeTextCommands&) = delete;
    FakeTextCommands& operator=(const FakeTextCommands&) = delete;
    ~FakeTextCommands() override;

    VqCommand* NewStyleChange(VqKitText* text, int16_t undoNameId) override;
    VqCommand* NewColumnStyleChange(VqKitText* text, int16_t count, int16_t gap,
                                    int16_t undoNameId) override;
    VqCommand* NewColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style,
                                    int16_t undoNameId) override;
    // "typing <key code>" and "forwardDelete" (see fake_typing_command.h).
    VqTypingCommand* NewTypingCommand(VqKitText* text, char key) override;
    VqTypingCommand* NewForwardDeleteTypingCommand(VqKitText* text) override;

    // ---- Insertions, separators and text links (fake_text_edit_commands.cpp) ----
    // They log "insertion <length> <position> <undo name>", "separator <undo name>" and
    // "link <target kind>".
    VqCommand* NewTextInsertionCommand(VqKitText* text, const TextInsertion& insertion,
                                       int16_t undoNameId) override;
    VqCommand* NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) override;
    VqCommand* NewCreateAndInsertTextHyperlink(VqKitText* text,
                                               const HyperlinkInfo& target) override;
    int GetTextHyperlinkRange(VqKitText* text, int32_t& start, int32_t& end) override;

    std::vector<std::string> log;

private:
    VqTextCommands* previous_;
};
