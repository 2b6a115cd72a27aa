/*
 * Puts a log in front of the engine's text command makers. The constructor installs the object as
 * the current maker and keeps the one it replaced; the destructor puts that one back, so nested
 * instances must end in the reverse order of their construction. Each maker writes its log line
 * first and then delegates with unchanged arguments, so a call that throws in the engine is still
 * logged.
 */
#include "fake_text_commands.h"

#include "column_style_record.h"
#include "hyperlink_info_holder.h"

#include <string>

// log is declared before previous_, so it already exists when this initializer makes the object
// reachable as the current maker.
FakeTextCommands::FakeTextCommands() : previous_(SetTextCommands(this)) {}

FakeTextCommands::~FakeTextCommands() {
    SetTextCommands(previous_);
}

VqCommand* FakeTextCommands::NewStyleChange(VqKitText* text, int16_t undoNameId) {
    log.push_back("style " + std::to_string(undoNameId));
    return foTextCommands::NewStyleChange(text, undoNameId);
}

VqCommand* FakeTextCommands::NewColumnStyleChange(VqKitText* text, int16_t count, int16_t gap,
                                                  int16_t undoNameId) {
    log.push_back("columns " + std::to_string(count) + " " + std::to_string(gap) + " " +
                  std::to_string(undoNameId));
    return foTextCommands::NewColumnStyleChange(text, count, gap, undoNameId);
}

VqCommand* FakeTextCommands::NewColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style,
                                                  int16_t undoNameId) {
    // Of the style only ruleKind is logged, so a test cannot tell from the log whether the other
    // fields differ.
    log.push_back("columnStyle " + std::to_string(style.ruleKind) + " " +
                  std::to_string(undoNameId));
    return foTextCommands::NewColumnStyleChange(text, style, undoNameId);
}

VqTypingCommand* FakeTextCommands::NewTypingCommand(VqKitText* text, char key) {
    // The cast keeps codes above 127 positive: key 0xE9 logs as 233, where a signed char would
    // give -23.
    log.push_back("typing " + std::to_string(static_cast<unsigned char>(key)));
    return foTextCommands::NewTypingCommand(text, key);
}

VqTypingCommand* FakeTextCommands::NewForwardDeleteTypingCommand(VqKitText* text) {
    log.push_back("forwardDelete");
    return foTextCommands::NewForwardDeleteTypingCommand(text);
}

VqCommand* FakeTextCommands::NewTextInsertionCommand(VqKitText* text,
                                                     const TextInsertion& insertion,
                                                     int16_t undoNameId) {
    // The characters themselves are not logged, only how many there are and where they go.
    log.push_back("insertion " + std::to_string(insertion.length) + " " +
                  std::to_string(insertion.position) + " " + std::to_string(undoNameId));
    return foTextCommands::NewTextInsertionCommand(text, insertion, undoNameId);
}

VqCommand* FakeTextCommands::NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) {
    log.push_back("separator " + std::to_string(undoNameId));
    return foTextCommands::NewInsertSeparatorCommand(text, undoNameId);
}

VqCommand* FakeTextCommands::NewCreateAndInsertTextHyperlink(VqKitText* text,
                                                             const HyperlinkInfo& target) {
    log.push_back("link " + std::to_string(target.kind));
    return foTextCommands::NewCreateAndInsertTextHyperlink(text, target);
}
