// VqTextCommands: the makers of the undoable formatting commands of text items. Each maker
// answers a new command owned by the caller (usually passed straight to the document's
// ExecuteCommand).
//
// Installed process-wide like the item command makers; the engine installs the real ones, tests
// install fakes. Without makers, GetTextCommands raises VqNullObject, and so does every text
// change that needs one. Whoever installs them keeps them alive until they are replaced or
// cleared. Threads: the user-interface thread.
#pragma once

#include <cstdint>

class VqCommand;
class VqKitText;
struct ColumnStyleRecord;

class VqTextCommands {
public:
    // The undo names the text item's changes use.
    static constexpr int16_t kUndoStyle = 15;
    static constexpr int16_t kUndoColumns = 37;

    virtual ~VqTextCommands() = default;
    // PgCmdStyleChange: its first Do takes a kit undo record of the text's formatting as it is
    // (the change itself follows the command); later Do and Undo swap the formatting through it.
    virtual VqCommand* NewStyleChange(VqKitText* text, int16_t undoNameId) = 0;
    // PgCmdColumnStyleChange: sets the text's column count and gap (a gap of 0 becomes 4).
    virtual VqCommand* NewColumnStyleChange(VqKitText* text, int16_t count, int16_t gap,
                                            int16_t undoNameId) = 0;
    // PgCmdColumnStyleChange: applies a column-style record, keeping the old one for undo.
    virtual VqCommand* NewColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style,
                                            int16_t undoNameId) = 0;
};

// Installs the process-wide makers (null: none); answers the ones installed before.
VqTextCommands* SetTextCommands(VqTextCommands* commands);
// The installed makers; VqNullObject when none are installed.
VqTextCommands& GetTextCommands();
