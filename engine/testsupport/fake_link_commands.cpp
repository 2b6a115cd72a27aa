// FakeItemCommands' hyperlink commands: logged, then made by the real makers.
#include "fake_item_commands.h"

#include "vq_hyper_link.h"
#include "vq_text_hyper_link.h"

VqCommand* FakeItemCommands::NewHyperlinkStyleCommand(VqHyperLink* link, int32_t kind,
                                                      uint32_t color, int16_t undoNameId) {
    // The entry is appended before the real maker runs, so a request that makes the maker throw is
    // still on record.
    made.emplace_back("hyperlinkStyle", undoNameId, link);
    made.back().linkKind = kind;
    made.back().color = color;
    return VqItemCommands::NewHyperlinkStyleCommand(link, kind, color, undoNameId);
}

VqCommand* FakeItemCommands::NewRemoveTextHyperlinkCommand(VqTextHyperLink* link) {
    // This request carries no undo name of its own, so -1 fills that slot.
    made.emplace_back("removeTextHyperlink", int16_t(-1), link);
    return VqItemCommands::NewRemoveTextHyperlinkCommand(link);
}
