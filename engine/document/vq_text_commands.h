// VqTextCommands: the makers of the undoable formatting commands of text items. Each maker
// answers a new command owned by the caller (usually passed straight to the document's
// ExecuteCommand).
//
// Installed process-wide like the item command makers; the engine installs the real ones, tests
// install fakes. Without makers, GetTextCommands raises VqNullObject, and so does every text
// change that needs one. Whoever installs them keeps them alive until they are replaced or
// cleared. Threads: the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

class VqCommand;
class VqKitText;
class VqStream;
class VqTypingCommand;
struct ColumnStyleRecord;
struct HyperlinkInfo;

// What a text insertion command inserts, as callers hand it over (fields in this order). The
// command copies the characters; the caller keeps its bytes.
struct TextInsertion {
    int32_t length;         // characters; at least 1
    int32_t position;       // text offset; -1 replaces the selection
    int16_t insertMode;     // passed to pgInsert
    int16_t modifiers;      // passed to pgInsert
    int16_t drawMode;       // passed to pgInsert
    const char* characters; // not owned
};
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(TextInsertion) == 20 && offsetof(TextInsertion, characters) == 16,
              "the documented insertion record");
#else
static_assert(sizeof(TextInsertion) == 24 && offsetof(TextInsertion, characters) == 16,
              "the insertion record with a 64-bit pointer");
#endif
static_assert(offsetof(TextInsertion, position) == 4 && offsetof(TextInsertion, insertMode) == 8 &&
                  offsetof(TextInsertion, modifiers) == 10 &&
                  offsetof(TextInsertion, drawMode) == 12,
              "the documented offsets");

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

    // ---- Insertions, separators and text links ----
    // foTextInsertionCommand: inserts a copy of the record's characters through one kit undo
    // record (verb 7); undo and redo swap it. A length below 1 raises VqCommandException with
    // code 6 here, before any command exists.
    virtual VqCommand* NewTextInsertionCommand(VqKitText* text, const TextInsertion& insertion,
                                               int16_t undoNameId) = 0;
    // foInsertSeparatorCommand: one or two paragraph marks at the selection and a new
    // separator anchored to the paragraph after them; nothing for a container's text, nor on
    // the first Do unless the text is the only selected item.
    virtual VqCommand* NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) = 0;
    // CreateAndInsertTextHyperlink: a new text link to a copy of the target over the range
    // GetTextHyperlinkRange finds at the first Do (none: the command does nothing).
    virtual VqCommand* NewCreateAndInsertTextHyperlink(VqKitText* text,
                                                       const HyperlinkInfo& target) = 0;
    // Where a new text link may go: the selection less a final paragraph mark, when it is not
    // empty and overlaps no link of the text (touching one is fine). Else 0 with start = end = 0.
    virtual int GetTextHyperlinkRange(VqKitText* text, int32_t& start, int32_t& end) = 0;

    // ---- Typing ----
    // foTypingCommand: a run of typed keys whose first key is key; its undo name is the key's
    // kind (1 ordinary, 2 the kit's backspace). Its first Do types the key.
    virtual VqTypingCommand* NewTypingCommand(VqKitText* text, char key) = 0;
    // foForwardDeleteTypingCommand: a run of the kit's forward deletes (undo name 4); a redo
    // deletes again from the selection the first Do found.
    virtual VqTypingCommand* NewForwardDeleteTypingCommand(VqKitText* text) = 0;

    // ---- What the document's paste and text-to-frame make ----
    // foTextPasteCommand: pastes a copy of the stream's bytes (plain 1 characters, 0 RTF) over
    // the selection; undo brings the selection back with the records its start had.
    virtual VqCommand* NewTextPasteCommand(VqKitText* text, VqStream& stream, int32_t plain,
                                           int16_t undoNameId);
    // foTextPasteCommand: pastes a kit scrap made with pgCopy, which the maker takes over (also
    // when it raises).
    virtual VqCommand* NewTextPasteCommand(VqKitText* text, uintptr_t scrap, int16_t undoNameId);
    // CreateAndInsertTextHyperlink over the fixed range [start, end) of the text.
    virtual VqCommand* NewCreateAndInsertTextHyperlinkInRange(VqKitText* text,
                                                              const HyperlinkInfo& target,
                                                              int32_t start, int32_t end);
};

// Installs the process-wide makers (null: none); answers the ones installed before.
VqTextCommands* SetTextCommands(VqTextCommands* commands);
// The installed makers; VqNullObject when none are installed.
VqTextCommands& GetTextCommands();
