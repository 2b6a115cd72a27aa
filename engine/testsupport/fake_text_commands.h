// FakeTextCommands: the engine's text command makers with a log, for tests. It installs itself
// for its lifetime (and puts back the makers it found); every command it makes is the engine's
// own. Each maker logs "<kind> <values> <undo name>" when called: "style 15",
// "columns 2 10 37", "columnStyle 3 37" (the rule kind), "insertion <length> <position>
// <undo name>", "separator <undo name>", "link <target kind>", "typing <key code>" and
// "forwardDelete".
#pragma once

#include "fo_text_commands.h"

#include <string>
#include <vector>

class FakeTextCommands : public foTextCommands {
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
    VqTypingCommand* NewTypingCommand(VqKitText* text, char key) override;
    VqTypingCommand* NewForwardDeleteTypingCommand(VqKitText* text) override;
    VqCommand* NewTextInsertionCommand(VqKitText* text, const TextInsertion& insertion,
                                       int16_t undoNameId) override;
    VqCommand* NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) override;
    VqCommand* NewCreateAndInsertTextHyperlink(VqKitText* text,
                                               const HyperlinkInfo& target) override;

    std::vector<std::string> log;

private:
    VqTextCommands* previous_;
};
